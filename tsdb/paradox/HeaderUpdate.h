#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

namespace korvix::px {

struct BuiltIndex;

// Patches the few header fields a rewrite must change, in place, on a copy of
// the original header bytes. Everything else (names, driver, code page,
// version, stamps and change counters, flags) is left byte-identical.
class HeaderUpdate {
public:
    // A packed data file: chain 1..blocks, no free list.
    static void setDataLayout(std::vector<std::uint8_t>& header, std::uint32_t records, int blocks);
    static void setIndexLayout(std::vector<std::uint8_t>& header, const BuiltIndex& index);
    // The counter at 49 never goes down: the engine issues values above it.
    static void raiseAutoIncrement(std::vector<std::uint8_t>& header, std::uint32_t highest);
    // Writes the update time (dword 60, 4.x+ DB/X only) in the form the file
    // already uses: DOS date and time for DOS-era 4.x files, else Unix seconds.
    static void stampUpdateTime(std::vector<std::uint8_t>& header, std::time_t now);

    static std::uint32_t encodeUpdateTime(std::uint32_t previous, int fileVersion, std::time_t now);
    static bool looksLikeDosTime(std::uint32_t value);
    static std::uint32_t dosTime(std::time_t now);
};

}  // namespace korvix::px
