// The sampler's split into outliers and the rest, its extremes and its report.

#include <gtest/gtest.h>

#include <sstream>

#include "Pilvart/Config.h"
#include "ZNK/ProfilingSampler.h"

namespace {

using ZNK::ProfilingSampler;

// Samples go in as ticks but the averages and extremes come out in seconds, so expected values
// pass through here.
double Seconds(int64_t inTicks) {
  return double(inTicks) / double(ProfilingSampler::GetFrequency());
}

TEST(ProfilingSampler, EmptyReportsZeroForEverything) {
  ProfilingSampler sampler(16);
  // With no samples there is no average to take; the split and the report must cope without
  // dividing by zero.
  sampler.ClassifyOutliers(0.9);
  std::ostringstream report;
  sampler.Report(report);
  EXPECT_EQ(report.str(),
            "The average time without outliers was 0\n"
            "The high average time was 0\n"
            "The low average time was 0\n"
            "The max time was 0\n"
            "The min time was 0\n"
            "The count without outliers was 0\n"
            "The high count was 0\n"
            "The low count was 0\n");
}

TEST(ProfilingSampler, OutliersAroundTheIntegerAverage) {
  ProfilingSampler sampler(4);
  // 130 / 4 gives 32. The limits are 32 * 0.9 = 28.8 and 32 / 0.9 = 35.6, both cut to whole ticks.
  for (int64_t ticks : {10, 10, 10, 100}) sampler.AddSample(ticks);
  // Average 32 (integer division): limits 28 and 35; nothing remains between them.
  for (int pass = 0; pass < 2; ++pass) {  // outliers are merged back before each split
    sampler.ClassifyOutliers(0.9);
    EXPECT_TRUE(sampler.GetSamples().empty());
    EXPECT_EQ(sampler.GetLowOutliers(), (std::vector<int64_t>{10, 10, 10}));
    EXPECT_EQ(sampler.GetHighOutliers(), (std::vector<int64_t>{100}));
    EXPECT_DOUBLE_EQ(sampler.GetMin(), Seconds(10));
    EXPECT_DOUBLE_EQ(sampler.GetMax(), Seconds(100));
    EXPECT_DOUBLE_EQ(sampler.GetLowAverage(), Seconds(10));
    EXPECT_DOUBLE_EQ(sampler.GetHighAverage(), Seconds(100));
    // The average of an empty middle group is zero, although both outlier groups have one.
    EXPECT_EQ(sampler.GetAverage(), 0.0);
  }
}

TEST(ProfilingSampler, KeepsTheMiddleInOrderAndWalksFromTheEnd) {
  ProfilingSampler sampler(8);
  // 708 / 7 gives 101; half of it is cut to 50, and 101 / 0.5 is 202.
  for (int64_t ticks : {5, 100, 1, 101, 99, 400, 2}) sampler.AddSample(ticks);
  // Average 101: limits 50 and 202.
  sampler.ClassifyOutliers(0.5);
  EXPECT_EQ(sampler.GetSamples(), (std::vector<int64_t>{100, 101, 99}));
  // Walking from the end meets 2, then 1, then 5, so outliers come out reversed while the kept
  // samples hold their order.
  EXPECT_EQ(sampler.GetLowOutliers(), (std::vector<int64_t>{2, 1, 5}));
  EXPECT_EQ(sampler.GetHighOutliers(), (std::vector<int64_t>{400}));
  EXPECT_EQ(sampler.GetCount(), 3u);
  EXPECT_DOUBLE_EQ(sampler.GetAverage(), Seconds(100));

  // Reset keeps room for what it held and empties everything.
  for (int i = 0; i < 10; ++i) sampler.AddSample(i);
  sampler.Reset();
  // 3 kept samples and 10 new ones outgrew the initial 8; the four outliers do not count towards
  // it.
  EXPECT_EQ(sampler.GetCapacity(), 13u);
  EXPECT_EQ(sampler.GetCount() + sampler.GetLowCount() + sampler.GetHighCount(), 0u);
}

TEST(ProfilingSampler, RatioOutsideZeroToOneFailsItsContract) {
  // Zero is excluded and one, tested below, is included.
  for (double ratio : {0.0, -0.5, 1.5}) {
    ProfilingSampler sampler(1);
    EXPECT_THROW(sampler.ClassifyOutliers(ratio), Pilvart::config::Error) << ratio;
  }
  ProfilingSampler sampler(1);
  EXPECT_NO_THROW(sampler.ClassifyOutliers(1.0));
}

}  // namespace
