/*
 * Checks that immutable strings compare, order and hash by their text, whichever way they were
 * made, and that copies share one buffer.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "ZNK/ImmutableString.h"

namespace {

TEST(ImmutableString, ComparesByContent) {
  const auto station = ZNK::ImmutableString::CreateStatic("ML.Station.ConformedAudio");
  // Joined at run time, so its equality with the static string cannot come from a shared literal.
  const ZNK::ImmutableString made(std::u16string(u"ML.Station.") + u"ConformedAudio");
  const ZNK::ImmutableString copy = station;
  EXPECT_EQ(station, made);
  EXPECT_EQ(&copy.Get(), &station.Get());  // copies share the text
  const Pilvart::UTF16String& asString = made;
  EXPECT_EQ(asString, u"ML.Station.ConformedAudio");
  EXPECT_EQ(made.ToUTF8(), "ML.Station.ConformedAudio");
  EXPECT_EQ(station.size(), 25u);
  const auto other = ZNK::ImmutableString::CreateStatic(u"ML.Station.RenderedAudioSource");
  EXPECT_NE(station, other);
  // The first difference is 'C' against 'R' after "ML.Station.".
  EXPECT_LT(station, other);
  std::unordered_set<ZNK::ImmutableString> set{station, made};
  EXPECT_EQ(set.size(), 1u);
  EXPECT_EQ(ZNK::ImmutableString(std::string_view("Gr\xc3\xbc\xc3\x9f")).Get(), u"Grüß");

  const ZNK::ImmutableString empty;
  EXPECT_TRUE(empty.empty());
  // The cast picks the overload for narrow strings; null gives the empty string.
  EXPECT_EQ(empty, ZNK::ImmutableString::CreateStatic(static_cast<const char*>(nullptr)));
  EXPECT_EQ(empty, ZNK::ImmutableString(u""));
}

}  // namespace
