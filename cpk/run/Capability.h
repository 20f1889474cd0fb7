#pragma once

#include "cpk/run/CpkWindowState.h"

namespace korvix {

// The capability statistics of one item, on the window state:
// in:  statCount (n), sampleValues 1..n, sampleMean (their mean, from
//      ScanSamples), upperLimit / lowerLimit (number texts or "*"),
//      specCenter (used only when both limits are given);
// out: sigma (divisor n - 1), ca, cp, cpk.
// Never throws. Every output is written on every call, so nothing of an
// earlier item survives:
// - n <= 1 has no spread: sigma = ca = cp = cpk = 0;
// - both limits given but specCenter not a number: the centre is taken as
//   the middle of the two limits;
// - both limits "*" (no caller computes such an item): ca = cp = cpk = 0.
void ComputeCapability(CpkWindowState& state);

// Throws std::range_error naming `itemName` when the mean or a result of
// ComputeCapability is no finite number (values or limits near the largest
// double), so that no "inf" statistic is shown as a result.
void RequireFiniteStatistics(const CpkWindowState& state, const QString& itemName);

// The first positions (1..statCount) of the largest and the smallest sample.
struct SampleExtremes {
    int maxPosition = 1;
    int minPosition = 1;
};

// The sample scan every caller does first: sampleMax and sampleMin the
// largest and smallest of sampleValues 1..statCount, sampleMean their sum
// divided by statCount (a fault for statCount 0: throws std::domain_error;
// above kMaxSamples: std::out_of_range). Returns where the largest and the
// smallest stand first: on ties the earlier position stays.
SampleExtremes ScanSamples(CpkWindowState& state);

}  // namespace korvix
