/*
 * Exercises the lookup that tells whether a peak file belongs to a given stream and which file
 * holds a given key. Validating a path reads its header and remembers it, and a search by key
 * relies on paths remembered that way, so the tests write files, validate them and then search.
 * What is remembered outlives a single call, which is why the tests compare counters and empty or
 * overfill the cache to see what is kept.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Source/AudioPeakFile.h"
#include "Source/PeakFileLookup.h"
#include "SourceTestSupport.h"
#include "Support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using SourceTest::U16;

const ZNK::Guid kContent = ZNK::Guid::Literal("11111111-2222-3333-4444-555555555555");

// An unfinished peak file of that stream: the lookup does not ask for completeness.
void Preallocated(const fs::path& inPath, uint32_t inStream, uint32_t inChannels = 2,
                  const ZNK::Guid& inGuid = kContent) {
  ML::AudioPeakFileRef p = ML::AudioPeakFile::Create();
  p->Start(U16(inPath), inChannels, ZNK::kFrameRate_Audio48000, inStream, inGuid);
  ASSERT_GE(p->Preallocate(65536), 0);
  p->Close();
}

// Each inequality changes one argument of the base key, so a part left out of the key shows up as
// an equality.
TEST(PeakFileLookup, KeysDifferInEveryPart) {
  const ZNK::Guid base = ML::PeakLookupKey(kContent, 2, ZNK::kFrameRate_Audio48000, 0);
  EXPECT_EQ(base, ML::PeakLookupKey(kContent, 2, ZNK::kFrameRate_Audio48000, 0));
  EXPECT_NE(base, ML::PeakLookupKey(ZNK::Guid(), 2, ZNK::kFrameRate_Audio48000, 0));
  EXPECT_NE(base, ML::PeakLookupKey(kContent, 1, ZNK::kFrameRate_Audio48000, 0));
  EXPECT_NE(base, ML::PeakLookupKey(kContent, 2, ZNK::kFrameRate_Audio44100, 0));
  EXPECT_NE(base, ML::PeakLookupKey(kContent, 2, ZNK::kFrameRate_Audio48000, 1));
}

TEST(PeakFileLookup, ValidatesOnceAndFindsByKey) {
  const fs::path dir = OstravinTest::MakeTempDir("lookup");
  Preallocated(dir / "a.pek", 0);
  Preallocated(dir / "b.pek", 1);
  const ZNK::FrameRate r = ZNK::kFrameRate_Audio48000;

  // Both files are on disk already, yet the key finds nothing until a path has been validated.
  EXPECT_TRUE(ML::FindPeakPathByKey(2, r, 0, kContent).empty());
  EXPECT_TRUE(ML::ValidatePeakFile(U16(dir / "a.pek"), 2, r, 0, kContent));
  // The answer is no, but this is the one call that shows b.pek to the lookup before the search
  // for stream 1 finds it: a refused header is remembered too.
  EXPECT_FALSE(ML::ValidatePeakFile(U16(dir / "b.pek"), 2, r, 0, kContent));  // stream 1
  const uint64_t reads = ML::GetPeakLookupHeaderReads();
  EXPECT_TRUE(ML::ValidatePeakFile(U16(dir / "a.pek"), 2, r, 0, kContent));
  EXPECT_FALSE(ML::ValidatePeakFile(U16(dir / "a.pek"), 2, r, 1, kContent));
  // Both a yes and a no for a known path come from memory, with no second header read.
  EXPECT_EQ(ML::GetPeakLookupHeaderReads(), reads);

  // Two streams of one media: two keys, two files.
  EXPECT_EQ(ML::FindPeakPathByKey(2, r, 0, kContent), U16(dir / "a.pek"));
  EXPECT_EQ(ML::FindPeakPathByKey(2, r, 1, kContent), U16(dir / "b.pek"));
  fs::remove(dir / "b.pek");
  // A remembered path is not enough: once the file is gone, neither the search nor the validation
  // accepts it.
  EXPECT_TRUE(ML::FindPeakPathByKey(2, r, 1, kContent).empty());
  EXPECT_FALSE(ML::ValidatePeakFile(U16(dir / "b.pek"), 2, r, 1, kContent));

  SourceTest::WriteBytes(dir / "junk.pek", std::vector<uint8_t>(100, 0xff));
  EXPECT_FALSE(ML::ValidatePeakFile(U16(dir / "junk.pek"), 2, r, 0, kContent));
  ZNK::Guid guid;
  EXPECT_FALSE(ML::ReadPeakFileGuid(U16(dir / "junk.pek"), guid));
  EXPECT_TRUE(ML::ReadPeakFileGuid(U16(dir / "a.pek"), guid));
  EXPECT_EQ(guid, kContent);

  ML::ClearPeakFileLookupCache();
  EXPECT_EQ(ML::GetPeakLookupPathCount(), 0u);
  EXPECT_TRUE(ML::FindPeakPathByKey(2, r, 0, kContent).empty());
}

TEST(PeakFileLookup, EveryPartOfTheStreamMustMatch) {
  const fs::path dir = OstravinTest::MakeTempDir("fields");
  const ZNK::FrameRate r = ZNK::kFrameRate_Audio48000;
  struct Case {
    const char* mName;
    uint32_t mChannels;
    ZNK::FrameRate mRate;
    uint32_t mStream;
    ZNK::Guid mContent;
  } cases[] = {
      {"channels", 1, r, 0, kContent},
      {"rate", 2, ZNK::kFrameRate_Audio44100, 0, kContent},
      {"stream", 2, r, 1, kContent},
      {"content", 2, r, 0, ZNK::Guid::Literal("11111111-2222-3333-4444-555555555556")},
  };
  int n = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mName);
    // A fresh path each time, so each answer comes from the header itself.
    const fs::path p = dir / ("f" + std::to_string(n++) + ".pek");
    Preallocated(p, 0);
    EXPECT_FALSE(
        ML::ValidatePeakFile(U16(p), test.mChannels, test.mRate, test.mStream, test.mContent));
    // Same file, right values: this shows that the refusal above came from the one changed part.
    EXPECT_TRUE(ML::ValidatePeakFile(U16(p), 2, r, 0, kContent));
  }
}

TEST(PeakFileLookup, StartsAgainPastAThousandPaths) {
  const fs::path dir = OstravinTest::MakeTempDir("many");
  Preallocated(dir / "kept.pek", 0);
  const ZNK::FrameRate r = ZNK::kFrameRate_Audio48000;
  ASSERT_TRUE(ML::ValidatePeakFile(U16(dir / "kept.pek"), 2, r, 0, kContent));
  SourceTest::WriteBytes(dir / "x.pek", {1, 2, 3});
  // Unreadable copies under many names fill the cache.
  for (size_t i = 0; ML::GetPeakLookupPathCount() <= ML::kPeakLookupCacheLimit; ++i) {
    const fs::path p = dir / ("x" + std::to_string(i) + ".pek");
    fs::create_hard_link(dir / "x.pek", p);
    // The result is ignored, but a refused path must still be counted or the loop would not end.
    // It stops at one path over the limit.
    ML::ValidatePeakFile(U16(p), 2, r, 0, kContent);
  }
  // A search adds no path, so even a cache over its limit still knows kept.pek.
  EXPECT_EQ(ML::FindPeakPathByKey(2, r, 0, kContent), U16(dir / "kept.pek"));
  SourceTest::WriteBytes(dir / "new.pek", {1, 2, 3});
  ML::ValidatePeakFile(U16(dir / "new.pek"), 2, r, 0, kContent);
  // Past the limit no single entry is dropped: the next new path empties the cache and is then the
  // one entry in it, so kept.pek is forgotten although it is still on disk.
  EXPECT_EQ(ML::GetPeakLookupPathCount(), 1u);
  EXPECT_TRUE(ML::FindPeakPathByKey(2, r, 0, kContent).empty());
}

}  // namespace
