#include "cpk/run/ElectronicLoads.h"

namespace korvix {

void ElectronicLoads::resetToDefaults()
{
    static const char* const kDefaults[] = {"+5V", "+3.3V", "+12VA", "-12V", "+12VB", "+5Vsb", "PG"};
    loadCount = 7;
    for (int i = 0; i < 7; ++i)
        loadNames[i + 1] = QString::fromLatin1(kDefaults[i]);
}

ElectronicLoads& ElectronicLoads::instance()
{
    static ElectronicLoads loads;
    return loads;
}

}  // namespace korvix
