/*
 * Checks the mapping between channel types and channel counts in both directions, with values that
 * have no counterpart.
 */
#include <gtest/gtest.h>

#include "ChannelType.h"

TEST(ChannelType, CountsOfChannelTypes) {
  const struct {
    int32_t mType;
    uint32_t mCount;
  } cases[] = {{0, 1}, {1, 2}, {2, 6}, {3, 16}, {4, 0}, {-1, 0}, {1000, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(ML::ChannelCountFromChannelType(c.mType), c.mCount) << c.mType;
}

TEST(ChannelType, TypesOfChannelCountsAreTheInverseForStereoAnd51Only) {
  const struct {
    uint32_t mCount;
    int32_t mType;
  } cases[] = {{1, 0}, {2, 1}, {6, 2}, {16, 0}, {4, 0}, {0, 0}, {0xffffffffu, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ML::ChannelTypeFromChannelCount(c.mCount), c.mType) << c.mCount;
    // Type 0 also answers counts without a type of their own, such as 4, so it can't be mapped
    // back.
    if (c.mType != 0) {
      EXPECT_EQ(ML::ChannelCountFromChannelType(c.mType), c.mCount);
    }
  }
}
