#include "cpk/run/CpkWindowState.h"

#include <stdexcept>

namespace korvix {

void CpkWindowState::setSample(int k, double value)
{
    if (k < 0 || k > kMaxSamples)
        throw std::out_of_range("Subscript out of range: more than 100 samples cannot be held");
    sampleValues[k] = value;
}

}  // namespace korvix
