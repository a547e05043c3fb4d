// Rendering a sequence's audio into a ".cfa" and ".pek" pair: the samples against the sum
// of the clips, the content identity, finding a complete rendering again, abort, cancel
// and restart, names reserved before rendering, failures and their messages.

#include <gtest/gtest.h>

#include <cmath>

#include "Importer/ResultCodes.h"
#include "RenderedTestSupport.h"
#include "Source/AudioSourceQueue.h"
#include "Support/ContractCapture.h"
#include "ZNK/Exception.h"

namespace {

using namespace RenderedTest;

const Pilvart::UTF16String kStation = u"Test.Render";

// A generator whose description and sequence the test sets; GetSequence may run a hook once.
class FakeGenerator final : public ZNK::Object<BE::IAudioRenderable> {
 public:
  int32_t GetChannelType() override { return mChannelType; }
  ZNK::FrameRate GetFrameRate() override { return kRate; }
  // The hook is taken out of the member before it is called, so a step made from inside the hook
  // cannot run it a second time by asking for the sequence again.
  BE::SequenceRef GetSequence() override {
    // Runs once.
    if (auto hook = std::exchange(mOnGetSequence, nullptr)) hook();
    return mSequence;
  }
  // Appends and leaves what is there. These bytes feed the content identity, so a test changes the
  // identity by changing mState.
  void SerializeState(std::vector<uint8_t>& ioState, int32_t) override {
    ioState.insert(ioState.end(), mState.begin(), mState.end());
  }
  std::vector<uint8_t> mState;
  BE::SequenceRef mSequence;
  int32_t mChannelType = 1;
  std::function<void()> mOnGetSequence;
};

// Renders into the folders of RenderedFixture and records the messages sent meanwhile.
// RampSequence leaves its clip source and track in members, so that a test can count reads, make
// them fail or change the gain after the source exists.
class RenderedAudioSourceFileTest : public RenderedFixture {
 protected:
  void SetUp() override {
    RenderedFixture::SetUp();
    ZNK::StationRegistry::RegisterStation(kStation, &mRecorder);
  }
  void TearDown() override {
    ZNK::StationRegistry::DisposeStation(kStation);
    RenderedFixture::TearDown();
  }

  // One stereo track of a ramp over inFrames frames.
  BE::SequenceRef RampSequence(int64_t inFrames) {
    mRamp = MakeWav(mMedia / "ramp.wav", 2, inFrames, 48000,
                    [](uint32_t c, int64_t f) { return OstravinTest::RampSample(int(c), f); });
    auto sequence = ZNK::MakeObject<BE::Sequence>(u"Ramp", ZNK::kFrameRate_VideoPAL, kRate, 1);
    mTrack = sequence->AddTrack(BE::kMediaType_Audio);
    mTrack->AddClip(Frames(0), ClipOf(mRamp, Frames(0), Frames(inFrames)));
    return BE::SequenceRef(sequence);
  }

  ML::RenderedAudioSourceFileRef Render(const BE::SequenceRef& inSequence,
                                        const Pilvart::UTF16String& inName = u"Mix") {
    return ML::RenderedAudioSourceFile::Create(RenderableOf(inSequence), DurationOf(inSequence),
                                               ZNK::kTime_Zero, kRate, inName);
  }

  WavSourceRef mRamp;
  ZNK::InterfaceRef<BE::Track> mTrack;
};

// Lays out 150000 frames: a at half gain over 0 to 80000, b over 90000 to 150000, and on a second
// track a 44100 tone from 20000. Overlapping clips, a clip on its own and the silent gap from
// 80000 to 90000 are thus compared with a sum worked out by hand.
TEST_F(RenderedAudioSourceFileTest, TwoTracksOfThreeClipsRenderToTheirSum) {
  auto a = MakeWav(mMedia / "a.wav", 2, 100000, 48000,
                   [](uint32_t c, int64_t f) { return OstravinTest::RampSample(int(c), f); });
  auto b = MakeWav(mMedia / "b.wav", 1, 60000, 48000,
                   [](uint32_t, int64_t f) { return float(f % 11) * 0.05f - 0.25f; });
  const double hz = 440.0;
  auto c44 = MakeWav(mMedia / "c.wav", 1, 50000, 44100, [hz](uint32_t, int64_t f) {
    return float(0.4 * std::sin(2 * M_PI * hz * double(f) / 44100.0));
  });
  auto sequence = ZNK::MakeObject<BE::Sequence>(u"Mix", ZNK::kFrameRate_VideoPAL, kRate, 1);
  auto first = sequence->AddTrack(BE::kMediaType_Audio);
  first->AddClip(Frames(0), ClipOf(a, Frames(1000), Frames(81000), 0.5f));
  first->AddClip(Frames(90000), ClipOf(b, Frames(0), Frames(60000)));
  sequence->AddTrack(BE::kMediaType_Audio)
      ->AddClip(Frames(20000),
                ClipOf(c44, ZNK::kTime_Zero, Frames(50000, ZNK::kFrameRate_Audio44100)));
  // 50000 frames at 44100 last 54421.77 frames at 48000; the cut to 54421 puts the end at frame
  // 74421.
  const int64_t cEnd = 20000 + int64_t(50000.0 * 48000.0 / 44100.0);

  auto source = Render(BE::SequenceRef(sequence));
  ASSERT_TRUE(source);
  ASSERT_EQ(source->GetBlockCount(), 3u);
  ASSERT_EQ(source->ProcessSynchronously(nullptr, {}), 0);
  EXPECT_TRUE(source->IsFinished(false));
  // Peaks are counted by whole blocks, 256 for each, so the figure follows GetBlockCount and not
  // the exact length.
  EXPECT_EQ(source->GetPeakFile()->GetPeaksInFile(), 3u * 256);
  EXPECT_TRUE(fs::exists(Pilvart::UTF16to8(source->GetPeakFilePath())));

  const Planar file = FileSamples(*source, source->GetFilePath());
  for (uint32_t ch = 0; ch < 2; ++ch) {
    for (int64_t f = 0; f < 3 * int64_t(kBlock); ++f) {
      float want = 0;
      // The clip starts 1000 frames into a, so sequence frame 0 is frame 1000 of the file. b is
      // mono and adds the same sample to both channels.
      if (f < 80000) want += 0.5f * a->Sample(ch, f + 1000);
      if (f >= 90000) want += b->Sample(0, f - 90000);
      const bool inC = f >= 20000 && f < cEnd;
      // The resampler's edges are its own: only the steady part is compared.
      if (std::abs(f - 20000) < 2000 || std::abs(f - cEnd) < 2000) continue;
      // The tone is worked out at 48000 with its phase starting at frame 20000: resampling must
      // keep the pitch, not the sample numbers.
      if (inC) want += float(0.4 * std::sin(2 * M_PI * hz * double(f - 20000) / 48000.0));
      // Where the resampled tone plays, 2e-3 is allowed for the conversion; elsewhere the sum must
      // match to within float rounding.
      ASSERT_NEAR(file[ch][size_t(f)], want, inC ? 2e-3 : 1e-6)
          << "channel " << ch << " frame " << f;
    }
  }
  // Reads serve the rendered file, across a block edge too.
  AR::AudioBuffer read;
  read.Init(2, 1000);
  ASSERT_EQ(source->Read({}, read, Frames(kBlock - 500), false), ML::kMLResult_Success);
  for (uint32_t f = 0; f < 1000; ++f)
    ASSERT_EQ(read.GetChannel(1)[f], file[1][kBlock - 500 + f]) << f;
}

TEST_F(RenderedAudioSourceFileTest, IdentityFollowsStartDurationAndDescription) {
  auto generator = ZNK::MakeObject<FakeGenerator>();
  generator->mState = {1, 2, 3};
  const BE::AudioRenderableRef g(generator);
  // The identity is computed from the description bytes, the duration and the start, in that call
  // before any file is made; the generator has no sequence here and needs none.
  const ZNK::Guid base = ML::RenderedContentGuid(g, Frames(1000), Frames(10));
  EXPECT_EQ(ML::RenderedContentGuid(g, Frames(1000), Frames(10)), base);
  EXPECT_NE(ML::RenderedContentGuid(g, Frames(1000), Frames(11)), base);
  EXPECT_NE(ML::RenderedContentGuid(g, Frames(1001), Frames(10)), base);
  // Start and duration are not interchangeable.
  EXPECT_NE(ML::RenderedContentGuid(g, Frames(10), Frames(1000)), base);
  generator->mState = {1, 2, 4};
  EXPECT_NE(ML::RenderedContentGuid(g, Frames(1000), Frames(10)), base);
  generator->mState.clear();
  EXPECT_NE(ML::RenderedContentGuid(g, Frames(1000), Frames(10)), base);
  // Without a generator there is nothing to identify, and the empty Guid says so.
  EXPECT_EQ(ML::RenderedContentGuid(nullptr, Frames(1000), Frames(10)), ZNK::Guid());

  // A sequence's own description changes with a clip's gain.
  auto sequence = RampSequence(1000);
  const ZNK::Guid before = ML::RenderedContentGuid(RenderableOf(sequence), Frames(1000), {});
  mTrack->SetGain(0.5f);
  EXPECT_NE(ML::RenderedContentGuid(RenderableOf(sequence), Frames(1000), {}), before);

  // Another start gives another identity, and with it another file.
  auto early = ML::RenderedAudioSourceFile::Create(g, Frames(1000), Frames(0), kRate, u"Start");
  auto late = ML::RenderedAudioSourceFile::Create(g, Frames(1000), Frames(5), kRate, u"Start");
  ASSERT_TRUE(early && late);
  EXPECT_NE(early->GetContentGuid(), late->GetContentGuid());
  EXPECT_NE(early->GetFilePath(), late->GetFilePath());
  EXPECT_EQ(late->GetStartTime(), Frames(5));
}

TEST_F(RenderedAudioSourceFileTest, ACompleteRenderingIsFoundAndNotRedone) {
  auto sequence = RampSequence(70000);
  auto first = Render(sequence);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->ProcessSynchronously(nullptr, {}), 0);
  const Pilvart::UTF16String path = first->GetFilePath();
  const auto bytes = SourceTest::ReadBytes(Pilvart::UTF16to8(path));
  // Let go before the search, so the rendering is found from its files and not from a live source.
  first = nullptr;
  mRecorder.Kinds();
  mRecorder.mEntries.clear();
  // Taken after the first rendering. An equal count later proves that the finished file was used
  // and the clip was not read again.
  const int reads = mRamp->mReads;

  const ZNK::Time duration = DurationOf(sequence);
  auto again = ML::RenderedAudioSourceFile::CreateFromFile(path, u"Mix", RenderableOf(sequence),
                                                           duration, kRate);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->IsFinished(false));
  EXPECT_EQ(again->GetFilePath(), path);
  // The first step finds it finished: 0, and Finished once more.
  EXPECT_EQ(again->Step(false, {}), 0);
  EXPECT_EQ(mRecorder.Kinds(), "F");
  EXPECT_EQ(mRamp->mReads, reads);
  EXPECT_EQ(SourceTest::ReadBytes(Pilvart::UTF16to8(path)), bytes);
  AR::AudioBuffer read;
  read.Init(2, 4);
  ASSERT_EQ(again->Read({}, read, Frames(66000), false), ML::kMLResult_Success);
  EXPECT_EQ(read.GetChannel(1)[3], OstravinTest::RampSample(1, 66003));
  // The queue's cancel at shut-down leaves a finished source finished and its files whole.
  again->CancelProcessing();
  EXPECT_TRUE(again->IsFinished(false));
  EXPECT_EQ(again->Step(false, {}), 0);
  EXPECT_EQ(SourceTest::ReadBytes(Pilvart::UTF16to8(path)), bytes);

  // Once the sequence changes, the file is no longer its rendering...
  mTrack->SetGain(0.25f);
  auto changed = ML::RenderedAudioSourceFile::CreateFromFile(path, u"Mix", RenderableOf(sequence),
                                                             duration, kRate);
  ASSERT_TRUE(changed);
  // The changed gain gives an identity that does not match the file's, so an unfinished source
  // with another path comes back, and the old file is left for CreateKeepingFile to find below.
  EXPECT_FALSE(changed->IsFinished(false));
  EXPECT_NE(changed->GetFilePath(), path);
  // ...unless the identity is taken from the file's own ".pek".
  auto kept = ML::RenderedAudioSourceFile::CreateKeepingFile(path, u"Mix", RenderableOf(sequence),
                                                             duration, kRate);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->IsFinished(false));
  EXPECT_EQ(kept->GetFilePath(), path);
  EXPECT_NE(kept->GetContentGuid(), changed->GetContentGuid());
}

TEST_F(RenderedAudioSourceFileTest, ProgressAndStations) {
  auto sequence = RampSequence(3 * kBlock + 10);
  auto source = Render(sequence);
  ASSERT_TRUE(source);
  ASSERT_EQ(source->GetBlockCount(), 4u);
  ASSERT_EQ(source->ProcessSynchronously(nullptr, ZNK::ImmutableString(kStation)), 0);
  // S for the start, P after each of the first three blocks, and F in place of a P after the
  // fourth, which holds the last ten frames.
  ASSERT_EQ(mRecorder.Kinds(), "SPPPF");
  for (size_t i = 0; i < mRecorder.mEntries.size(); ++i) {
    EXPECT_EQ(mRecorder.mEntries[i].mStation, kStation);
    if (mRecorder.mEntries[i].mKind == 'P') {
      // The start message has index 0, so the index equals the number of blocks done: 1/4, 2/4 and
      // 3/4.
      EXPECT_FLOAT_EQ(mRecorder.mEntries[i].mFraction, float(i) / 4);
    }
  }
  // Without a station, the messages go to the rendering station.
  mRecorder.mEntries.clear();
  auto other = Render(RampSequence(10), u"Other");
  ASSERT_EQ(other->ProcessSynchronously(nullptr, {}), 0);
  ASSERT_EQ(mRecorder.Kinds(), "SF");
  EXPECT_EQ(mRecorder.mEntries[0].mStation, ML::kStationRenderedAudioSource);
}

TEST_F(RenderedAudioSourceFileTest, AbortOrCancelThenRestartGivesTheWholeFile) {
  auto sequence = RampSequence(3 * kBlock + 100);
  auto reference = Render(sequence, u"Reference");
  ASSERT_EQ(reference->ProcessSynchronously(nullptr, {}), 0);
  // The bytes of an uninterrupted run of the same sequence. Files under other names can be
  // compared with them because the name is not part of the content.
  const auto want = SourceTest::ReadBytes(Pilvart::UTF16to8(reference->GetFilePath()));
  const auto wantPeaks = SourceTest::ReadBytes(Pilvart::UTF16to8(reference->GetPeakFilePath()));

  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancel" : "abort");
    mRecorder.Kinds();
    mRecorder.mEntries.clear();
    auto source = Render(sequence, cancel ? u"Cancelled" : u"Aborted");
    // Step answers 1 while blocks are left; two of four are done when the interruption comes.
    ASSERT_EQ(source->Step(false, {}), 1);
    ASSERT_EQ(source->Step(false, {}), 1);
    ASSERT_EQ(source->GetProcessedBlocks(), 2);
    if (cancel) {
      // A cancel sends a Finished message although the source is not finished, so a listener must
      // not take F as proof of a whole file.
      source->CancelProcessing();
      EXPECT_FALSE(source->IsFinished(false));
      EXPECT_EQ(mRecorder.Kinds(), "SPPF");
    } else {
      // An abort answers -2 and puts the progress back to zero, so the next run begins with the
      // first block.
      EXPECT_EQ(source->Step(true, {}), -2);
      EXPECT_EQ(source->GetProcessedBlocks(), 0);
      EXPECT_EQ(source->GetProcessedTime(), ZNK::kTime_Zero);
      // No Finished for an abort.
      EXPECT_EQ(mRecorder.Kinds(), "SPP");
    }
    EXPECT_FALSE(source->IsRendering());
    // The same source object is used again, with no new Create; anything wrongly left over from
    // the first two blocks would show in the byte comparison.
    ASSERT_EQ(source->ProcessSynchronously(nullptr, {}), 0);
    EXPECT_EQ(source->GetProcessedBlocks(), 4);
    EXPECT_EQ(source->GetPeakFile()->GetPeaksInFile(), 4u * 256);
    EXPECT_EQ(SourceTest::ReadBytes(Pilvart::UTF16to8(source->GetFilePath())), want);
    // The same peaks as the uninterrupted run, header aside (the Guid is the same too).
    EXPECT_EQ(SourceTest::ReadBytes(Pilvart::UTF16to8(source->GetPeakFilePath())), wantPeaks);
  }
}

// Two sources of the same name need separate paths from the moment they are created, since neither
// has a finished file that the other could find. Creation reserves the name by putting an empty
// file there.
TEST_F(RenderedAudioSourceFileTest, SourcesMadeBeforeEitherRendersNeverShareAFile) {
  auto sequence = RampSequence(1000);
  auto one = Render(sequence, u"Export to Tape");
  auto two = Render(sequence, u"Export to Tape");
  ASSERT_TRUE(one && two);
  EXPECT_NE(one->GetFilePath(), two->GetFilePath());
  EXPECT_NE(one->GetPeakFilePath(), two->GetPeakFilePath());
  EXPECT_EQ(fs::path(Pilvart::UTF16to8(one->GetFilePath())).filename(), "Export to Tape 48000.cfa");
  ASSERT_EQ(two->ProcessSynchronously(nullptr, {}), 0);
  ASSERT_EQ(one->ProcessSynchronously(nullptr, {}), 0);
  // A block is stored whole: 1000 frames take one full block for each of the two channels.
  EXPECT_EQ(fs::file_size(Pilvart::UTF16to8(one->GetFilePath())), 2u * ML::kAudioBlockChannelBytes);
  EXPECT_EQ(fs::file_size(Pilvart::UTF16to8(two->GetFilePath())), 2u * ML::kAudioBlockChannelBytes);
  EXPECT_EQ(CacheFiles().size(), 4u);

  // A source let go before it rendered takes its empty reservation with it; a rendering stays.
  auto unused = Render(sequence, u"Unused");
  const std::string reserved = Pilvart::UTF16to8(unused->GetFilePath());
  EXPECT_TRUE(fs::exists(reserved));
  unused = nullptr;
  EXPECT_FALSE(fs::exists(reserved));
  one = nullptr;
  EXPECT_EQ(CacheFiles().size(), 4u);
}

TEST_F(RenderedAudioSourceFileTest, FailuresAreStoredReportedAndEndTheRendering) {
  struct Case {
    const char* mName;
    // Runs after Create and before the first step, so creation succeeds and the failure falls into
    // the rendering.
    std::function<void(FakeGenerator&, ML::RenderedAudioSourceFile&)> mBreak;
    ZNK::Result mError;
  };
  const Case cases[] = {
      // The mixer cannot start without a sequence.
      {"no sequence", [](FakeGenerator& g, ML::RenderedAudioSourceFile&) { g.mSequence = nullptr; },
       ML::kMLResult_AudioFileWriteFailed},
      {"writer",
       [](FakeGenerator&, ML::RenderedAudioSourceFile& s) {
         // The reserved file gives way to a folder of the same name, which cannot be opened for
         // writing as a file.
         const std::string path = Pilvart::UTF16to8(s.GetFilePath());
         fs::remove(path);
         fs::create_directory(path);
       },
       ML::kMLResult_AudioFileWriteFailed},
      {"unreadable clip",
       [this](FakeGenerator&, ML::RenderedAudioSourceFile&) { mRamp->mFail = true; },
       ML::kMLResult_AudioSourceReadFailed},
      {"throw",
       [](FakeGenerator& g, ML::RenderedAudioSourceFile&) {
         // Raised while the mixer asks for the sequence. Step must not let it out: it answers -1
         // and stores the exception as kMLResult_OutOfMemory.
         g.mOnGetSequence = [] { throw ZNK::NullInterfaceException(); };
       },
       ML::kMLResult_OutOfMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    auto generator = ZNK::MakeObject<FakeGenerator>();
    // Makes a fresh ramp for each case, so mFail set by one case does not reach the next.
    generator->mSequence = RampSequence(1000);
    // The case's index, 0 to 3, becomes the description, which gives each case its own identity
    // and keeps it from matching the files of another.
    generator->mState = {uint8_t(&c - cases)};
    auto source = ML::RenderedAudioSourceFile::Create(BE::AudioRenderableRef(generator),
                                                      Frames(1000), {}, kRate, u"Broken");
    ASSERT_TRUE(source);
    c.mBreak(*generator, *source);
    mRecorder.Kinds();
    mRecorder.mEntries.clear();
    EXPECT_EQ(source->Step(false, {}), -1);
    EXPECT_EQ(source->GetError(), c.mError);
    // Finished means here that no work is left, not that the file is good; GetError tells the two
    // apart.
    EXPECT_TRUE(source->IsFinished(false));
    EXPECT_FALSE(source->IsRendering());
    EXPECT_EQ(mRecorder.Kinds().back(), 'F');
    EXPECT_NE(mRecorder.Kinds().find('E'), std::string::npos);
    // The step counter was let go: the next step is not a back-off.
    EXPECT_EQ(source->Step(false, {}), 0);
    EXPECT_EQ(source->ProcessSynchronously(nullptr, {}), 0);
  }
}

// Filled by RecordBackOff, which takes the place of the real wait, so the test checks its length
// without sleeping.
std::vector<uint32_t> sBackOffs;
void RecordBackOff(uint32_t inMilliseconds) { sBackOffs.push_back(inMilliseconds); }

// The overlap is produced on one thread: the generator's hook calls Step while the outer Step is
// still running. The inner call must back off and answer 1, and its abort flag must have no
// effect.
TEST_F(RenderedAudioSourceFileTest, ASecondStepBacksOffBeforeLookingAtAbort) {
  const auto previous = ML::AudioSourceImpl::SetStepBackOffForTesting(RecordBackOff);
  auto generator = ZNK::MakeObject<FakeGenerator>();
  generator->mSequence = RampSequence(1000);
  auto source = ML::RenderedAudioSourceFile::Create(BE::AudioRenderableRef(generator), Frames(1000),
                                                    {}, kRate, u"Twice");
  int32_t inner = 0;
  // The mixer asks for the sequence inside the first step: a step from there overlaps it.
  generator->mOnGetSequence = [&] { inner = source->Step(true, {}); };
  EXPECT_EQ(source->Step(false, {}), 0);
  // 1 means that there is more to do, so a caller would try again; an abort that was taken up
  // would have answered -2.
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(sBackOffs, std::vector<uint32_t>{50});
  // The overlapping abort changed nothing.
  EXPECT_TRUE(source->IsFinished(false));
  EXPECT_EQ(source->GetProcessedBlocks(), 1);
  // The back-off function is static and shared by the sources, so the earlier one has to be put
  // back for tests that follow.
  ML::AudioSourceImpl::SetStepBackOffForTesting(previous);
}

TEST_F(RenderedAudioSourceFileTest, ContractsAndFailedInitialisation) {
  OstravinTest::ContractCapture contracts;
  // Has no sequence, which Create does not need, so the empty results further down come from the
  // folder alone.
  auto generator = BE::AudioRenderableRef(ZNK::MakeObject<FakeGenerator>());
  contracts.ExpectInputContract(
      [] { ML::RenderedAudioSourceFile::Create(nullptr, Frames(10), {}, kRate, u"x"); },
      "inAudioGenerator != NULL", "RenderedAudioSourceFile");
  contracts.ExpectInputContract(
      [&] {
        ML::RenderedAudioSourceFile::Create(generator, Frames(10), {}, ZNK::kFrameRate_Zero, u"x");
      },
      "inFrameRate > ZNK::kFrameRate_Zero", "RenderedAudioSourceFile");
  // No folder to put the files in: every form answers nothing.
  fs::permissions(mCache, fs::perms::owner_read | fs::perms::owner_exec);
  // Reading and entering the folder stay allowed, only creating files in it is refused. A process
  // run as root ignores these permissions, and the calls would then succeed.
  EXPECT_FALSE(ML::RenderedAudioSourceFile::Create(generator, Frames(10), {}, kRate, u"x"));
  EXPECT_FALSE(
      ML::RenderedAudioSourceFile::CreateFromFile(u"", u"x", generator, Frames(10), kRate));
  EXPECT_FALSE(
      ML::RenderedAudioSourceFile::CreateKeepingFile(u"", u"x", generator, Frames(10), kRate));
  fs::permissions(mCache, fs::perms::owner_all);
}

}  // namespace
