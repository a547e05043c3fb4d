// The source that reads an importer's stream without conforming it: reads through the
// block cache, reads at another rate against libsoxr called directly, the peak file it
// finds or makes, peak generation, and its files as the project model sees them.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "AR/AudioWaveformChangedMessage.h"
#include "BE/CacheSettings.h"
#include "FakeStream.h"
#include "Importer/Ostravin.h"
#include "Importer/ResultCodes.h"
#include "MLFoundation/MediaCacheDatabase.h"
#include "Source/AudioSourcePool.h"
#include "Source/ImportedAudioSource.h"
#include "Source/PeakFileLookup.h"
#include "Support/SoxrRun.h"
#include "Support/TestEnvironment.h"
#include "ZNK/ClassFactory.h"
#include "ZNK/Listener.h"
#include "ZNK/StationRegistry.h"
#include "ZNK/UIThread.h"

namespace {

namespace fs = std::filesystem;
using SourceTest::FakeStream;
using SourceTest::FakeStreamRef;
using SourceTest::RampSample;
using SourceTest::U16;

// Frames in one block of the source. The block cache keeps whole blocks and the expected peak
// counts are worked out from them, so the sizes and positions below are multiples of it.
constexpr uint32_t kBlock = 65536;
const ZNK::Guid kDocument = ZNK::Guid::Literal("0D0C0000-0000-4000-8000-0000000000A1");
// The default content identity of a source. A test that must not meet a peak file of an earlier
// source passes a guid of its own instead.
const ZNK::Guid kContent = ZNK::Guid::Literal("C0C0C0C0-0000-4000-8000-0000000000A1");
const Pilvart::UTF16String kSourceStation = u"Test.Imported.Station";

using ImportedRef = ZNK::InterfaceRef<ML::ImportedAudioSource>;

// Stands in for the step's back-off and returns at once, so no test waits between steps.
void NoBackOff(uint32_t) {}

// FakeClock takes no argument, so the time it reports lives here, and a test moves it by
// assignment.
double sNow = 0;
double FakeClock() { return sNow; }

// Counts messages by type for one station. The tests call ZNK::UIThread::Pump before they compare
// a count, since posted messages may still be queued until then.
class Recorder : public ZNK::Listener {
 public:
  void HandleMessage(const Pilvart::UTF16String&, const ZNK::Message& inMessage) override {
    if (ZNK::MessageCast<ML::AudioPeakGenerationStarted>(inMessage)) ++mStarted;
    if (ZNK::MessageCast<ML::AudioPeakGenerationFinished>(inMessage)) ++mFinished;
    if (ZNK::MessageCast<ML::AudioPeakGenerationProgress>(inMessage)) ++mProgress;
    if (ZNK::MessageCast<AR::AudioWaveformChangedMessage>(inMessage)) ++mWaveformChanged;
  }
  // The counts are not reset within a test. gtest builds a new fixture for each test, so they
  // start at zero there but add up over the passes of a loop.
  int mStarted = 0, mFinished = 0, mProgress = 0, mWaveformChanged = 0;
};

// The ramp at inIn resampled to inOut by libsoxr directly.
std::vector<std::vector<float>> SoxrRun(double inIn, double inOut, uint32_t inChannels,
                                        size_t inFrames) {
  // One vector per channel, not interleaved, so that a result is indexed by channel and then by
  // frame.
  std::vector<std::vector<float>> in(inChannels, std::vector<float>(inFrames));
  for (uint32_t c = 0; c < inChannels; ++c)
    for (size_t f = 0; f < inFrames; ++f) in[c][f] = RampSample(c, int64_t(f));
  // The whole input goes over in one call, so the reference has no block seams of its own.
  return OstravinTest::SoxrRun(inIn, inOut, in);
}

// A peak file of the stream: complete (one block of silence) or just started.
void WritePeakFile(const fs::path& inPath, uint32_t inStream, const ZNK::Guid& inContent,
                   bool inComplete = true) {
  fs::create_directories(inPath.parent_path());
  ML::AudioPeakFileRef p = ML::AudioPeakFile::Create();
  p->Start(U16(inPath), 2, ZNK::kFrameRate_Audio48000, inStream, inContent);
  if (inComplete) {
    // One block is enough for the streams of kBlock frames these files are paired with: the order
    // test expects a source that finds such a file to be finished.
    p->AddSamples(AR::AudioBuffer::Zeroed(2, kBlock));
    p->Write();
  } else {
    ASSERT_GE(p->Preallocate(kBlock), 0);
  }
  // Closed before returning, because callers validate, overwrite or read back the path straight
  // after.
  p->Close();
}

// Points the process-wide settings (media cache folder, step back-off, message stations) at the
// test and puts them back afterwards. It does not call ML::ClearPeakFileLookupCache; a test that
// depends on a fresh lookup calls it or uses its own content guid.
class ImportedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests create the database through its class ID, which works only once the class is
    // registered.
    ML::MediaCacheDatabase::RegisterClass();
    // New peak files land in this folder. Tests check it for names or for being empty, so it must
    // be set before a source is made.
    BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, U16(mCache));
    mPreviousBackOff = ML::AudioSourceImpl::SetStepBackOffForTesting(NoBackOff);
    // Two stations, because messages go to different places: the waveform change is expected at
    // the station handed to the source, and start, progress and finish at the shared one.
    ZNK::StationRegistry::RegisterStation(kSourceStation, &mSourceMessages);
    ZNK::StationRegistry::RegisterStation(ML::kStationConformedAudio, &mStepMessages);
  }
  void TearDown() override {
    // Delivers what is still queued while the stations exist. They were given the addresses of
    // fixture members, so they must be gone before the fixture is destroyed.
    ZNK::UIThread::Pump();
    ZNK::StationRegistry::DisposeStation(kSourceStation);
    ZNK::StationRegistry::DisposeStation(ML::kStationConformedAudio);
    ML::AudioSourceImpl::SetStepBackOffForTesting(mPreviousBackOff);
    BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, {});
  }

  // Returns the result unchecked, so a test can expect a failure. The first media path is fixed
  // and inMediaPath varies, which lets a test move the searched folder and still expect a new file
  // called "Take 48000.pek".
  ZNK::Result Create(const FakeStreamRef& inStream, double inRate, ImportedRef& outSource,
                     const Pilvart::UTF16String& inExisting = {},
                     const ZNK::Guid& inContent = kContent,
                     const Pilvart::UTF16String& inMediaPath = u"/media/Take.wav") {
    ZNK::InterfaceRef<AR::IAudioSource> source;
    const ZNK::Result r = ML::ImportedAudioSource::Create(
        ZNK::InterfaceRef<AR::IAudioSource>(inStream), {}, inExisting, ZNK::FrameRate(inRate),
        source, u"/media/Take.wav", inContent, kDocument, inMediaPath, 0,
        ZNK::ImmutableString(kSourceStation));
    // When creation fails there is no source to convert and outSource ends up empty, which the
    // test of unsupported rates checks.
    outSource = ImportedRef(source);
    return r;
  }
  // For tests that need a source. It uses EXPECT rather than ASSERT because gtest's ASSERT macros
  // can't be used in a function that returns a value.
  ImportedRef Make(const FakeStreamRef& inStream, double inRate,
                   const Pilvart::UTF16String& inExisting = {},
                   const ZNK::Guid& inContent = kContent,
                   const Pilvart::UTF16String& inMediaPath = u"/media/Take.wav") {
    ImportedRef s;
    EXPECT_EQ(ML::kMLResult_Success,
              Create(inStream, inRate, s, inExisting, inContent, inMediaPath));
    EXPECT_TRUE(s);
    return s;
  }
  // Looks at the block's state bit instead of reading it, since a read could itself put the block
  // in the cache.
  static bool IsCached(const ImportedRef& inSource, uint32_t inBlock) {
    return inSource->GetBlockCache()->GetState(inBlock) & ML::AudioSourceImpl::BlockCache::kPresent;
  }
  // Reads at a frame counted at the source's own rate, which is the project rate and not the
  // stream's. A failed stream read does not show here as an error: the source is expected to
  // answer success with silence.
  static AR::AudioBuffer ReadAt(const ImportedRef& inSource, int64_t inFrame, uint32_t inFrames,
                                bool inNoCache = false) {
    AR::AudioBuffer b = AR::AudioBuffer::Zeroed(inSource->GetChannelCount(), inFrames);
    // Filled with 9 beforehand, so a sample the source leaves untouched can't pass for silence.
    for (uint32_t c = 0; c < b.GetChannelCount(); ++c) std::fill_n(b.GetChannel(c), inFrames, 9.0f);
    EXPECT_EQ(ML::kMLResult_Success,
              inSource->Read({}, b, ZNK::Time(inFrame, inSource->GetFrameRate()), inNoCache));
    return b;
  }

  // Initialised when the fixture is constructed, so the folder exists before SetUp hands it to the
  // cache settings.
  fs::path mCache = OstravinTest::MakeTempDir("imported-cache");
  Recorder mSourceMessages, mStepMessages;
  ML::AudioSourceImpl::BackOffFunction mPreviousBackOff = nullptr;
};

// --- reads ---

TEST_F(ImportedTest, ReadsGoThroughTheBlockCache) {
  auto stream = ZNK::MakeObject<FakeStream>(48000, 2, 3 * kBlock);
  ImportedRef s = Make(stream, 48000);
  EXPECT_FALSE(s->HasReadResampler());
  // Nothing has to be conformed first, so the whole duration counts as processed from the start.
  EXPECT_EQ(s->GetProcessedTime(), s->GetDuration());
  // 3 * 65536 frames end exactly on a block boundary and still give 196608 / 65536 + 1 = 4 blocks.
  // Block 3 lies past the stream's end and is silence.
  ASSERT_EQ(s->GetBlockCount(), 4u);

  // Across the boundary of blocks 0 and 1: both read once and kept.
  AR::AudioBuffer b = ReadAt(s, kBlock - 10, 20);
  for (uint32_t c = 0; c < 2; ++c)
    for (uint32_t f = 0; f < 20; ++f) EXPECT_EQ(b.GetChannel(c)[f], RampSample(c, kBlock - 10 + f));
  EXPECT_TRUE(IsCached(s, 0));
  EXPECT_TRUE(IsCached(s, 1));
  // The read covers frames 65526 to 65545, ten in each block. The stream is asked once per block,
  // not once per request, which makes mReads a count of cache misses.
  EXPECT_EQ(stream->mReads, 2);
  ReadAt(s, 5, 100);
  EXPECT_EQ(stream->mReads, 2);

  // Asked not to keep them: read, and not kept.
  ReadAt(s, 3 * kBlock - 10, 20, true);
  EXPECT_FALSE(IsCached(s, 2));
  EXPECT_FALSE(IsCached(s, 3));
  // Frames 196598 to 196617 touch blocks 2 and 3, so two more reads. Block 3 is asked of the
  // stream although it holds no sound.
  EXPECT_EQ(stream->mReads, 4);

  // A start before zero reads from block 0.
  b = ReadAt(s, -500, 10);
  // The start is moved up to frame 0. If the request kept its position instead, frame 0 would fall
  // at index 500, outside this buffer of ten.
  EXPECT_EQ(b.GetChannel(1)[0], RampSample(1, 0));

  // Past the last block the rest of the buffer is silence, not what it held.
  b = ReadAt(s, 4 * kBlock - 4, 10);
  EXPECT_EQ(b.GetChannel(0)[3], 0.0f);  // past the stream's end, inside the last block
  // The read starts at frame 262140 and the last block ends at 262144, so index 4 is the first one
  // that no block covers.
  for (uint32_t f = 4; f < 10; ++f) EXPECT_EQ(b.GetChannel(0)[f], 0.0f) << f;
  b = ReadAt(s, 9 * kBlock, 10);
  EXPECT_EQ(b.GetChannel(1)[9], 0.0f);

  // The cached reads give only kept blocks; the rest is silence and says so.
  AR::AudioBuffer cached = AR::AudioBuffer::Zeroed(2, 20);
  EXPECT_EQ(0, s->ReadCached(ZNK::Time(kBlock - 10, s->GetFrameRate()), cached));
  // Index 19 is frame 65526 + 19 = 65545, the tenth frame of block 1, so this sample shows that
  // the cached read crossed the boundary.
  EXPECT_EQ(cached.GetChannel(0)[19], RampSample(0, kBlock + 9));
  EXPECT_EQ(ML::kMLResult_AudioBlockNotCached,
            s->ReadCachedVariant(ZNK::Time(3 * kBlock - 10, s->GetFrameRate()), cached));
  // The buffer still held the samples of the call before. Block 2 was read earlier without being
  // kept, so its part has to be overwritten with silence rather than left as it was.
  EXPECT_EQ(cached.GetChannel(0)[0], 0.0f);

  // The range is exactly blocks 2 and 3, and both must be present without a read having returned
  // them.
  s->PrefetchRange(ZNK::Time(2 * kBlock, s->GetFrameRate()), 2 * kBlock);
  EXPECT_TRUE(IsCached(s, 2));
  EXPECT_TRUE(IsCached(s, 3));
}

TEST_F(ImportedTest, ABlockWhoseReadFailedIsSilenceAndNotKept) {
  auto stream = ZNK::MakeObject<FakeStream>(48000, 2, 2 * kBlock);
  ImportedRef s = Make(stream, 48000);
  // The hook makes the stream fail with a negative result. A block kept in that state would stay
  // silent even after the importer recovers, so it must not enter the cache.
  stream->mOnRead = [](int64_t) { return -1; };
  AR::AudioBuffer b = ReadAt(s, 100, 10);
  EXPECT_EQ(b.GetChannel(0)[0], 0.0f);
  EXPECT_FALSE(IsCached(s, 0));
  stream->mOnRead = nullptr;
  // The same frames again: since the failed block was not kept, this goes back to the stream and
  // gets the real samples.
  b = ReadAt(s, 100, 10);
  EXPECT_EQ(b.GetChannel(0)[0], RampSample(0, 100));
  EXPECT_TRUE(IsCached(s, 0));
}

TEST_F(ImportedTest, ReadsAtAnotherRateAreLibsoxrsOwnSamples) {
  struct Case {
    double mStream, mProject;
  } cases[] = {{44100, 48000}, {48000, 44100}, {96000, 22050}};
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.mStream) + " -> " + std::to_string(test.mProject));
    // Four blocks at the project rate; downsampling needs far more input than a block.
    const auto frames = int64_t(4.0 * kBlock * test.mStream / test.mProject);
    // The 50000 extra frames keep the end of the input, where a resampler runs out of samples,
    // well beyond the compared range. For 44100 to 48000, frames is 262144 * 44100 / 48000, cut to
    // 240844.
    auto stream = ZNK::MakeObject<FakeStream>(test.mStream, 2, frames + 50000);
    ImportedRef s = Make(stream, test.mProject);
    ASSERT_TRUE(s->HasReadResampler());
    const auto reference = SoxrRun(test.mStream, test.mProject, 2, size_t(frames + 50000));
    // Block 0 starts unprimed, block 2 primed; the read crosses into block 3.
    for (const int64_t start : {int64_t(0), int64_t(3 * kBlock - 300)}) {
      // The second start is frame 196308, so the first 300 frames come from block 2 and the last
      // 300 from block 3. A bad seam between separately resampled blocks would show in the middle.
      const AR::AudioBuffer b = ReadAt(s, start, 600);
      double worst = 0;
      for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t f = 0; f < 600; ++f)
          worst = std::max(worst,
                           std::fabs(double(b.GetChannel(c)[f]) - reference[c][size_t(start + f)]));
      // Blocks resampled on their own need not match one continuous run bit for bit, hence a
      // tolerance. Comparing the worst of the 1200 samples gives one message per read instead of
      // one for each bad sample.
      EXPECT_LT(worst, 5e-5) << "from frame " << start;
    }
  }
}

TEST_F(ImportedTest, ConcurrentReadsTakeTurnsAtTheResampler) {
  // At 48000 this stream is about 427990 frames long, more than the 393216 compared, so the six
  // blocks lie inside it.
  auto stream = ZNK::MakeObject<FakeStream>(44100, 2, 6 * kBlock);
  ImportedRef s = Make(stream, 48000);
  std::vector<AR::AudioBuffer> expected;
  for (int64_t block = 0; block < 6; ++block)
    expected.push_back(ReadAt(s, block * kBlock, kBlock, true));
  std::vector<std::thread> readers;
  // Atomic because four threads add to it. The check itself waits until they have been joined.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      for (int i = 0; i < 6; ++i) {
        // Each thread starts one block further on: thread 0 goes 0 to 5, thread 3 goes 3, 4, 5, 0,
        // 1, 2. Neighbouring requests therefore want different places in the stream.
        const int64_t block = (t + i) % 6;
        AR::AudioBuffer b = AR::AudioBuffer::Zeroed(2, kBlock);
        // Half of them kept, so cached and uncached reads meet.
        s->Read({}, b, ZNK::Time(block * kBlock, s->GetFrameRate()), t % 2 == 0);
        // Compares every 97th frame, exactly and without a tolerance: a block must come out the
        // same whoever reads it, in whatever order, cached or not.
        for (uint32_t f = 0; f < kBlock; f += 97)
          if (b.GetChannel(1)[f] != expected[size_t(block)].GetChannel(1)[f]) ++wrong;
      }
    });
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ImportedTest, AnotherRateWithoutASpecialisedResamplerMakesNoSource) {
  for (const double rate : {47999.0, 11025.0}) {
    ImportedRef s;
    EXPECT_EQ(-1, Create(ZNK::MakeObject<FakeStream>(44100, 2, kBlock), rate, s));
    EXPECT_FALSE(s);
  }
  // The rate has to be turned down before a peak file is made, or a failed creation would leave a
  // file behind.
  EXPECT_TRUE(fs::is_empty(mCache));
}

// --- the peak file at creation ---

TEST_F(ImportedTest, PeakFilesAreLookedForInOrder) {
  // Each case also writes the files of the later places, so the source has to prefer the right one
  // and not merely find the single one there is. Case 'c', for example, has files at c and d but
  // none at a or b.
  struct Case {
    const char* mName;
    char mFirst;  // the first place that holds a peak file of the stream; later ones do too
  } cases[] = {{"the caller's path", 'a'},
               {"the media cache database", 'b'},
               {"the lookup cache", 'c'},
               {"the media's folder", 'd'},
               {"nowhere: a new one", 'n'}};
  uint32_t n = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mName);
    // A new guid per case, so that no case finds the files of the one before through the database
    // or the lookup cache.
    const ZNK::Guid content(++n, 0xabc, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 7});
    const fs::path dir = OstravinTest::MakeTempDir("order");
    // The file in the media's folder is called "found.pek", unlike the name a new one would get,
    // so the search there can't rely on that name.
    const fs::path a = dir / "a" / "x.pek", b = dir / "b" / "x.pek", c = dir / "c" / "x.pek",
                   d = dir / "media" / "found.pek";
    fs::create_directories(dir / "media");
    if (test.mFirst <= 'd') WritePeakFile(d, 0, content);
    if (test.mFirst <= 'c') {
      WritePeakFile(c, 0, content);
      // Validating is also what makes the lookup cache know the path. Without this call, case 'c'
      // would fall through to the media's folder.
      ASSERT_TRUE(ML::ValidatePeakFile(U16(c), 2, ZNK::kFrameRate_Audio48000, 0, content));
    }
    if (test.mFirst <= 'b') {
      WritePeakFile(b, 0, content);
      ZNK::InterfaceRef<ML::IMediaCacheDatabase> db(ZNK::CreateClassInstanceRef(
          ZNK::Guid(std::string_view(ML::kMediaCacheDatabaseClassIDText))));
      db->Register(kDocument, content, U16(dir / "media" / "Take.wav"), 0, u"pek48000", U16(b), 0);
    }
    if (test.mFirst <= 'a') WritePeakFile(a, 0, content);
    // Path a is passed in every case, but the file exists in the first one only. A caller's path
    // with no file must not stop the search.
    ImportedRef s = Make(ZNK::MakeObject<FakeStream>(48000, 2, kBlock), 48000, U16(a), content,
                         U16(dir / "media" / "Take.wav"));
    const fs::path expected = test.mFirst == 'a'   ? a
                              : test.mFirst == 'b' ? b
                              : test.mFirst == 'c' ? c
                              : test.mFirst == 'd' ? d
                                                   : mCache / "Take 48000.pek";
    EXPECT_EQ(s->GetPeakFilePath(), U16(expected));
    // The files written above are complete, so a source that finds one has nothing to generate. A
    // newly made file still has its peaks to come.
    EXPECT_EQ(s->IsFinished(false), test.mFirst != 'n');
    EXPECT_TRUE(fs::exists(expected));
    fs::remove(mCache / "Take 48000.pek");
  }
}

TEST_F(ImportedTest, NewPeakFileNames) {
  // The cases cover the three changes to a name: the characters : * ? are dropped, the rate is cut
  // and not rounded (44100.9 gives 44100), and a stem of 300 characters is shortened to 200.
  struct Case {
    std::u16string mNamePath;
    double mRate;
    std::u16string mName;
  } cases[] = {
      {u"/media/Take.wav", 48000, u"Take 48000.pek"},
      {u"/media/a:b*c?.wav", 44100.9, u"abc 44100.pek"},
      {u"/media/" + std::u16string(300, u'x') + u".wav", 48000,
       std::u16string(200, u'x') + u" 48000.pek"},
  };
  for (const Case& test : cases)
    EXPECT_EQ(ML::ImportedAudioSource::MakePeakFileName(test.mNamePath, ZNK::FrameRate(test.mRate)),
              test.mName);
  // A name in use gets the next free one.
  SourceTest::WriteBytes(mCache / "Take 48000.pek", {1, 2, 3});
  ImportedRef s = Make(ZNK::MakeObject<FakeStream>(48000, 2, kBlock), 48000);
  EXPECT_EQ(s->GetPeakFilePath(), U16(mCache / "Take 48000_1.pek"));
  // The three bytes are no peak file, yet the file must stay as it was: a name in use is avoided,
  // not reclaimed.
  EXPECT_EQ(SourceTest::ReadBytes(mCache / "Take 48000.pek"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(ImportedTest, FilesThatAreNotThisStreamsPeaksAreLeftAlone) {
  const fs::path dir = OstravinTest::MakeTempDir("others");
  // The caller's known conformed file is no peak file: it is not written over.
  const std::vector<uint8_t> cfa(4096, 0x5a);
  SourceTest::WriteBytes(dir / "Take 48000.cfa", cfa);
  ImportedRef s =
      Make(ZNK::MakeObject<FakeStream>(48000, 2, kBlock), 48000, U16(dir / "Take 48000.cfa"));
  EXPECT_EQ(SourceTest::ReadBytes(dir / "Take 48000.cfa"), cfa);
  // The path was passed by and a new file made in the cache folder, although the caller named that
  // path explicitly.
  EXPECT_EQ(s->GetPeakFilePath(), U16(mCache / "Take 48000.pek"));
  s = nullptr;

  // A ".pek" of the caller's that is not this stream's is rebuilt where it is.
  const ZNK::Guid content = ZNK::Guid::Literal("C0C0C0C0-0000-4000-8000-0000000000B2");
  // Same content and rate but stream 3, while the source reads stream 0, so the stream index alone
  // makes the file a stranger.
  WritePeakFile(dir / "stale.pek", 3, content);
  s = Make(ZNK::MakeObject<FakeStream>(48000, 2, kBlock), 48000, U16(dir / "stale.pek"), content);
  EXPECT_EQ(s->GetPeakFilePath(), U16(dir / "stale.pek"));
  // Same path but not finished: the old peaks were dropped, not taken over.
  EXPECT_FALSE(s->IsFinished(false));
  s = nullptr;

  // A path the lookup cache knows, since taken by another stream's file, is passed by.
  const ZNK::Guid third = ZNK::Guid::Literal("C0C0C0C0-0000-4000-8000-0000000000B3");
  WritePeakFile(dir / "recycled.pek", 0, third);
  ASSERT_TRUE(
      ML::ValidatePeakFile(U16(dir / "recycled.pek"), 2, ZNK::kFrameRate_Audio48000, 0, third));
  // Overwritten after the lookup cache learned the path, now for stream 5. A hit in that cache
  // must therefore be checked against the file again before it is used.
  WritePeakFile(dir / "recycled.pek", 5, third);
  const auto other = SourceTest::ReadBytes(dir / "recycled.pek");
  s = Make(ZNK::MakeObject<FakeStream>(48000, 2, kBlock), 48000, {}, third);
  EXPECT_NE(s->GetPeakFilePath(), U16(dir / "recycled.pek"));
  EXPECT_EQ(SourceTest::ReadBytes(dir / "recycled.pek"), other);
}

TEST_F(ImportedTest, SuppressedGenerationLooksForNothingAndFinishesAtOnce) {
  // The switch is process-wide and outlives the source. The checks up to the line that turns it
  // off are EXPECTs, so one that fails doesn't return early and leave it on for later tests.
  ML::SuppressPeakFileGeneration(true);
  EXPECT_TRUE(ML::GetSuppressPeakFileGeneration());
  ImportedRef s = Make(ZNK::MakeObject<FakeStream>(48000, 2, kBlock), 48000);
  EXPECT_TRUE(s->GetPeakFilePath().empty());
  EXPECT_TRUE(fs::is_empty(mCache));
  EXPECT_TRUE(s->IsFinished(false));
  EXPECT_EQ(0, s->Step(false, {}));
  EXPECT_TRUE(fs::is_empty(mCache));
  ZNK::UIThread::Pump();
  // Listeners still get a finish and a waveform change although nothing was generated, so whoever
  // waits for the end of the run is not left waiting.
  EXPECT_EQ(mStepMessages.mFinished, 1);
  EXPECT_EQ(mSourceMessages.mWaveformChanged, 1);
  // Nothing without a path went into the database.
  Pilvart::UTF16String known;
  ZNK::InterfaceRef<ML::IMediaCacheDatabase> db(
      ZNK::CreateClassInstanceRef(ZNK::Guid(std::string_view(ML::kMediaCacheDatabaseClassIDText))));
  EXPECT_TRUE(ZNK::Failed(db->Lookup(kDocument, kContent, 0, u"pek48000", known)));
  EXPECT_EQ(0, s->ReacquireFiles());
  ML::SuppressPeakFileGeneration(false);
}

// --- peak generation ---

TEST_F(ImportedTest, PeaksAreBuiltOnceAndFoundAgain) {
  // At 48000 the peaks come from the stream's own samples, at 44100 from resampled ones. Both must
  // follow the same course.
  for (const double streamRate : {48000.0, 44100.0}) {
    SCOPED_TRACE(streamRate);
    // The guid is built from the rate, so the second pass can't find the file of the first.
    const ZNK::Guid content(uint32_t(streamRate), 1, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 9});
    auto stream = ZNK::MakeObject<FakeStream>(streamRate, 2, int64_t(2.5 * streamRate));
    ImportedRef s = Make(stream, 48000, {}, content);
    EXPECT_FALSE(s->IsFinished(false));
    // The argument picks the question: with true the source already counts as finished while its
    // peaks are missing, with false it doesn't.
    EXPECT_TRUE(s->IsFinished(true));
    EXPECT_TRUE(s->NeedsProcessing());
    // The first call answered true and claimed the work, so a second one before any step is told
    // no and the source isn't queued twice.
    EXPECT_FALSE(s->NeedsProcessing());
    // A step answers 1 while work remains, 0 at the end and a negative value on failure.
    ASSERT_EQ(1, s->Step(false, {}));
    EXPECT_TRUE(s->IsGeneratingPeaks());
    // Under way, a later start may queue it again.
    EXPECT_TRUE(s->NeedsProcessing());
    ASSERT_EQ(0, s->ProcessSynchronously(nullptr, {}));
    EXPECT_TRUE(s->IsFinished(false));
    EXPECT_FALSE(s->IsGeneratingPeaks());
    // Peaks are made for whole blocks, so their time may pass the end: 2.5 seconds is 120000
    // frames at 48000, but two blocks hold 131072.
    EXPECT_GE(s->GetPeakTime(), s->GetDuration());
    const Pilvart::UTF16String pek = s->GetPeakFilePath();
    const uint32_t blocks =
        uint32_t(s->GetDuration().ToFrame64(ZNK::kFrameRate_Audio48000) / kBlock + 1);
    EXPECT_EQ(s->GetPeakFile()->GetPeaksInFile(), blocks * kBlock / ML::kSamplesPerPeak);
    // Starts at 1 so that a call which leaves the value alone doesn't go unnoticed.
    uint64_t size = 1;
    EXPECT_EQ(ML::kMLResult_Success, s->GetSizeOnDisk(size));
    EXPECT_EQ(size, s->GetPeakFile()->GetFileSizeEstimate(int64_t(blocks) * kBlock));
    // Peaks that exist survive another start.
    s->StartProcessing();
    EXPECT_GE(s->GetPeakTime(), s->GetDuration());
    s->StopProcessing();
    s = nullptr;
    // With the source released and this cache emptied, the file has to be found by another route.
    ML::ClearPeakFileLookupCache();
    // Found again through the database, complete: nothing to do.
    s = Make(stream, 48000, {}, content);
    EXPECT_EQ(s->GetPeakFilePath(), pek);
    EXPECT_TRUE(s->IsFinished(false));
    EXPECT_EQ(s->GetPeakTime(), s->GetDuration());
  }
  ZNK::UIThread::Pump();
  // One start and one finish for each rate. Neither StartProcessing on a finished source nor
  // finding the file again may post another.
  EXPECT_EQ(mStepMessages.mStarted, 2);
  EXPECT_EQ(mStepMessages.mFinished, 2);
}

TEST_F(ImportedTest, ProgressComesNoSoonerThanHalfASecondApart) {
  // Installed before the source is made, so no stopwatch of the source begins on the real clock.
  auto previous = ML::StepStopwatch::SetClockForTesting(FakeClock);
  ImportedRef s = Make(ZNK::MakeObject<FakeStream>(48000, 2, 6 * kBlock), 48000);
  int posted = 0;
  for (const double now : {0.0, 0.4, 0.6, 0.9, 1.2}) {
    sNow = now;
    ASSERT_EQ(1, s->Step(false, {}));
    ZNK::UIThread::Pump();
    posted = mStepMessages.mProgress;
    // Progress is due at 0.6, the first step at least 0.5 after the start. At 0.9 only 0.3 has
    // passed since then, and at 1.2 it is 0.6, so a second one follows.
    EXPECT_EQ(posted, now < 0.5 ? 0 : now < 1.1 ? 1 : 2) << now;
  }
  ML::StepStopwatch::SetClockForTesting(previous);
}

TEST_F(ImportedTest, AThrowingStepEndsTheRunAndReleasesTheStep) {
  auto stream = ZNK::MakeObject<FakeStream>(48000, 2, 3 * kBlock);
  ImportedRef s = Make(stream, 48000);
  // Block 0 starts at frame 0 and passes; block 1 starts at frame 65536 and throws. The first step
  // succeeds and the second one fails.
  stream->mOnRead = [](int64_t inFrame) -> ZNK::Result {
    if (inFrame >= kBlock) throw std::runtime_error("importer failed");
    return 0;
  };
  EXPECT_EQ(1, s->Step(false, {}));
  // The exception must not leave Step: it becomes a negative result and an error kept on the
  // source.
  EXPECT_EQ(-1, s->Step(false, {}));
  EXPECT_FALSE(s->IsGeneratingPeaks());
  EXPECT_TRUE(ZNK::Failed(s->GetError()));
  // The next step is not turned away as if one still ran; the source still reads.
  stream->mOnRead = nullptr;
  EXPECT_EQ(1, s->Step(false, {}));
  EXPECT_EQ(ReadAt(s, kBlock, 1).GetChannel(0)[0], RampSample(0, kBlock));
  ZNK::UIThread::Pump();
  // The run that threw still posts its finish. The step taken after it leaves its run open, so
  // there is no second one.
  EXPECT_EQ(mStepMessages.mFinished, 1);
}

TEST_F(ImportedTest, WithoutAPeakFileTheSourceReadsAndGenerationEnds) {
  // The media cache folder cannot be made: a file stands where it should be.
  const fs::path blocked = OstravinTest::MakeTempDir("blocked") / "file";
  // A folder can't be created below a plain file, so making the cache folder fails whatever rights
  // the user has.
  SourceTest::WriteBytes(blocked, {0});
  BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache,
                                              U16(blocked / "cache"));
  ImportedRef s = Make(ZNK::MakeObject<FakeStream>(48000, 2, kBlock), 48000);
  EXPECT_TRUE(s->GetPeakFilePath().empty());
  // Creation succeeded, so the missing peak file is reported through GetError and not as a failed
  // Create.
  EXPECT_TRUE(ZNK::Failed(s->GetError()));
  EXPECT_EQ(ReadAt(s, 7, 1).GetChannel(1)[0], RampSample(1, 7));
  uint64_t size = 123;
  EXPECT_EQ(ML::kMLResult_Success, s->GetSizeOnDisk(size));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ML::kMLResult_NoPeakFile, s->CopyFiles({}, U16(mCache / "copy.pek")));
  // With no file to fill, the step reports the end at once instead of an error, so a queue doesn't
  // keep retrying the source.
  EXPECT_EQ(0, s->Step(false, {}));
  EXPECT_TRUE(s->IsFinished(false));
  ZNK::UIThread::Pump();
  EXPECT_EQ(mStepMessages.mFinished, 1);
}

TEST_F(ImportedTest, CancellingDropsOnlyAPartialPeakFile) {
  auto stream = ZNK::MakeObject<FakeStream>(48000, 2, 3 * kBlock);
  ImportedRef s = Make(stream, 48000);
  const fs::path pek = fs::path(Pilvart::UTF16to8(s->GetPeakFilePath()));
  ASSERT_EQ(1, s->Step(false, {}));
  s->CancelProcessing();
  // Started again, the run begins at the first block with its own peaks only.
  ASSERT_EQ(0, s->ProcessSynchronously(nullptr, {}));
  // Peaks left from the cancelled step would push the count above the three blocks' worth expected
  // here.
  EXPECT_EQ(s->GetPeakFile()->GetPeaksInFile(), 3 * kBlock / ML::kSamplesPerPeak);
  // A finished source cancelled by the queue keeps its file.
  s->CancelProcessing();
  s = nullptr;
  EXPECT_TRUE(fs::exists(pek));
  ML::ClearPeakFileLookupCache();
  // Removing the file and clearing the lookup cache makes the next source start a new one. The
  // name is free again, so pek is also the path the last check is about.
  fs::remove(pek);

  s = Make(stream, 48000);
  ASSERT_EQ(1, s->Step(false, {}));
  s->CancelProcessing();
  // The source is released before the check, so the file is looked for once nothing in the test
  // holds it open.
  s = nullptr;
  EXPECT_FALSE(fs::exists(pek));
}

// --- files for the project model ---

TEST_F(ImportedTest, TheProjectModelsFileCalls) {
  auto stream = ZNK::MakeObject<FakeStream>(48000, 2, kBlock);
  ImportedRef s = Make(stream, 48000);
  ASSERT_EQ(0, s->ProcessSynchronously(nullptr, {}));
  const Pilvart::UTF16String pek = s->GetPeakFilePath();
  EXPECT_EQ(s->GetFilePath(), pek);
  // Asks for the file interface through a query, starting from the audio interface. The cast picks
  // one base of the source for the query to start from.
  auto owner = ZNK::InterfaceRef<BE::IFileOwner>::Query(static_cast<AR::IAudioSource*>(s.Get()));
  ASSERT_TRUE(owner);

  // Deleting deletes nothing: the ".pek" caches the media's own audio.
  EXPECT_EQ(ML::kMLResult_Success, owner->DeleteFiles());
  EXPECT_TRUE(ZNK::PathUtils::ExistsOnDisk(pek));

  // Puts block 0 in the cache, so the check after the release can see that releasing the files
  // drops cached audio too.
  ReadAt(s, 0, 10);
  owner->ReleaseFiles(pek);
  EXPECT_FALSE(IsCached(s, 0));
  EXPECT_EQ(0, owner->ReacquireFiles());
  EXPECT_EQ(s->GetPeakFilePath(), pek);
  EXPECT_TRUE(s->IsFinished(false));

  // Gone meanwhile: made anew, empty, to be built again.
  owner->ReleaseFiles(pek);
  // Removed between release and reacquire, while the source has given up its hold on the file.
  fs::remove(fs::path(Pilvart::UTF16to8(pek)));
  EXPECT_EQ(ML::kMLResult_Success, owner->ReacquireFiles());
  // Asks the source for its path instead of using pek, since the file made anew may have another
  // name.
  EXPECT_TRUE(ZNK::PathUtils::ExistsOnDisk(s->GetPeakFilePath()));
  EXPECT_FALSE(s->IsFinished(false));

  // The new file is empty, so the peaks are built again before the copy, which has to validate for
  // the same stream and content.
  ASSERT_EQ(0, s->ProcessSynchronously(nullptr, {}));
  EXPECT_FALSE(ZNK::Failed(s->CopyFiles({}, U16(mCache / "copy.pek"))));
  EXPECT_TRUE(
      ML::ValidatePeakFile(U16(mCache / "copy.pek"), 2, ZNK::kFrameRate_Audio48000, 0, kContent));
  s->RefreshPeakFileGuid();
  // Starts as kContent, so the null check passes only if the guid was really read from the file.
  ZNK::Guid guid = kContent;
  EXPECT_TRUE(ML::ReadPeakFileGuid(s->GetPeakFilePath(), guid));
  EXPECT_TRUE(guid.IsNull());
}

TEST_F(ImportedTest, ADestroyedSourceLeavesANewerPoolEntry) {
  auto pool = ML::GetAudioSourcePool();
  auto stream = ZNK::MakeObject<FakeStream>(48000, 2, kBlock);
  // Both sources have the same document, stream, rate, duration and content, so they share one
  // pool key. If the older one removed its entry by key alone, it would take the newer one's with
  // it.
  ImportedRef older = Make(stream, 48000);
  ImportedRef newer = Make(stream, 48000);
  pool->Add(ML::AudioSourceImplRef(newer), kDocument, 0, ZNK::kFrameRate_Audio48000,
            newer->GetDuration(), kContent, {});
  older = nullptr;
  EXPECT_EQ(
      pool->Find(kDocument, 0, ZNK::kFrameRate_Audio48000, newer->GetDuration(), kContent, {}),
      ML::AudioSourceImplRef(newer));
  newer = nullptr;
  // The pool must not keep a source alive: releasing the last reference in the test destroys it,
  // and its entry goes with it.
  EXPECT_EQ(pool->GetEntryCount(), 0u);
}

}  // namespace
