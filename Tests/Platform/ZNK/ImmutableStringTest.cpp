#include <gtest/gtest.h>

#include <unordered_set>

#include "ZNK/ImmutableString.h"

namespace {

TEST(ImmutableString, ComparesByContent) {
  const auto station = ZNK::ImmutableString::CreateStatic("ML.Station.ConformedAudio");
  const ZNK::ImmutableString made(std::string("ML.Station.") + "ConformedAudio");
  const ZNK::ImmutableString copy = station;
  EXPECT_EQ(station, made);
  EXPECT_EQ(copy.c_str(), station.c_str());  // copies share the text
  EXPECT_STREQ(made.c_str(), "ML.Station.ConformedAudio");
  EXPECT_EQ(station.size(), 25u);
  EXPECT_NE(station, ZNK::ImmutableString::CreateStatic("ML.Station.RenderedAudioSource"));
  EXPECT_LT(station, ZNK::ImmutableString::CreateStatic("ML.Station.RenderedAudioSource"));
  std::unordered_set<ZNK::ImmutableString> set{station, made};
  EXPECT_EQ(set.size(), 1u);

  const ZNK::ImmutableString empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_STREQ(empty.c_str(), "");
  EXPECT_EQ(empty, ZNK::ImmutableString::CreateStatic(nullptr));
  EXPECT_EQ(empty, ZNK::ImmutableString(""));
}

}  // namespace
