// The sequence audio generator and the audio source factory: what passes on to the
// sequence, rendering ahead into "Export to Tape", playing the rendering through a stream
// renderer, and the files going with the generator.

#include <gtest/gtest.h>

#include "AR/AudioRenderer.h"
#include "BE/IFileOwner.h"
#include "BE/ISourceFactory.h"
#include "Importer/AudioSequenceSourceGenerator.h"
#include "Importer/ResultCodes.h"
#include "RenderedTestSupport.h"
#include "Source/AudioSourceFactory.h"
#include "Source/RenderedAudioSourceGenerator.h"
#include "Support/ContractCapture.h"
#include "ZNK/ClassFactory.h"
#include "ZNK/Exception.h"

namespace {

using namespace RenderedTest;

// Serves as the render context passed to CreateStreamRenderer. A test sets mRate and mChannels
// beforehand and afterwards compares mBegins with mEnds, to see that each generator change that
// was opened was also closed, including on calls that fail or throw.
class FakeContext final : public ZNK::Object<AR::IAudioRenderContext> {
 public:
  ZNK::FrameRate GetFrameRate() override { return mRate; }
  uint32_t GetChannelCount() override { return mChannels; }
  void BeginGeneratorChange() override { ++mBegins; }
  void EndGeneratorChange() override { ++mEnds; }
  ZNK::FrameRate mRate = kRate;
  uint32_t mChannels = 2;
  int mBegins = 0;
  int mEnds = 0;
};

// Says "aborted" from its inAfter-th question on.
class CountingAbort final : public ZNK::Object<MF::IAbort> {
 public:
  explicit CountingAbort(int inAfter) : mAfter(inAfter) {}
  // The question is counted before it is compared. With inAfter 1 the very first question is
  // answered with an abort; with 3 the first two are answered with false and the third with true.
  bool IsAborted() override { return ++mAsked >= mAfter; }
  const int mAfter;
  int mAsked = 0;
};

// The sequence's own renderable with every call recorded.
class RecordingRenderable final : public ZNK::Object<BE::IAudioRenderable> {
 public:
  // GetChannelType, GetFrameRate, GetSequence and SerializeState go to the real renderable. The
  // other methods answer with made-up values or count the call, so that a test can tell whether
  // the generator asked this object or worked something out itself.
  explicit RecordingRenderable(BE::AudioRenderableRef inInner) : mInner(std::move(inInner)) {}
  int32_t GetChannelType() override { return mInner->GetChannelType(); }
  ZNK::FrameRate GetFrameRate() override { return mInner->GetFrameRate(); }
  // The value differs from the real length of the ramp sequence, so a generator that took the
  // duration from elsewhere would not match the 777 ticks the test expects.
  ZNK::Time GetDuration() override { return ZNK::Time::FromTicks(777); }
  Pilvart::UTF16String GetName() override { return u"Inner"; }
  BE::SequenceRef GetSequence() override { return mInner->GetSequence(); }
  // Both arguments leave their mark on the result, so a swapped or dropped one shows. Channel type
  // 3 in real time gives 40 + 3 + 100 = 143, and the generator is expected to answer 144.
  int32_t GetLatencyFrames(const ZNK::FrameRate&, int32_t inChannelType, bool inRealTime) override {
    return 40 + inChannelType + (inRealTime ? 100 : 0);
  }
  // The call is counted and not forwarded, so files that turn up in the cache after a PreRender
  // come from the generator's own rendering and not from the sequence's renderable.
  void PreRender(const ZNK::Time&, const ZNK::Time&, ZNK::InterfaceRef<MF::IAbort>) override {
    ++mPreRenders;
  }
  bool IsPreRendered() override { return true; }
  void InvalidatePreRender() override { ++mInvalidations; }
  void SerializeState(std::vector<uint8_t>& ioState, int32_t inFlags) override {
    mInner->SerializeState(ioState, inFlags);
  }
  const BE::AudioRenderableRef mInner;
  int mPreRenders = 0;
  int mInvalidations = 0;
};

// A sequence whose renderable is a RecordingRenderable.
class RecordingSequence final : public ZNK::Object<BE::ISequence> {
 public:
  // The renderable is taken from the member mInner, because inInner has been moved from by then.
  // Members are initialised in the order of their declaration, so mInner has to stay declared
  // before mRenderable.
  explicit RecordingSequence(BE::SequenceRef inInner)
      : mInner(std::move(inInner)),
        mRenderable(ZNK::MakeObject<RecordingRenderable>(RenderableOf(mInner))) {}
  // Answers null for a media type other than audio, and for audio too once a test has cleared
  // mRenderable. The latter is how a sequence without sound is made.
  void GetRenderable(ZNK::InterfaceRef<ZNKUnknown>& outRenderable,
                     const ZNK::Guid& inType) override {
    outRenderable =
        inType == BE::kMediaType_Audio && mRenderable
            ? ZNK::InterfaceRef<ZNKUnknown>(static_cast<BE::IAudioRenderable*>(mRenderable.Get()))
            : nullptr;
  }
  void GetDuration(ZNK::Time& outDuration) override { mInner->GetDuration(outDuration); }
  const BE::SequenceRef mInner;
  ZNK::InterfaceRef<RecordingRenderable> mRenderable;
};

// Holds a generator over a recording sequence with a single clip. Each test drives mGenerator
// through its interface, then looks at the calls counted in mSequence, at the rendering reached
// through Generator(), or at the files in the cache folder.
class GeneratorTest : public RenderedFixture {
 protected:
  void SetUp() override {
    // The base goes first, so that the cache folder setting and the message station are in place
    // before a generator exists.
    RenderedFixture::SetUp();
    // The ramp is 2 * 65536 + 300 = 131372 frames long, so it fills two blocks and leaves 300
    // frames for a third. That way block borders and a partly filled last block both come into
    // play.
    mRamp = MakeWav(mMedia / "ramp.wav", 2, 2 * kBlock + 300, 48000,
                    [](uint32_t c, int64_t f) { return OstravinTest::RampSample(int(c), f); });
    auto sequence = ZNK::MakeObject<BE::Sequence>(u"Timeline", ZNK::kFrameRate_VideoPAL, kRate, 1);
    sequence->AddTrack(BE::kMediaType_Audio)
        ->AddClip(Frames(0), ClipOf(mRamp, Frames(0), Frames(2 * kBlock + 300)));
    mSequence = ZNK::MakeObject<RecordingSequence>(BE::SequenceRef(sequence));
    mGenerator = ML::CreateAudioSequenceSourceGenerator(BE::SequenceRef(mSequence));
    ASSERT_TRUE(mGenerator);
  }

  // The local reference is released on return, and the object lives on through mGenerator. The
  // result must therefore not be used after mGenerator is reset. The check is an EXPECT because
  // ASSERT macros need a function returning void.
  ML::RenderedAudioSourceGenerator& Generator() {
    auto g = ZNK::InterfaceRef<ML::RenderedAudioSourceGenerator>::Query(mGenerator.Get());
    EXPECT_TRUE(g);
    return *g;
  }

  WavSourceRef mRamp;
  ZNK::InterfaceRef<RecordingSequence> mSequence;
  BE::AudioRenderableRef mGenerator;
};

TEST_F(GeneratorTest, PassesTheSequencesRenderableOn) {
  RecordingRenderable& inner = *mSequence->mRenderable;
  EXPECT_EQ(mGenerator->GetChannelType(), 1);
  EXPECT_EQ(mGenerator->GetFrameRate(), kRate);
  EXPECT_EQ(mGenerator->GetDuration(), ZNK::Time::FromTicks(777));
  EXPECT_EQ(mGenerator->GetName(), u"");
  EXPECT_EQ(mGenerator->GetSequence().Get(), inner.GetSequence().Get());
  // The generator adds one frame to the latency of the sequence's renderable, for each channel
  // type and in both modes: type 0 outside real time goes from 40 to 41.
  for (const bool realTime : {false, true})
    for (const int32_t type : {0, 1, 3})
      EXPECT_EQ(mGenerator->GetLatencyFrames(kRate, type, realTime),
                inner.GetLatencyFrames(kRate, type, realTime) + 1);
  EXPECT_TRUE(mGenerator->IsPreRendered());
  mGenerator->InvalidatePreRender();
  EXPECT_EQ(inner.mInvalidations, 1);
  std::vector<uint8_t> mine, theirs;
  mGenerator->SerializeState(mine, 0);
  inner.SerializeState(theirs, 0);
  EXPECT_EQ(mine, theirs);
  mGenerator->NotifyChanged();

  struct Query {
    ZNK::Guid mIID;
    bool mAnswered;
  };
  // The table pairs each identifier with whether the generator answers to it. It does as a
  // renderable and as an abort object, but not as an audio source.
  for (const Query& q :
       {Query{BE::IAudioRenderable::kIID, true},
        Query{ML::RenderedAudioSourceGenerator::kClassID, true}, Query{MF::IAbort::kIID, true},
        Query{ZNKUnknown::kIID, true}, Query{AR::IAudioSource::kIID, false}}) {
    void* out = nullptr;
    const ZNK::Result r = mGenerator->QueryInterface(q.mIID, &out);
    EXPECT_EQ(r == ZNK::kSuccess, q.mAnswered);
    // A successful raw query hands over a counted reference. Without this release the generator
    // would outlive the fixture's reference to it.
    if (out) static_cast<ZNKUnknown*>(out)->Release();
    if (!q.mAnswered) {
      EXPECT_EQ(r, ML::kMLResult_InterfaceNotFound);
    }
  }
  EXPECT_FALSE(ZNK::InterfaceRef<MF::IAbort>::Query(mGenerator.Get())->IsAborted());

  // A sequence without an audio renderable: every passed-on call throws.
  auto bare = ZNK::MakeObject<RecordingSequence>(mSequence->mInner);
  // Creating the generator still succeeds with the renderable gone. The missing interface shows
  // when a call needs it, and then as an exception and not as a result code.
  bare->mRenderable = nullptr;
  auto lonely = ML::CreateAudioSequenceSourceGenerator(BE::SequenceRef(bare));
  ASSERT_TRUE(lonely);
  EXPECT_THROW(lonely->GetChannelType(), ZNK::NullInterfaceException);
  EXPECT_THROW(lonely->GetLatencyFrames(kRate, 1, false), ZNK::NullInterfaceException);
  EXPECT_THROW(lonely->PreRender({}, {}, nullptr), ZNK::NullInterfaceException);
}

TEST_F(GeneratorTest, NullSequenceFailsTheContract) {
  OstravinTest::ContractCapture contracts;
  contracts.ExpectInputContract([] { ML::CreateAudioSequenceSourceGenerator(nullptr); },
                                "inSequence != NULL", "RenderedAudioSourceGenerator");
}

TEST_F(GeneratorTest, AnAbortedPreRenderOnlyPassesTheCallOn) {
  // The first question is already answered with an abort. The sequence's renderable still gets its
  // PreRender call, but no rendered source is created and no file reaches the cache folder.
  mGenerator->PreRender({}, Frames(100),
                        ZNK::InterfaceRef<MF::IAbort>(ZNK::MakeObject<CountingAbort>(1)));
  EXPECT_EQ(mSequence->mRenderable->mPreRenders, 1);
  EXPECT_FALSE(Generator().GetRendered());
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(GeneratorTest, StreamRendererBeforePreRenderThrowsWithTheContextBalanced) {
  auto context = ZNK::MakeObject<FakeContext>();
  ZNK::InterfaceRef<ZNKUnknown> out;
  // Nothing has been rendered yet, so there is nothing to play. The exception must not skip the
  // closing EndGeneratorChange, which the two counts below check.
  EXPECT_THROW(mGenerator->CreateStreamRenderer(ZNK::InterfaceRef<ZNKUnknown>(context.Get()), &out),
               ZNK::NullInterfaceException);
  EXPECT_EQ(context->mBegins, 1);
  EXPECT_EQ(context->mEnds, 1);
  EXPECT_THROW(mGenerator->CreateStreamRenderer(nullptr, &out), ZNK::NullInterfaceException);
}

TEST_F(GeneratorTest, PreRenderedAudioPlaysThroughTheStreamRenderer) {
  // The range ends at frame 100, yet the playback below expects ramp samples from frame 64536 on.
  // The rendering is thus not cut down to the range passed in.
  mGenerator->PreRender({}, Frames(100), nullptr);
  EXPECT_EQ(mSequence->mRenderable->mPreRenders, 1);
  const auto& rendered = Generator().GetRendered();
  ASSERT_TRUE(rendered);
  // Holds directly after PreRender returns, with no waiting or pumping in between, so the
  // rendering is done within the call.
  EXPECT_TRUE(rendered->IsFinished(false));
  EXPECT_EQ(fs::path(Pilvart::UTF16to8(rendered->GetFilePath())).filename(),
            "Export to Tape 48000.cfa");

  // The ramp has two channels. With one channel in the context the left samples come through
  // unmixed, and with six, channels 2 to 5 must be silent.
  for (const uint32_t channels : {2u, 1u, 6u}) {
    SCOPED_TRACE(channels);
    auto context = ZNK::MakeObject<FakeContext>();
    context->mChannels = channels;
    ZNK::InterfaceRef<ZNKUnknown> out;
    ASSERT_EQ(mGenerator->CreateStreamRenderer(ZNK::InterfaceRef<ZNKUnknown>(context.Get()), &out),
              ZNK::kSuccess);
    EXPECT_EQ(context->mBegins, 1);
    EXPECT_EQ(context->mEnds, 1);
    auto player = ZNK::InterfaceRef<AR::IAudioGenerator>::Query(out.Get());
    ASSERT_TRUE(player);
    // Buffers that straddle the blocks, up to past the end.
    player->SetPosition(Frames(kBlock - 1000));
    AR::AudioBuffer buffer;
    buffer.Init(channels, 4096);
    int64_t at = kBlock - 1000;
    while (!player->IsDone()) {
      ASSERT_EQ(player->Generate(buffer), ZNK::kSuccess);
      for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t f = 0; f < 4096; ++f) {
          const int64_t frame = at + f;
          // Sample returns zero past the ramp's end at frame 131372, so the tail of a buffer
          // reaching over it has to be silence and not leftovers from the previous buffer. Exact
          // comparison works because the samples are kept as floats throughout.
          const float want = c < 2 ? mRamp->Sample(c, frame) : 0.0f;
          ASSERT_EQ(buffer.GetChannel(c)[f], want) << "channel " << c << " frame " << frame;
        }
      at += 4096;
    }
    // The position moves on by whole buffers of 4096 frames, counting the silent frames after the
    // end as well.
    EXPECT_EQ(player->GetPosition(), Frames(at));
  }

  // The renderer does not convert rates.
  auto other = ZNK::MakeObject<FakeContext>();
  // The rendering was made at 48000, so a context at 44100 is turned down with a result code and
  // an empty output. The generator change is closed on this path too.
  other->mRate = ZNK::kFrameRate_Audio44100;
  ZNK::InterfaceRef<ZNKUnknown> out;
  EXPECT_EQ(mGenerator->CreateStreamRenderer(ZNK::InterfaceRef<ZNKUnknown>(other.Get()), &out),
            ZNK::kGenericFailure);
  EXPECT_FALSE(out);
  EXPECT_EQ(other->mEnds, 1);
}

TEST_F(GeneratorTest, AnUnfinishedRenderingIsNotPlayedAsSilence) {
  // Aborted after the first block: the sequence's own renderable is asked, and this model
  // has no stream renderer.
  mGenerator->PreRender({}, {}, ZNK::InterfaceRef<MF::IAbort>(ZNK::MakeObject<CountingAbort>(3)));
  ASSERT_TRUE(Generator().GetRendered());
  EXPECT_FALSE(Generator().GetRendered()->IsFinished(false));
  auto context = ZNK::MakeObject<FakeContext>();
  ZNK::InterfaceRef<ZNKUnknown> out;
  EXPECT_EQ(mGenerator->CreateStreamRenderer(ZNK::InterfaceRef<ZNKUnknown>(context.Get()), &out),
            ZNK::kGenericFailure);
  EXPECT_FALSE(out);
  // The counts are compared with each other and not with 1, since the context may also be handed
  // on to the sequence's renderable.
  EXPECT_EQ(context->mBegins, context->mEnds);
}

TEST_F(GeneratorTest, RenderingsGoWithTheGeneratorReplacedOnesToo) {
  mGenerator->PreRender({}, {}, nullptr);
  const std::string first = Pilvart::UTF16to8(Generator().GetRendered()->GetFilePath());
  mGenerator->PreRender({}, {}, nullptr);
  const std::string second = Pilvart::UTF16to8(Generator().GetRendered()->GetFilePath());
  // Both renderings carry the same name, so the second has to find a path of its own and must not
  // write over the first.
  EXPECT_NE(first, second);
  // Each rendering leaves two files in the folder.
  EXPECT_EQ(CacheFiles().size(), 4u);
  // The replaced rendering stays while the generator lives: it may still be playing.
  EXPECT_TRUE(fs::exists(first));
  // This is the last reference, so the destructor runs here and removes the files of both
  // renderings. A reference kept in a local variable above would delay that and fail the check
  // below.
  mGenerator = nullptr;
  EXPECT_TRUE(CacheFiles().empty());
}

// Hands out a rendered file whose deletion throws, as a source without a peak file once did.
class ThrowingFile final : public ZNK::Object<AR::IAudioSourceFile, BE::IFileOwner> {
 public:
  bool IsFinished(bool) override { return true; }
  ZNK::Result GetError() override { return 0; }
  ZNK::Time GetProcessedTime() override { return {}; }
  void RegisterFilesWithBackend(int32_t) override {}
  void NotifyBackendAboutFiles(int32_t, int32_t) override {}
  Pilvart::UTF16String GetFilePath() override { return u"/nowhere.cfa"; }
  Pilvart::UTF16String GetPeakFilePath() override { return u"/nowhere.pek"; }
  void StartProcessing() override {}
  void StopProcessing() override {}
  void PrioritizeProcessing() override {}
  void MoveToFrontIfPending() override {}
  ZNK::Result ProcessSynchronously(ZNK::InterfaceRef<MF::IAbort>,
                                   const ZNK::ImmutableString&) override {
    return 0;
  }
  ZNK::Result GetSizeOnDisk(uint64_t& outBytes) override {
    outBytes = 0;
    return 0;
  }
  ZNK::Result CopyFiles(const Pilvart::UTF16String&, const Pilvart::UTF16String&) override {
    return -1;
  }
  void RefreshPeakFileGuid() override {}
  void ReleaseFiles(const Pilvart::UTF16String&) override {}
  ZNK::Result ReacquireFiles() override { return 0; }
  ZNK::Result DeleteFiles() override {
    // Counted before the throw, so the call is on record although it never returns normally.
    ++sDeletes;
    throw ZNK::NullInterfaceException();
  }
  // Shared by all instances because the files belong to the generator and are gone by the time the
  // test reads the number. It is a running total, so a further test using this class would add to
  // it.
  static inline int sDeletes = 0;
};

// Takes the place of the real source factory and notes each name it is asked for. Only plain
// creation yields a file; the two variants that take a second string answer null.
class ThrowingFactory final : public ZNK::Object<BE::ISourceFactory> {
 public:
  void CreateRenderedAudioSource(ZNK::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                 BE::AudioRenderableRef, ZNK::Time, ZNK::Time, ZNK::FrameRate,
                                 Pilvart::UTF16String inNamePath) override {
    mNames.push_back(inNamePath);
    outSource = ZNK::InterfaceRef<AR::IAudioSourceFile>(ZNK::MakeObject<ThrowingFile>());
  }
  void CreateRenderedAudioSourceFromFile(ZNK::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                         BE::AudioRenderableRef, ZNK::Time, ZNK::FrameRate,
                                         Pilvart::UTF16String, Pilvart::UTF16String) override {
    outSource = nullptr;
  }
  void CreateRenderedAudioSourceKeepingFile(ZNK::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                            BE::AudioRenderableRef, ZNK::Time, ZNK::FrameRate,
                                            Pilvart::UTF16String, Pilvart::UTF16String) override {
    outSource = nullptr;
  }
  void Reserved() override {}
  std::vector<Pilvart::UTF16String> mNames;
};

// The generator was made in SetUp, before the factory is exchanged, and still has to reach the new
// one. This relies on PreRender looking the factory up by its class ID at the time of the call.
TEST_F(GeneratorTest, DestructionNeverThrows) {
  auto factory = ZNK::MakeObject<ThrowingFactory>();
  ZNK::ClassFactory::UnregisterZNKClass(ML::kAudioSourceFactoryClassID);
  ZNK::ClassFactory::RegisterZNKClass(
      ML::kAudioSourceFactoryClassID, "kAudioSourceFactoryClassID", "Test",
      [factory](ZNK::InterfaceRef<ZNKUnknown>& outObject) {
        outObject = ZNK::InterfaceRef<ZNKUnknown>(static_cast<BE::ISourceFactory*>(factory.Get()));
      });
  mGenerator->PreRender({}, {}, nullptr);
  mGenerator->PreRender({}, {}, nullptr);
  // The factory gets the bare name and the rate separately; the "48000" seen in the file name
  // elsewhere is added later. Two entries also mean there are two files to delete.
  ASSERT_EQ(factory->mNames,
            (std::vector<Pilvart::UTF16String>{u"Export to Tape", u"Export to Tape"}));
  EXPECT_NO_THROW(mGenerator = nullptr);
  // Two deletions show that the exception from the first file did not keep the second from being
  // tried.
  EXPECT_EQ(ThrowingFile::sDeletes, 2);
  // Takes the test's factory out again, so that later tests in the same process do not get it.
  ZNK::ClassFactory::UnregisterZNKClass(ML::kAudioSourceFactoryClassID);
}

TEST_F(GeneratorTest, TheFactoryIsOneObjectBehindItsClassID) {
  ASSERT_EQ(ML::Ostravin::Initialize(), 0);
  auto made = ZNK::CreateClassInstanceRef(ML::kAudioSourceFactoryClassID);
  auto factory = BE::SourceFactoryRef::Query(made.Get());
  ASSERT_TRUE(factory);
  // Both sides are compared as the same interface type, so equal pointers mean the same object and
  // not merely an equal one.
  EXPECT_EQ(factory.Get(),
            static_cast<BE::ISourceFactory*>(ML::Ostravin::GetAudioSourceFactorySingleton().Get()));
  void* out = nullptr;
  EXPECT_EQ(factory->QueryInterface(AR::IAudioSource::kIID, &out), ML::kMLResult_InterfaceNotFound);

  // Each creation answers the rendered source as a file source, or nothing when it cannot
  // be made.
  const BE::AudioRenderableRef renderable = RenderableOf(mSequence->mInner);
  const ZNK::Time duration = DurationOf(mSequence->mInner);
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "with a folder" : "without");
    // Without write permission on the folder no file can be created in it. The pass with a usable
    // folder has to come first, as the permission stays removed until after the loop.
    if (!folder) fs::permissions(mCache, fs::perms::owner_read | fs::perms::owner_exec);
    ZNK::InterfaceRef<AR::IAudioSourceFile> one, two, three;
    factory->CreateRenderedAudioSource(one, renderable, duration, {}, kRate, u"One");
    factory->CreateRenderedAudioSourceFromFile(two, renderable, duration, kRate, u"Two", u"");
    factory->CreateRenderedAudioSourceKeepingFile(three, renderable, duration, kRate, u"Three",
                                                  u"");
    // Iterating over pointers looks at the three references themselves, where a list of the
    // references would copy them and add to their counts.
    for (const auto* s : {&one, &two, &three}) {
      EXPECT_EQ(bool(*s), folder);
      if (*s) {
        EXPECT_TRUE(ZNK::InterfaceRef<ML::RenderedAudioSourceFile>::Query(s->Get()));
      }
    }
  }
  // Gives write permission back, without which the files in the folder could not be removed.
  fs::permissions(mCache, fs::perms::owner_all);
  factory->Reserved();
  EXPECT_EQ(ML::Ostravin::Shutdown(), 0);
}

}  // namespace
