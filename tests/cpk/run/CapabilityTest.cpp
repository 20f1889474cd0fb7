/*
 * Checks the statistics of a set of samples: the largest, smallest and mean value, then sigma, Ca,
 * Cp and Cpk against the limits. A helper fills a state and runs ScanSamples on it, and
 * ComputeCapability follows where the indices are wanted. Expected figures come from fixed tables,
 * from a separate calculation over random data and from the same samples at huge scales, where a
 * plain sum or square would overflow.
 */
#include "cpk/run/Capability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace korvix {
namespace {

// Samples are numbered from 1, and limits are passed as texts, with "*" for one that is not set.
// The scan throws when there are no samples, so the list needs at least one value.
CpkWindowState stateWith(const std::vector<double>& values, const QString& usl, const QString& lsl,
                         const QString& sl)
{
    CpkWindowState s;
    s.statCount = int(values.size());
    for (std::size_t k = 0; k < values.size(); ++k)
        s.setSample(int(k) + 1, values[k]);
    s.upperLimit = usl;
    s.lowerLimit = lsl;
    s.specCenter = sl;
    ScanSamples(s);
    return s;
}

struct CapabilityCase {
    const char* name;
    std::vector<double> values;
    const char* usl;
    const char* lsl;
    const char* sl;
    double sigma, ca, cp, cpk;
};

class CapabilityCases : public testing::TestWithParam<CapabilityCase> {};

TEST_P(CapabilityCases, MatchReference)
{
    const CapabilityCase& c = GetParam();
    CpkWindowState s = stateWith(c.values, QString::fromLatin1(c.usl), QString::fromLatin1(c.lsl),
                                 QString::fromLatin1(c.sl));
    // Results of an earlier item must never survive.
    s.ca = s.cp = s.cpk = 99;
    ComputeCapability(s);
    constexpr double tol = 5e-5;
    EXPECT_NEAR(s.sigma, c.sigma, tol);
    EXPECT_NEAR(s.ca, c.ca, tol);
    EXPECT_NEAR(s.cp, c.cp, tol);
    EXPECT_NEAR(s.cpk, c.cpk, tol);
}

// Sigma of 1 to 5 with n - 1 as the divisor: the squared deviations from 3 add up to 10, and 10 /
// 4 = 2.5.
const double kSigma5 = std::sqrt(2.5);

// In offCentre the mean is 3 and the centre 3.5, so Ca = -0.5 / 3.5 = -0.142857, Cp = 7 / (6 *
// 1.581139) = 0.737865 and Cpk = Cp * (1 - 0.142857) = 0.632456. With one limit Ca is 0 and Cp
// equals Cpk; for the negative samples the distance of 0.6 counts as positive, giving 0.6 / 0.3 =
// 2. The indices are 0 when sigma is 0 or the limits are equal as numbers, as with 5 and 5.0.
INSTANTIATE_TEST_SUITE_P(
    Capability, CapabilityCases,
    testing::Values(
        CapabilityCase{"centred", {1, 2, 3, 4, 5}, "6", "0", "3", kSigma5, 0, 0.632456, 0.632456},
        CapabilityCase{"offCentre", {1, 2, 3, 4, 5}, "7", "0", "3.5", kSigma5, -0.142857, 0.737865,
                       0.632456},
        CapabilityCase{"limitsSwapped", {1, 2, 3, 4, 5}, "0", "7", "3.5", kSigma5, -0.142857, 0.737865,
                       0.632456},
        CapabilityCase{"upperOnly", {1, 2, 3, 4, 5}, "6", "*", "*", kSigma5, 0, 0.632456, 0.632456},
        CapabilityCase{"lowerOnly", {1, 2, 3, 4, 5}, "*", "0", "*", kSigma5, 0, 0.632456, 0.632456},
        CapabilityCase{"negativeUpperOnly", {-12.1, -12.0, -11.9}, "-12.6", "*", "*", 0.1, 0, 2, 2},
        CapabilityCase{"negativeLowerOnly", {-12.1, -12.0, -11.9}, "*", "-11.4", "*", 0.1, 0, 2, 2},
        CapabilityCase{"allEqual", {5, 5, 5, 5}, "6", "4", "5", 0, 0, 0, 0},
        CapabilityCase{"equalLimitsWrittenDifferently", {1, 2, 3}, "5", "5.0", "5", 1, 0, 0, 0},
        CapabilityCase{"singleValue", {4.2}, "6", "0", "3", 0, 0, 0, 0},
        // A centre that is no number is taken as the middle of the limits.
        CapabilityCase{"centreNotANumber", {1, 2, 3, 4, 5}, "7", "0", "abc", kSigma5, -0.142857,
                       0.737865, 0.632456}),
    [](const testing::TestParamInfo<CapabilityCase>& info) { return std::string(info.param.name); });

TEST(Capability, SigmaJustAtThresholdIsComputed)
{
    // Values with sigma exactly 1e-8 are computed; below it everything is 0.
    CpkWindowState s = stateWith({0, 2e-8}, "1", "-1", "0");
    ComputeCapability(s);
    // Sigma of two values is their distance over the square root of 2, here about 1.41e-8 and so
    // above the threshold.
    EXPECT_GE(s.sigma, 1e-8);
    EXPECT_GT(s.cp, 0);
    // Here sigma is about 7.1e-10, below the threshold, so the indices are 0 instead of huge.
    CpkWindowState t = stateWith({0, 1e-9}, "1", "-1", "0");
    ComputeCapability(t);
    EXPECT_EQ(t.cp, 0);
    EXPECT_EQ(t.cpk, 0);
}

struct ScanCase {
    const char* name;
    std::vector<double> values;
    double max, min, mean;
};

class ScanCases : public testing::TestWithParam<ScanCase> {};

// Max and Min are always figures some sample has, however large.
TEST_P(ScanCases, MaxMinAndMeanOfTheSamples)
{
    const ScanCase& c = GetParam();
    CpkWindowState s = stateWith(c.values, "*", "0", "*");
    // Maximum and minimum are compared exactly, as they are samples themselves; the mean is
    // allowed the rounding of a few last digits.
    EXPECT_EQ(s.sampleMax, c.max);
    EXPECT_EQ(s.sampleMin, c.min);
    EXPECT_DOUBLE_EQ(s.sampleMean, c.mean);
}

// Samples wholly beyond plus or minus a million would expose a scan that starts its maximum or
// minimum from a fixed figure of that size.
INSTANTIATE_TEST_SUITE_P(
    Capability, ScanCases,
    testing::Values(ScanCase{"allAboveAMillion", {2e6, 3e6, 2.5e6}, 3e6, 2e6, 2.5e6},
                    ScanCase{"allBelowMinusAMillion", {-2e6, -3e6}, -2e6, -3e6, -2.5e6},
                    ScanCase{"single", {7.25}, 7.25, 7.25, 7.25},
                    ScanCase{"withinAMillion", {1, -4, 3}, 3, -4, 0}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(Capability, ScanOfNoSamplesIsAFault)
{
    CpkWindowState s;
    s.statCount = 0;
    EXPECT_THROW(ScanSamples(s), std::domain_error);
}

TEST(Capability, MoreThanOneHundredSamplesCannotBeHeld)
{
    CpkWindowState s;
    EXPECT_NO_THROW(s.setSample(100, 1));
    EXPECT_THROW(s.setSample(101, 1), std::out_of_range);
}

// The textbook two-sided index against an independent computation.
TEST(Capability, RandomDataMatchesTextbookCpk)
{
    // The fixed seed makes a failing trial repeatable with the same standard library.
    std::mt19937 random(20261222);
    std::uniform_real_distribution<double> centre(-50, 50), spread(0.01, 5), width(0.5, 40);
    for (int trial = 0; trial < 500; ++trial) {
        // Gives 2 to 100 samples: at least two, so that n - 1 is not zero, and no more than a
        // state can hold.
        const int n = 2 + int(random() % 99);
        const double mu = centre(random), sd = spread(random);
        std::normal_distribution<double> value(mu, sd);
        std::vector<double> xs(n);
        for (double& x : xs)
            x = value(random);
        // The limits are set around mu and not around the sample mean, so the data is normally off
        // centre. The mean may even fall outside them, and then Cpk is negative.
        const double lsl = mu - width(random), usl = mu + width(random);

        double mean = 0;
        for (double x : xs)
            mean += x;
        mean /= n;
        double ss = 0;
        for (double x : xs)
            ss += (x - mean) * (x - mean);
        const double sigma = std::sqrt(ss / (n - 1));
        const double textbook = std::min(usl - mean, mean - lsl) / (3 * sigma);

        // Seventeen significant digits are enough to bring a double back unchanged from its text,
        // so the conversion adds no error.
        CpkWindowState s = stateWith(xs, QString::number(usl, 'g', 17), QString::number(lsl, 'g', 17),
                                     QString::number((usl + lsl) / 2, 'g', 17));
        ComputeCapability(s);
        ASSERT_NEAR(s.sigma, sigma, 1e-9 * sigma) << "trial " << trial;
        // The tolerance is relative for large indices and absolute below 1, since a relative one
        // would shrink to nothing for a Cpk near 0.
        ASSERT_NEAR(s.cpk, textbook, 1e-9 * std::max(1.0, std::fabs(textbook))) << "trial " << trial;
        ASSERT_NEAR(s.cp, (usl - lsl) / (6 * sigma), 1e-9 * s.cp) << "trial " << trial;
    }
}


// Values whose squares (or whose sum) overflow a double still give the
// statistics the same values have at an ordinary scale.
struct ScaleCase {
    const char* name;
    double scale;
};

class CapabilityAtLargeScales : public testing::TestWithParam<ScaleCase> {};

TEST_P(CapabilityAtLargeScales, MatchTheOrdinaryScale)
{
    const double k = GetParam().scale;
    const auto text = [](double v) { return QString::number(v, 'g', 17); };
    CpkWindowState s = stateWith({1 * k, 2 * k, 3 * k, 4 * k, 5 * k}, text(7 * k), "0", text(3.5 * k));
    EXPECT_NEAR(s.sampleMean, 3 * k, 1e-14 * std::fabs(3 * k));
    ComputeCapability(s);
    EXPECT_NEAR(s.sigma, kSigma5 * std::fabs(k), 1e-14 * kSigma5 * std::fabs(k));
    // With a negative scale the upper text is below the lower one, 0, so the limits change places.
    // The mean is then above the centre by the same share, and only the sign of Ca turns.
    EXPECT_NEAR(s.ca, k > 0 ? -0.142857 : 0.142857, 5e-5);
    EXPECT_NEAR(s.cp, 0.737865, 5e-5);
    EXPECT_NEAR(s.cpk, 0.632456, 5e-5);
    EXPECT_NO_THROW(RequireFiniteStatistics(s, "V1"));
}

// At 1e160 a square is about 1e320, beyond the largest double of about 1.8e308. At 2e307 the
// samples add up to 15 * 2e307 = 3e308, although each one and the limit 7 * 2e307 = 1.4e308 are
// still finite.
INSTANTIATE_TEST_SUITE_P(Capability, CapabilityAtLargeScales,
                         testing::Values(ScaleCase{"ordinary", 1}, ScaleCase{"squaresOverflow", 1e160},
                                         ScaleCase{"negative", -1e160}, ScaleCase{"e200", 1e200},
                                         ScaleCase{"sumOverflows", 2e307}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Capability, SamplesNearTheLargestDoubleHaveAFiniteMeanAndSigma)
{
    const double big = 1.2e308;  // two of them sum beyond the largest double
    CpkWindowState s = stateWith({big, big, -big}, "*", "0", "*");
    EXPECT_NEAR(s.sampleMean, big / 3, 1e-14 * big);
    ComputeCapability(s);
    // Deviations 2/3, 2/3 and -4/3 of `big`: sigma = big * sqrt((4/9 + 4/9 + 16/9) / 2).
    EXPECT_NEAR(s.sigma, big * std::sqrt(12.0 / 9), 1e-14 * big);
    EXPECT_NO_THROW(RequireFiniteStatistics(s, "V1"));
}

TEST(Capability, StatisticsBeyondTheRangeOfNumbersAreRefusedByName)
{
    // The limits' width is no finite number, nor are Cp and Cpk.
    CpkWindowState s = stateWith({1, 2, 3}, "1.7e308", "-1.7e308", "0");
    // The samples are ordinary, but the limits are 3.4e308 apart, which overflows. The computation
    // itself does not throw; refusing the result is left to RequireFiniteStatistics.
    ComputeCapability(s);
    try {
        RequireFiniteStatistics(s, "Vout 5V");
        FAIL() << "no refusal for cp " << s.cp;
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "The values of Vout 5V are too large for its statistics");
    }
}

}  // namespace
}  // namespace korvix
