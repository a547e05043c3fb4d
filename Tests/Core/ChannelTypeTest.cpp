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
