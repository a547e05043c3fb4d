/*
 * Checks sources that write their samples to a .cfa file and their peaks to a .pek file beside it,
 * and that find such a pair again later. A WriterSource supplies a known ramp signal block by
 * block; the tests step it or run it to the end, then compare reads, file bytes and progress with
 * the ramp. A pair is taken over only if both files agree with each other and with the source,
 * otherwise the source starts afresh under a new name in the media cache folder. That folder is a
 * global setting, which the fixture points at a temporary folder and resets after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "BE/CacheSettings.h"
#include "BE/FileRegistry.h"
#include "Importer/ResultCodes.h"
#include "Source/AudioSourceFileImpl.h"
#include "Source/PeakFileLookup.h"
#include "SourceTestSupport.h"
#include "Support/TestEnvironment.h"
#include "WriterSource.h"

namespace {

namespace fs = std::filesystem;
using SourceTest::RampSample;
using SourceTest::ReadBytes;
using SourceTest::U16;
using SourceTest::WriterSource;
using SourceTest::WriterSourceRef;

constexpr uint32_t kBlock = 65536;
// Bytes one channel takes up in one block of the .cfa file.
constexpr uint32_t kChannelBlock = ML::kAudioBlockChannelBytes;

// mCache is created with the fixture object, before SetUp runs, so the setting can take its path
// there.
class FileSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, U16(mCache));
  }
  void TearDown() override {
    // The cache folder setting outlives the fixture, so leaving it would send later tests to this
    // test's folder.
    BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, {});
  }

  // A finished stereo source of two blocks.
  WriterSourceRef Conformed(WriterSource::Setup inSetup = {}) {
    // With the default setup a second call in the same test can find the pair of the first one,
    // since both look for the same source.
    WriterSourceRef s = WriterSource::Create(inSetup);
    EXPECT_EQ(s->ProcessSynchronously(nullptr, {}), 0);
    EXPECT_TRUE(s->IsFinished(false));
    return s;
  }

  static fs::path Path(const Pilvart::UTF16String& inPath) {
    return fs::path(Pilvart::UTF16to8(inPath));
  }

  fs::path mCache = OstravinTest::MakeTempDir("media-cache");
};

// The .cfa file has no header: channel c of stereo block b starts at (2 * b + c) * kChannelBlock.
// The last block is stored at full length even though the source ends inside it.
TEST_F(FileSourceTest, AStereoSourceOneFrameLongerThanABlockHasTwoBlocksLaidOutPlanar) {
  WriterSourceRef s = Conformed();
  EXPECT_EQ(s->GetBlockCount(), 2u);
  EXPECT_EQ(Path(s->GetFilePath()), mCache / "Take 48000.cfa");
  EXPECT_EQ(Path(s->GetPeakFilePath()), mCache / "Take 48000.pek");
  const auto bytes = ReadBytes(Path(s->GetFilePath()));
  ASSERT_EQ(bytes.size(), 2u * 2 * kChannelBlock);
  auto sampleAt = [&](size_t inOffset) {
    float f;
    std::memcpy(&f, bytes.data() + inOffset, 4);
    return f;
  };
  EXPECT_EQ(sampleAt(0), RampSample(0, 0));
  EXPECT_EQ(sampleAt(kChannelBlock), RampSample(1, 0));
  EXPECT_EQ(sampleAt(2 * kChannelBlock), RampSample(0, kBlock));
  EXPECT_EQ(sampleAt(3 * kChannelBlock), RampSample(1, kBlock));  // block 1, channel 1
  EXPECT_EQ(sampleAt(3 * kChannelBlock + 4 * 5), RampSample(1, kBlock + 5));
  uint64_t size = 0;
  EXPECT_EQ(s->GetSizeOnDisk(size), ML::kMLResult_Success);
  // The peak file enters with its reserved size, two bytes per peak: 2 * (2 * 513 + 34) = 2120.
  // The finished .pek itself holds 68 + 2 * 512 * 4 = 4164 bytes.
  EXPECT_EQ(size, 2u * 2 * kChannelBlock + 2 * (2 * (2 * 256 + 1) + 34));
  EXPECT_TRUE(s->GetPeakFile()->Validate(false));
}

// The readable range is whole blocks, frames 0 to 131071. A start before zero is moved to zero, so
// a read at -100 returns frames 0 to 9, and what lies past the end is filled with silence.
TEST_F(FileSourceTest, ReadsStraddleBlocksAndClipToTheSource) {
  WriterSourceRef s = Conformed();
  const ZNK::FrameRate r = ZNK::kFrameRate_Audio48000;
  struct Case {
    const char* mName;
    int64_t mStart;
    uint32_t mFrames;
    int64_t mFirstSourceFrame;  // -1: all silence
    uint32_t mSourceFrames;
  };
  const Case cases[] = {
      {"straddling", kBlock - 6, 10, kBlock - 6, 10},
      {"before zero", -100, 10, 0, 10},
      {"over the end", 2 * kBlock - 4, 10, 2 * kBlock - 4, 4},
      {"past the end", 5 * kBlock, 10, -1, 0},
  };
  for (const Case& c : cases) {
    AR::AudioBuffer b = AR::AudioBuffer::Zeroed(2, c.mFrames);
    // A value the ramp test does not expect, so frames that Read leaves untouched are noticed,
    // including those that should become silence.
    for (uint32_t f = 0; f < c.mFrames; ++f) b.GetChannel(0)[f] = b.GetChannel(1)[f] = 9.0f;
    EXPECT_EQ(s->Read({}, b, ZNK::Time(c.mStart, r), false), ML::kMLResult_Success);
    // The read has to report completion once, no matter how many blocks it touched.
    EXPECT_EQ(b.GetCompletionCount(), 1u);
    for (uint32_t ch = 0; ch < 2; ++ch)
      for (uint32_t f = 0; f < c.mFrames; ++f) {
        const float want = f < c.mSourceFrames ? RampSample(ch, c.mFirstSourceFrame + f) : 0.0f;
        ASSERT_EQ(b.GetChannel(ch)[f], want) << c.mName << " channel " << ch << " frame " << f;
      }
  }
  // A buffer of other channels: the source's channels copied, the rest silence.
  AR::AudioBuffer wide = AR::AudioBuffer::Zeroed(3, 4);
  wide.GetChannel(2)[0] = 9.0f;
  s->Read({}, wide, ZNK::kTime_Zero, false);
  EXPECT_EQ(wide.GetChannel(1)[3], RampSample(1, 3));
  EXPECT_EQ(wide.GetChannel(2)[0], 0.0f);
  // With fewer channels the buffer gets the source's first one as it is; nothing is mixed down.
  AR::AudioBuffer mono = AR::AudioBuffer::Zeroed(1, 4);
  s->Read({}, mono, ZNK::kTime_Zero, false);
  EXPECT_EQ(mono.GetChannel(0)[3], RampSample(0, 3));
}

TEST_F(FileSourceTest, ReadCachedServesOnlyLoadedBlocks) {
  WriterSourceRef first = Conformed();
  // A new source over the finished pair starts with an empty cache.
  WriterSource::Setup again;
  again.mExisting = first->GetFilePath();
  WriterSourceRef s = WriterSource::Create(again);
  ASSERT_TRUE(s->IsFinished(false));
  // Four frames from 65534 take two from block 0 and two from block 1, so one read can be half
  // cached.
  const ZNK::Time at(kBlock - 2, ZNK::kFrameRate_Audio48000);
  AR::AudioBuffer b = AR::AudioBuffer::Zeroed(2, 4);
  EXPECT_EQ(s->ReadCached(at, b), ML::kMLResult_AudioBlockNotCached);
  EXPECT_EQ(b.GetChannel(0)[0], 0.0f);
  s->PrefetchRange(at, 1);  // block 0 only
  // The result still says not cached, yet the frames of the loaded block are delivered and the
  // others are silent. A caller must go by the result and not by the samples.
  EXPECT_EQ(s->ReadCachedVariant(at, b), ML::kMLResult_AudioBlockNotCached);
  EXPECT_EQ(b.GetChannel(0)[1], RampSample(0, kBlock - 1));
  EXPECT_EQ(b.GetChannel(0)[2], 0.0f);
  s->PrefetchRange(at, 4);
  EXPECT_EQ(s->ReadCached(at, b), 0);
  EXPECT_EQ(b.GetChannel(1)[3], RampSample(1, kBlock + 1));
}

// Step returns 1 while blocks remain and 0 when the last one is written. In between, a
// read-through source answers for unwritten blocks from its own fallback, and another source gives
// silence.
TEST_F(FileSourceTest, UnwrittenBlocksReadThroughOrAsSilence) {
  for (bool readThrough : {false, true}) {
    WriterSource::Setup setup;
    setup.mReadThrough = readThrough;
    // Separate names keep the second round from finding the pair the first one finished.
    setup.mNamePath = readThrough ? u"/media/Through.wav" : u"/media/Silent.wav";
    WriterSourceRef s = WriterSource::Create(setup);
    // With true, a read-through source counts as finished before any block is written.
    EXPECT_EQ(s->IsFinished(true), readThrough);
    EXPECT_EQ(s->Step(false, {}), 1);  // block 0 written
    AR::AudioBuffer b = AR::AudioBuffer::Zeroed(2, 4);
    s->Read({}, b, ZNK::Time(kBlock - 2, ZNK::kFrameRate_Audio48000), false);
    EXPECT_EQ(b.GetChannel(0)[1], RampSample(0, kBlock - 1));
    // The fallback delivers the ramp with its sign turned, so the sample shows whether it came
    // from there or from the .cfa file.
    EXPECT_EQ(b.GetChannel(0)[2], readThrough ? -RampSample(0, kBlock) : 0.0f);
    // Once finished, read-through blocks are no longer served from the cache.
    EXPECT_EQ(s->Step(false, {}), 0);
    s->Read({}, b, ZNK::Time(kBlock - 2, ZNK::kFrameRate_Audio48000), false);
    EXPECT_EQ(b.GetChannel(0)[2], RampSample(0, kBlock));
  }
}

// The same pair is reached once through its stored path and once with no path given, by lookup
// alone. Both have to arrive at full progress without processing anything.
TEST_F(FileSourceTest, AFinishedPairIsFoundAgainByPathAndByLookup) {
  WriterSourceRef first = Conformed();
  for (bool byPath : {true, false}) {
    WriterSource::Setup again;
    if (byPath) again.mExisting = first->GetFilePath();
    WriterSourceRef s = WriterSource::Create(again);
    EXPECT_TRUE(s->IsFinished(false)) << byPath;
    EXPECT_EQ(s->GetFilePath(), first->GetFilePath());
    EXPECT_EQ(s->GetProcessedBlocks(), 2);
    EXPECT_EQ(s->GetProcessedTime(), ZNK::Time(2 * kBlock, ZNK::kFrameRate_Audio48000));
    AR::AudioBuffer b = AR::AudioBuffer::Zeroed(2, 2);
    s->Read({}, b, ZNK::Time(kBlock, ZNK::kFrameRate_Audio48000), false);
    EXPECT_EQ(b.GetChannel(1)[1], RampSample(1, kBlock + 1));
    // No fallback call, so the samples really came from the file.
    EXPECT_EQ(s->mFallbacks, 0);
    // Starting a finished source keeps what is written.
    const ZNK::Time peaks = s->GetPeakTime();
    s->StartProcessing();
    s->StopProcessing();
    EXPECT_EQ(s->GetProcessedBlocks(), 2);
    EXPECT_EQ(s->GetPeakTime(), peaks);
  }
}

// Both files are copied to a folder of their own and one of them is damaged, so each rejection has
// a single cause. The .pek offsets are those of its header: version at 4, channels at 8, rate at
// 12, stream at 20, Guid text from 24 and complete flag at 60.
TEST_F(FileSourceTest, ADamagedOrForeignPairIsNotAccepted) {
  WriterSourceRef good = Conformed();
  const auto cfa = ReadBytes(Path(good->GetFilePath()));
  const auto pek = ReadBytes(Path(good->GetPeakFilePath()));
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  struct Case {
    const char* mName;
    std::function<void(std::vector<uint8_t>& ioCfa, std::vector<uint8_t>& ioPek)> mDamage;
    bool mAccepted;
  };
  const Case cases[] = {
      {"untouched", [](auto&, auto&) {}, true},
      {"cfa one byte short", [](auto& c, auto&) { c.pop_back(); }, false},
      {"cfa one byte long", [](auto& c, auto&) { c.push_back(0); }, false},
      {"pek incomplete", [&](auto&, auto& p) { put32(p, 60, 0); }, false},
      {"pek of another Guid", [](auto&, auto& p) { p[30] = p[30] == '0' ? '1' : '0'; }, false},
      {"pek of another stream", [&](auto&, auto& p) { put32(p, 20, 7); }, false},
      {"pek of another rate",
       [](auto&, auto& p) {
         const double r = 44100;
         std::memcpy(&p[12], &r, 8);
       },
       false},
      {"pek of other channels", [&](auto&, auto& p) { put32(p, 8, 1); }, false},
      {"pek of version 4", [&](auto&, auto& p) { put32(p, 4, 4); }, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path dir = OstravinTest::MakeTempDir("pair");
    auto damagedCfa = cfa;
    auto damagedPek = pek;
    c.mDamage(damagedCfa, damagedPek);
    // The .wav name shares its stem with the pair, so the names alone would fit.
    const std::string name = "Case" + std::to_string(n++);
    SourceTest::WriteBytes(dir / (name + ".cfa"), damagedCfa);
    SourceTest::WriteBytes(dir / (name + ".pek"), damagedPek);
    WriterSource::Setup setup;
    setup.mExisting = U16(dir / (name + ".cfa"));
    setup.mNamePath = U16(dir / (name + ".wav"));
    WriterSourceRef s = WriterSource::Create(setup);
    EXPECT_EQ(s->IsFinished(false), c.mAccepted) << c.mName;
    if (!c.mAccepted) {
      // Started over beside the media cache's other files.
      EXPECT_EQ(Path(s->GetFilePath()).parent_path(), mCache) << c.mName;
      EXPECT_EQ(s->GetProcessedBlocks(), 0);
    }
  }
}

TEST_F(FileSourceTest, HostileFilesWithTheRightNamesAreRejected) {
  const fs::path media = OstravinTest::MakeTempDir("media");
  struct Case {
    const char* mName;
    std::vector<uint8_t> mPek;
    uint64_t mCfaBytes;
  };
  std::vector<uint8_t> header(68, 0);
  // Builds a header that is well formed throughout, with data for two stereo blocks of 512 peaks
  // per channel, and then applies one edit. The stream field stays 0 and the entries are zero.
  auto with = [&](std::function<void(std::vector<uint8_t>&)> inEdit) {
    std::vector<uint8_t> h = header;
    const uint32_t fields[] = {0x67235411, 5, 2};
    std::memcpy(h.data(), fields, 12);
    const double rate = 48000;
    std::memcpy(&h[12], &rate, 8);
    const std::string guid = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    std::memcpy(&h[24], guid.data(), 36);
    const uint32_t complete = 1, data = 2 * 512 * 4;
    std::memcpy(&h[60], &complete, 4);
    std::memcpy(&h[64], &data, 4);
    h.resize(68 + data);
    inEdit(h);
    return h;
  };
  const Case cases[] = {
      {"garbage", std::vector<uint8_t>(5000, 0xa5), 2 * 2 * kChannelBlock},
      {"no channels", with([](auto& h) { std::memset(&h[8], 0, 4); }), 2 * 2 * kChannelBlock},
      {"data that does not divide", with([](auto& h) { h[64] = 3; }), 2 * 2 * kChannelBlock},
      {"huge data count", with([](auto& h) { std::memset(&h[64], 0xff, 4); }),
       2 * 2 * kChannelBlock},
      {"cfa of another length", with([](auto&) {}), 2 * 2 * kChannelBlock - 4},
  };
  for (const Case& c : cases) {
    const fs::path dir = OstravinTest::MakeTempDir("hostile");
    SourceTest::WriteBytes(dir / "Take 48000.pek", c.mPek);
    // The comma operator creates the empty file before resize_file extends it to the wanted length
    // with zeros, so no large buffer has to be written.
    fs::resize_file((SourceTest::WriteBytes(dir / "Take 48000.cfa", {}), dir / "Take 48000.cfa"),
                    c.mCfaBytes);
    WriterSource::Setup setup;
    setup.mExisting = U16(dir / "Take 48000.cfa");
    setup.mMediaPath = U16(dir / "Take.wav");  // the folder is scanned too
    WriterSourceRef s = WriterSource::Create(setup);
    EXPECT_FALSE(s->IsFinished(false)) << c.mName;
    // ConformedPairFromBytes takes one buffer: a 4-byte length of the .pek part, the .pek bytes,
    // and everything after them as the .cfa.
    std::vector<uint8_t> pair(4);
    const uint32_t n = uint32_t(c.mPek.size());
    std::memcpy(pair.data(), &n, 4);
    pair.insert(pair.end(), c.mPek.begin(), c.mPek.end());
    pair.resize(pair.size() + c.mCfaBytes);
    EXPECT_EQ(ML::AudioSourceFileImpl::ConformedPairFromBytes(pair.data(), pair.size()), -1)
        << c.mName;
  }
  // The pair check itself: a complete pair passes, every cut or lie fails.
  WriterSourceRef good = Conformed();
  const auto pek = ReadBytes(Path(good->GetPeakFilePath()));
  const auto cfa = ReadBytes(Path(good->GetFilePath()));
  std::vector<uint8_t> pair(4);
  const uint32_t n = uint32_t(pek.size());
  std::memcpy(pair.data(), &n, 4);
  pair.insert(pair.end(), pek.begin(), pek.end());
  pair.insert(pair.end(), cfa.begin(), cfa.end());
  EXPECT_EQ(ML::AudioSourceFileImpl::ConformedPairFromBytes(pair.data(), pair.size()), 0);
  // The cuts end inside the length, right after it, inside the header, right after the header, and
  // one byte before the end of the .cfa part.
  for (size_t cut : {size_t(0), size_t(3), size_t(4), size_t(40), size_t(4 + 68), pair.size() - 1})
    EXPECT_EQ(ML::AudioSourceFileImpl::ConformedPairFromBytes(pair.data(), cut), -1) << cut;
  std::vector<uint8_t> lying = pair;
  // The length now claims 4294967295 bytes of .pek, far more than the buffer holds.
  std::memset(lying.data(), 0xff, 4);
  EXPECT_EQ(ML::AudioSourceFileImpl::ConformedPairFromBytes(lying.data(), lying.size()), -1);
}

// A name is the stem of the media path, a space, the rate cut to a whole number and the extension.
// The characters ':', '*' and '?' are dropped, and a long ASCII stem is cut to 200 characters.
TEST(CacheFileName, NamesFitTheirFolder) {
  struct Case {
    Pilvart::UTF16String mNamePath;
    double mRate;
    Pilvart::UTF16String mExpected;
  };
  const Pilvart::UTF16String a250(250, u'a');
  const Case cases[] = {
      {u"/media/Interview.wav", 44100, u"Interview 44100.cfa"},
      {u"/media/Interview.wav", 44100.9, u"Interview 44100.cfa"},
      {u"", 44100, u" 44100.cfa"},
      {u"/media/a:b*c?.wav", 48000, u"abc 48000.cfa"},
      {u"/media/" + a250 + u".wav", 48000, Pilvart::UTF16String(200, u'a') + u" 48000.cfa"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ML::AudioSourceFileImpl::MakeCacheFileName(c.mNamePath, ZNK::FrameRate(c.mRate)),
              c.mExpected);

  // Long non-ASCII names are cut at whole characters and leave room for "_<n>".
  for (const Pilvart::UTF16String& unit :
       {Pilvart::UTF16String(u"\u00e4"), Pilvart::UTF16String(u"\u6f22"),
        Pilvart::UTF16String(u"\U0001F3B5")}) {
    // 200 characters of two, three or four UTF-8 bytes make 400, 600 or 800 bytes, all beyond what
    // a file name may hold, although the character count alone would fit.
    Pilvart::UTF16String base;
    for (int i = 0; i < 200; ++i) base += unit;
    const auto name = ML::AudioSourceFileImpl::MakeCacheFileName(u"/m/" + base + u".wav",
                                                                 ZNK::FrameRate(48000.0));
    const std::string bytes = Pilvart::UTF16to8(name);
    // Common file systems limit a name to 255 bytes, not characters; 8 of them stay free for a
    // suffix.
    EXPECT_LE(bytes.size() + 8, 255u);
    // The cut must not take away much more than needed.
    EXPECT_GT(bytes.size(), 200u);
    // The last unit is a surrogate pair in UTF-16, and a cut between its halves would make the
    // name invalid.
    EXPECT_TRUE(Pilvart::IsValidUTF16(name));
    EXPECT_EQ(name.substr(name.size() - 10), u" 48000.cfa");
  }
}

// A name is free only if neither its .cfa nor its .pek exists. The first candidate is taken by a
// .cfa and the next by a .pek, and the suffix is added to the name already tried, which leads to
// _1_1.
TEST_F(FileSourceTest, NewNamesAvoidBothFilesOfAPair) {
  SourceTest::WriteBytes(mCache / "Take 48000.cfa", {1});
  SourceTest::WriteBytes(mCache / "Take 48000_1.pek", {1});
  WriterSourceRef s = WriterSource::Create({});
  EXPECT_EQ(Path(s->GetFilePath()), mCache / "Take 48000_1_1.cfa");
  // The .pek is there as soon as the source is created, which keeps the name taken before any
  // block is written.
  EXPECT_TRUE(fs::exists(mCache / "Take 48000_1_1.pek"));
  EXPECT_EQ(ReadBytes(mCache / "Take 48000.cfa"), std::vector<uint8_t>{1});

  // A long non-ASCII name is created on disk.
  WriterSource::Setup setup;
  Pilvart::UTF16String base;
  for (int i = 0; i < 200; ++i) base += u"\u00e4";
  setup.mNamePath = u"/m/" + base + u".wav";
  ZNK::Result r = 0;
  WriterSourceRef longName = WriterSource::Create(setup, &r);
  EXPECT_EQ(r, ML::kMLResult_Success);
  EXPECT_TRUE(fs::exists(Path(longName->GetFilePath())));
}

TEST_F(FileSourceTest, WithoutAUsableFolderTheSourceFails) {
  // Takes away the right to create files in the folder. This works only for a user without root
  // rights, as root is not held back by the mode bits.
  chmod(mCache.c_str(), 0555);
  ZNK::Result r = 0;
  WriterSourceRef s = WriterSource::Create({}, &r);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(s->GetError(), -1);
  // Write access is restored so the folder is usable again.
  chmod(mCache.c_str(), 0755);

  // Nothing can be created under /proc, so this folder cannot be made on demand either.
  BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, u"/proc/no/such");
  WriterSourceRef t = WriterSource::Create({}, &r);
  EXPECT_LT(r, 0);
  uint64_t size = 0;
  // A source that never got its files has nothing to copy, and says so through a result code.
  EXPECT_EQ(t->CopyFiles({}, U16(mCache / "x.cfa")), ML::kMLResult_NoPeakFile);
  (void)size;
}

// Follows one source through closing, reopening, copying, starting over and deletion; every part
// builds on the state the one before left behind.
TEST_F(FileSourceTest, ReleaseReacquireCopyAndDelete) {
  WriterSourceRef s = Conformed();
  EXPECT_TRUE(s->IsReaderOpen(0) && s->IsReaderOpen(1));
  EXPECT_EQ(s->CloseIfIdle(2), -1);
  EXPECT_EQ(s->CloseIfIdle(0), 0);
  EXPECT_EQ(s->CloseIfIdle(0), -1);
  // Closes what is still open but keeps paths and progress, so ReacquireFiles can take the same
  // pair up again.
  s->ReleaseFiles({});
  EXPECT_FALSE(s->IsReaderOpen(1));
  EXPECT_EQ(s->ReacquireFiles(), 0);
  EXPECT_TRUE(s->IsReaderOpen(0));
  EXPECT_TRUE(s->IsFinished(false));

  // The copied pair is found again as a pair.
  ASSERT_EQ(s->CopyFiles({}, U16(mCache / "Copy.cfa")), 0);
  WriterSource::Setup copy;
  copy.mExisting = U16(mCache / "Copy.cfa");
  EXPECT_TRUE(WriterSource::Create(copy)->IsFinished(false));

  // A peak file changed while released: start over under new names.
  const auto oldPath = s->GetFilePath();
  s->ReleaseFiles({});
  // Emptied so that no earlier lookup result can stand in for the file changed below.
  ML::ClearPeakFileLookupCache();
  auto pek = ReadBytes(Path(s->GetPeakFilePath()));
  // Byte 20 is the lowest byte of the stream number, so the file now belongs to another stream.
  pek[20] = 9;
  SourceTest::WriteBytes(Path(s->GetPeakFilePath()), pek);
  // Starting over counts as success, so callers have to look at IsFinished and the path to notice
  // it. The rejected files are left on disk.
  EXPECT_EQ(s->ReacquireFiles(), ML::kMLResult_Success);
  EXPECT_NE(s->GetFilePath(), oldPath);
  EXPECT_FALSE(s->IsFinished(false));
  EXPECT_TRUE(fs::exists(Path(oldPath)));

  // Fills the new pair first, so that the deletion below has progress to reset.
  ASSERT_EQ(s->ProcessSynchronously(nullptr, {}), 0);
  EXPECT_EQ(s->DeleteFiles(), ML::kMLResult_Success);
  EXPECT_FALSE(fs::exists(Path(s->GetFilePath())));
  EXPECT_FALSE(fs::exists(Path(s->GetPeakFilePath())));
  EXPECT_EQ(s->GetProcessedBlocks(), 0);
  EXPECT_EQ(s->GetProcessedTime(), ZNK::kTime_Zero);
  EXPECT_EQ(s->DeleteFiles(), -1);  // nothing left to delete
}

TEST_F(FileSourceTest, BackendHearsOfBothFiles) {
  // The counts below hold only while the registry has no other notifications, as it is shared by
  // the whole process.
  WriterSourceRef s = Conformed();
  s->RegisterFilesWithBackend(3);
  s->NotifyBackendAboutFiles(4, 5);
  BE::FileRegistry& registry = BE::GetFileRegistry();
  EXPECT_EQ(registry.GetOwnerCount(s->GetFilePath()), 1u);
  EXPECT_EQ(registry.GetOwnerCount(s->GetPeakFilePath()), 1u);
  const auto notes = registry.GetNotifications();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1].mPath, s->GetPeakFilePath());
  EXPECT_EQ(notes[1].mSecondValue, 5);
  // The result counts the owner that was released; releasing through the registry also makes the
  // source close its reader.
  EXPECT_EQ(registry.ReleaseFile(s->GetFilePath()), 1u);
  EXPECT_FALSE(s->IsReaderOpen(0));
  // Leaves no entries behind for later tests.
  registry.Clear();
}

// With three blocks the second step is neither first nor last, so a start that reset progress
// would show in both the block count and the peak time.
TEST_F(FileSourceTest, AStartWhileWritingKeepsTheWrittenBlocks) {
  WriterSource::Setup setup;
  setup.mFrames = 3 * kBlock;
  WriterSourceRef s = WriterSource::Create(setup);
  EXPECT_EQ(s->Step(false, {}), 1);
  s->mOnStep = [&] { s->StartProcessing(); };  // a second client, mid-step
  EXPECT_EQ(s->Step(false, {}), 1);
  EXPECT_EQ(s->GetProcessedBlocks(), 2);
  EXPECT_EQ(s->GetPeakTime(), ZNK::Time(2 * kBlock, ZNK::kFrameRate_Audio48000));
  // The hook would otherwise call StartProcessing again in the remaining steps.
  s->mOnStep = nullptr;
  s->StopProcessing();
  ASSERT_EQ(s->ProcessSynchronously(nullptr, {}), 0);
  AR::AudioBuffer b = AR::AudioBuffer::Zeroed(2, 1);
  // Block 1 was being written when the second start came, so its samples are the ones to check.
  s->Read({}, b, ZNK::Time(kBlock, ZNK::kFrameRate_Audio48000), false);
  EXPECT_EQ(b.GetChannel(0)[0], RampSample(0, kBlock));
}

}  // namespace
