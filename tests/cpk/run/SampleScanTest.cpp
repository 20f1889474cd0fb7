#include "cpk/run/Capability.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <vector>

namespace korvix {
namespace {

struct ScanCase {
    const char* name;
    std::vector<double> values;
    double max, min, mean;
    int maxPosition, minPosition;
};

std::ostream& operator<<(std::ostream& os, const ScanCase& c) { return os << c.name; }

class SampleScanCases : public testing::TestWithParam<ScanCase> {};

TEST_P(SampleScanCases, FindExtremesTheirFirstPositionsAndTheMean)
{
    const ScanCase& c = GetParam();
    CpkWindowState s;
    s.statCount = int(c.values.size());
    for (std::size_t k = 0; k < c.values.size(); ++k)
        s.setSample(int(k) + 1, c.values[k]);
    // Beyond statCount nothing counts.
    if (c.values.size() < CpkWindowState::kMaxSamples)
        s.sampleValues[c.values.size() + 1] = 1e9;
    const SampleExtremes at = ScanSamples(s);
    EXPECT_DOUBLE_EQ(s.sampleMax, c.max);
    EXPECT_DOUBLE_EQ(s.sampleMin, c.min);
    EXPECT_DOUBLE_EQ(s.sampleMean, c.mean);
    EXPECT_EQ(at.maxPosition, c.maxPosition);
    EXPECT_EQ(at.minPosition, c.minPosition);
}

INSTANTIATE_TEST_SUITE_P(
    SampleScan, SampleScanCases,
    testing::Values(ScanCase{"lone", {4.5}, 4.5, 4.5, 4.5, 1, 1},
                    ScanCase{"rising", {1, 2, 3}, 3, 1, 2, 3, 1},
                    ScanCase{"falling", {3, 2, 1}, 3, 1, 2, 1, 3},
                    // On ties the first position stays.
                    ScanCase{"ties", {3, 1, 3, 1}, 3, 1, 2, 1, 2},
                    ScanCase{"allEqual", {7, 7, 7}, 7, 7, 7, 1, 1},
                    ScanCase{"negative", {-1, -5, -5, 7, 7}, 7, -5, 0.6, 4, 2},
                    ScanCase{"inside", {2, 9, -4, 0, 9, -4}, 9, -4, 2, 2, 3}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(SampleScan, RefusesNoSamplesAndTooMany)
{
    CpkWindowState s;
    s.statCount = 0;
    EXPECT_THROW(ScanSamples(s), std::domain_error);
    s.statCount = CpkWindowState::kMaxSamples + 1;
    EXPECT_THROW(ScanSamples(s), std::out_of_range);
}

}  // namespace
}  // namespace korvix
