#pragma once

#include <QString>
#include <array>

namespace korvix {

// The input conditions of an item's step: input voltage and frequency and
// the setting of each electronic load (index = load number 0..12).
struct StepConditions {
    QString Vin;
    QString Fin;
    std::array<QString, 13> LoadSetting;
    std::array<bool, 13> LoadSettingSet{};
};

}  // namespace korvix
