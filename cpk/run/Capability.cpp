#include "cpk/run/Capability.h"

#include "cpk/grid/NumberText.h"
#include "cpk/run/SpecLimits.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace korvix {
namespace {

constexpr double kNoSpread = 1e-8;

// The standard deviation about `mean` (divisor count - 1) from the squared
// deviations added in index order. Where a square overflows (values about
// 1e154 apart) the deviations are halved and scaled by the largest before
// squaring, which keeps every spread a double can hold finite. Data of
// ordinary size takes the first path only, so its sigma stays that of the
// plain sum to the last bit.
double spread(const CpkWindowState& s, double mean, int count)
{
    const int n = std::min(count, CpkWindowState::kMaxSamples);
    double sum = 0;
    for (int k = 1; k <= n; ++k) {
        const double d = s.sampleValues[k] - mean;
        sum += d * d;
    }
    if (std::isfinite(sum))
        return std::sqrt(sum / (count - 1));
    double largest = 0;
    for (int k = 1; k <= n; ++k)
        largest = std::max(largest, std::fabs(s.sampleValues[k] / 2 - mean / 2));
    double scaled = 0;
    for (int k = 1; k <= n; ++k) {
        const double d = (s.sampleValues[k] / 2 - mean / 2) / largest;
        scaled += d * d;
    }
    return 2 * largest * std::sqrt(scaled / (count - 1));
}

}  // namespace

void ComputeCapability(CpkWindowState& s)
{
    s.ca = s.cp = s.cpk = 0;
    const int n = s.statCount;
    if (n <= 1) {
        s.sigma = 0;
        return;
    }
    s.sigma = spread(s, s.sampleMean, n);
    if (!(s.sigma >= kNoSpread))  // also catches NaN
        return;

    const bool hasUpper = SpecLimits::hasLimit(s.upperLimit);
    const bool hasLower = SpecLimits::hasLimit(s.lowerLimit);
    const double mean = s.sampleMean;
    if (hasUpper && hasLower) {
        const double usl = NumberText::toNumber(s.upperLimit);
        const double lsl = NumberText::toNumber(s.lowerLimit);
        if (lsl == usl)
            return;
        const double sl = NumberText::isNumber(s.specCenter) ? NumberText::toNumber(s.specCenter)
                                                              : (usl + lsl) / 2;
        // Limits stored the other way round (the "Max" of a negative quantity
        // is its more negative limit) give the same indices.
        const double width = lsl < usl ? usl - lsl : lsl - usl;
        s.ca = 2 * (mean - sl) / width;
        s.cp = width / 6 / s.sigma;
        s.cpk = (1 - std::fabs(s.ca)) * s.cp;
    } else if (hasUpper) {
        const double usl = NumberText::toNumber(s.upperLimit);
        // A negative one-sided limit bounds the magnitude of a negative quantity.
        s.cp = usl >= 0 ? (usl - mean) / 3 / s.sigma : (mean - usl) / 3 / s.sigma;
        s.cpk = s.cp;
    } else if (hasLower) {
        const double lsl = NumberText::toNumber(s.lowerLimit);
        s.cp = lsl >= 0 ? (mean - lsl) / 3 / s.sigma : (lsl - mean) / 3 / s.sigma;
        s.cpk = s.cp;
    }
}

SampleExtremes ScanSamples(CpkWindowState& s)
{
    if (s.statCount <= 0)
        throw std::domain_error("Division by zero: no samples to average");
    if (s.statCount > CpkWindowState::kMaxSamples)
        throw std::out_of_range("Subscript out of range: more than 100 samples cannot be held");
    // From the first sample, so Max and Min are always figures a sample has.
    s.sampleMax = s.sampleValues[1];
    s.sampleMin = s.sampleValues[1];
    SampleExtremes at;
    double sum = 0;
    for (int k = 1; k <= s.statCount; ++k) {
        const double v = s.sampleValues[k];
        if (v > s.sampleMax) {
            s.sampleMax = v;
            at.maxPosition = k;
        }
        if (v < s.sampleMin) {
            s.sampleMin = v;
            at.minPosition = k;
        }
        sum += v;
    }
    s.sampleMean = sum / s.statCount;
    // A sum beyond the largest double (values near it): the mean of the
    // values scaled by the largest magnitude, which every sample bounds.
    if (!std::isfinite(s.sampleMean)) {
        const double scale = std::max(std::fabs(s.sampleMax), std::fabs(s.sampleMin));
        double scaled = 0;
        for (int k = 1; k <= s.statCount; ++k)
            scaled += s.sampleValues[k] / scale;
        s.sampleMean = scaled / s.statCount * scale;
    }
    return at;
}

void RequireFiniteStatistics(const CpkWindowState& s, const QString& itemName)
{
    for (const double value : {s.sampleMean, s.sigma, s.ca, s.cp, s.cpk}) {
        if (!std::isfinite(value))
            throw std::range_error(QStringLiteral("The values of %1 are too large for its statistics")
                                       .arg(itemName)
                                       .toStdString());
    }
}

}  // namespace korvix
