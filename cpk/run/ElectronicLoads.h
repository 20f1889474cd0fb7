#pragma once

#include <QString>
#include <array>

namespace korvix {

// The electronic loads of the test program last chosen in a Cpk window:
// process-wide, as later windows see what an earlier program set.
struct ElectronicLoads {
    static constexpr int kMaxLoads = 12;

    int loadCount = 7;
    std::array<QString, kMaxLoads + 1> loadNames;  // index = load number; 0 unused

    // What every Cpk window sets when it opens: 7 loads, names 1..7 the
    // defaults; names 8..12 keep what an earlier program set.
    void resetToDefaults();

    static ElectronicLoads& instance();
};

}  // namespace korvix
