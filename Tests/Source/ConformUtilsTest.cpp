// Asking whether a project's audio still needs conforming, and conforming it now: the walk
// over clips, master and child clips, bins, selections and nested sequences (cycles
// included), background work paused around each conformation and resumed on every path,
// aborts, failures, and waiting for media that is still being produced.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BE/CacheSettings.h"
#include "FakeStream.h"
#include "Importer/ConformUtils.h"
#include "Importer/PauseWorkerThreads.h"
#include "Importer/ResultCodes.h"
#include "MLFoundation/GlobalWorkQueue.h"
#include "MLFoundation/MediaCacheDatabase.h"
#include "Source/AudioSourceFileImpl.h"
#include "Source/ConformedAudioSourceFile.h"
#include "Support/ContractCapture.h"
#include "Support/TestEnvironment.h"

namespace {

using Log = std::vector<std::string>;
using ML::ConformUtils;

// A file-backed source whose synchronous conformation the test scripts; it writes nothing.
class StubSource final : public ML::AudioSourceFileImpl {
 public:
  // What one step does: finish the source, record an error, or throw with neither done.
  enum class Outcome { kConform, kFail, kThrow };

  // The log is held by reference, so it has to outlive the stub. The fixture's own log is the one
  // passed in.
  StubSource(std::string inName, Outcome inOutcome, Log& ioLog)
      : mName(std::move(inName)), mOutcome(inOutcome), mLog(ioLog) {}

  // Returns -2 for an abort, 0 when done and -1 on failure. The abort is answered before anything
  // is logged or counted, so an aborted stub leaves no "process" line and its step count stays as
  // it was.
  int32_t Step(bool inAbort, const ZNK::ImmutableString& inStation) override {
    if (inAbort) return -2;
    mLog.push_back("process " + mName);
    // Kept so that a test can compare it with the station it handed to NeedsConform.
    mStation = inStation;
    ++mSteps;
    switch (mOutcome) {
      case Outcome::kConform:
        MarkFinished();
        return 0;
      case Outcome::kFail:
        SetError(ML::kMLResult_AudioFileCreateFailed, {});
        return -1;
      case Outcome::kThrow:
        throw std::runtime_error("conformation failed");
    }
    return 0;
  }
  // Nothing to undo, as a step writes no files.
  void CancelProcessing() override {}

  const std::string mName;
  const Outcome mOutcome;
  Log& mLog;
  ZNK::ImmutableString mStation;
  int mSteps = 0;
};
using StubRef = ZNK::InterfaceRef<StubSource>;

// Answers pending for a set number of questions.
class PendingMediaInfo final : public ZNK::Object<BE::IMediaInfo> {
 public:
  explicit PendingMediaInfo(int inPolls) : mPolls(inPolls) {}
  Pilvart::UTF16String GetFilePath() override { return u"/media/Pending.mov"; }
  // Each true answer uses up one poll: a count of 3 gives true, true, true and then false for
  // good. The first condition keeps the count from going below zero.
  bool GetIsPending() override { return mPolls > 0 && mPolls-- > 0; }

 private:
  int mPolls;
};

// A track or project item of a kind, without the interfaces of that kind.
template <class Item>
class Bare final : public ZNK::Object<Item> {
 public:
  // The kind is whatever the test claims. Code that trusts it and asks for the matching interface,
  // such as the clip behind a clip item, finds none.
  explicit Bare(int32_t inKind) : mKind(inKind) {}
  int32_t GetKind() override { return mKind; }

 private:
  const int32_t mKind;
};
using BareTrackItem = Bare<BE::ITrackItem>;
using BareProjectItem = Bare<BE::IProjectItem>;

// A project without a root bin.
class RootlessProject final : public ZNK::Object<BE::IProject> {};

// Asks the function anew on every call, so the answer can turn to true in the middle of a walk,
// once some source has reached a given state.
class Abort final : public ZNK::Object<MF::IAbort> {
 public:
  explicit Abort(std::function<bool()> inAsk) : mAsk(std::move(inAsk)) {}
  bool IsAborted() override { return mAsk(); }

 private:
  std::function<bool()> mAsk;
};

// RecordSleep is a free function without a fixture to write to, so the list is shared by the whole
// file and has to be emptied before each use.
std::vector<uint32_t> sSleeps;
// Notes the length asked for and returns at once, so the waiting tests take no real time.
void RecordSleep(uint32_t inMilliseconds) { sSleeps.push_back(inMilliseconds); }

// 48000 frames at 48000 Hz. It is the length ClipOf gives its clips and also the distance at which
// TrackOf places them, so clips on a track touch without overlapping.
const ZNK::Time kSecond = ZNK::Time(48000, ZNK::kFrameRate_Audio48000);

ZNK::InterfaceRef<ZNKUnknown> Unknown(ZNKUnknown* inObject) {
  return ZNK::InterfaceRef<ZNKUnknown>(inObject);
}
// Sources implement several interfaces: this names the one they are reached through.
ZNK::InterfaceRef<ZNKUnknown> SourceObject(MF::ISource* inSource) { return Unknown(inSource); }

// A null audio object gives media with an empty audio list, not a list with a null entry. The
// media info may be null too, and the waiting test relies on that.
BE::MediaRef MediaOf(ZNK::InterfaceRef<ZNKUnknown> inAudio, BE::MediaInfoRef inInfo = {}) {
  std::vector<ZNK::InterfaceRef<ZNKUnknown>> audio;
  if (inAudio) audio.push_back(std::move(inAudio));
  return BE::MediaRef(
      ZNK::MakeObject<BE::FileMedia>(std::move(inInfo), u"/media/Take.wav", std::move(audio),
                                     std::vector<ZNK::InterfaceRef<ZNKUnknown>>{}, kSecond));
}

// Null media is passed on as it is, which makes the clip without media.
BE::ClipRef ClipOf(ZNK::InterfaceRef<ZNKUnknown> inMedia) {
  return BE::ClipRef(
      ZNK::MakeObject<BE::Clip>(BE::kMediaType_Audio, std::move(inMedia), ZNK::Time(), kSecond));
}

// Wraps the sequence in media of its own, so the clip leads on into that sequence. Passing a
// sequence that already leads back here is how the tests build cycles.
BE::ClipRef ClipOfSequence(const ZNK::InterfaceRef<BE::Sequence>& inSequence) {
  return ClipOf(Unknown(ZNK::MakeObject<BE::SequenceMedia>(BE::SequenceRef(inSequence)).Get()));
}

ZNK::InterfaceRef<BE::Sequence> MakeSequence(const Pilvart::UTF16String& inName) {
  return ZNK::MakeObject<BE::Sequence>(inName, ZNK::kFrameRate_VideoPAL,
                                       ZNK::kFrameRate_Audio48000);
}

BE::ProjectItemRef ItemOf(const BE::MasterClipRef& inMaster) {
  return BE::ProjectItemRef(ZNK::MakeObject<BE::ClipProjectItem>(inMaster));
}

// Pauses, resumes and stub steps all go to one log, so a test can check their order with a single
// comparison. The helpers build stub, media, clip, master clip, track and bin on top of each
// other, and remember the tracks and bins for TearDown.
class ConformUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ML::sDeferredMediaProcessingQueue.Replace(ZNK::ThreadedWorkQueue::CreateManual());
    // The callback captures the fixture, so TearDown must unregister it before the fixture is
    // gone.
    mPauseID = ML::RegisterPauseCallback(
        [this](bool inPause) { mLog.push_back(inPause ? "pause" : "resume"); });
    mLog.clear();  // the call at registration
    sSleeps.clear();
    // The replaced function is kept, and TearDown puts it back for the tests that follow.
    mPreviousSleep = ConformUtils::SetSleepForTesting(RecordSleep);
  }
  void TearDown() override {
    ConformUtils::SetSleepForTesting(mPreviousSleep);
    ML::UnregisterPauseCallback(mPauseID);
    // Sequences and bins nested in themselves hold themselves.
    for (auto& track : mTracks) track->Clear();
    for (auto& bin : mBins) bin->Clear();
  }

  // The stub writes to the fixture's log, next to the pauses and resumes.
  StubRef Stub(const std::string& inName,
               StubSource::Outcome inOutcome = StubSource::Outcome::kConform) {
    return ZNK::MakeWeakObject<StubSource>(inName, inOutcome, mLog);
  }
  // A conformed source, or one that failed earlier: both are finished.
  StubRef Finished(const std::string& inName, bool inFailed = false) {
    // Made with the default outcome, so if a test wrongly ran a finished source, a "process" line
    // would appear in the log and give it away.
    StubRef stub = Stub(inName);
    if (inFailed)
      stub->SetError(ML::kMLResult_AudioFileCreateFailed, {});
    else
      stub->MarkFinished();
    return stub;
  }
  BE::ClipRef ClipOfStub(const StubRef& inStub) {
    return ClipOf(Unknown(MediaOf(SourceObject(inStub.Get())).Get()));
  }
  // Built on the clip's own media, so clip and master clip lead to the same stub, and conforming
  // it through one shows through the other.
  BE::MasterClipRef MasterOf(const BE::ClipRef& inClip, const Pilvart::UTF16String& inName) {
    return BE::MasterClipFactory::CreateMasterClip(inClip->GetMedia(), inName);
  }
  // Adds a new audio track on each call and lays the clips end to end: three clips start at 0, 1
  // and 2 seconds. The track is remembered so that TearDown can clear it, which also covers clips
  // a test adds to it afterwards.
  ZNK::InterfaceRef<BE::Track> TrackOf(const ZNK::InterfaceRef<BE::Sequence>& inSequence,
                                       std::vector<BE::ClipRef> inClips) {
    auto track = inSequence->AddTrack(BE::kMediaType_Audio);
    ZNK::Time at;
    for (auto& clip : inClips) {
      track->AddClip(at, clip);
      at += kSecond;
    }
    mTracks.push_back(track);
    return track;
  }
  // The bin is remembered for TearDown, since a test may later put it inside itself.
  ZNK::InterfaceRef<BE::Bin> BinOf(const Pilvart::UTF16String& inName,
                                   const std::vector<BE::ProjectItemRef>& inItems) {
    auto bin = ZNK::MakeObject<BE::Bin>(inName);
    for (const auto& item : inItems) bin->AddItem(item);
    mBins.push_back(bin);
    return bin;
  }

  Log mLog;
  ZNK::Guid mPauseID;
  ConformUtils::SleepFunction mPreviousSleep = nullptr;
  std::vector<ZNK::InterfaceRef<BE::Track>> mTracks;
  std::vector<ZNK::InterfaceRef<BE::Bin>> mBins;
};

// Each row asks without conforming. A single open stub, reached by several routes, accounts for
// the yes answers, except for the clip whose conformation failed. The no answers come from clips
// that are done, have no file to conform, or have no audio at all.
TEST_F(ConformUtilsTest, EveryKindOfObjectAnswersFromTheClipsItReaches) {
  const ZNK::ImmutableString station;
  StubRef open = Stub("open");
  BE::ClipRef unconformed = ClipOfStub(open);
  BE::ClipRef conformed = ClipOfStub(Finished("done"));
  BE::ClipRef failed = ClipOfStub(Finished("failed", true));
  // Audio that is not in a conformed file: the importer's stream serves it.
  BE::ClipRef notAFile = ClipOf(Unknown(
      MediaOf(SourceObject(ZNK::MakeObject<SourceTest::FakeStream>(48000, 2, 100).Get())).Get()));
  BE::ClipRef noMedia = ClipOf(nullptr);
  // The stream is in the media's video list and the audio list is empty.
  BE::MasterClipRef videoOnly = BE::MasterClipFactory::CreateMasterClip(
      Unknown(ZNK::MakeObject<BE::FileMedia>(
                  nullptr, u"/media/Silent.mov", std::vector<ZNK::InterfaceRef<ZNKUnknown>>{},
                  std::vector<ZNK::InterfaceRef<ZNKUnknown>>{
                      SourceObject(ZNK::MakeObject<SourceTest::FakeStream>(48000, 2, 100).Get())},
                  kSecond)
                  .Get()),
      u"Silent");
  // Guards the row below: if the factory had made an audio clip here, that row would no longer
  // test a master clip without audio.
  ASSERT_EQ(videoOnly->GetClipCount(BE::kMediaType_Audio), 0);

  // Inner holds the unconformed clip and nests Outer, which nests Inner: a cycle.
  auto inner = MakeSequence(u"Inner");
  auto outer = MakeSequence(u"Outer");
  // The nested Inner is item 1 of this track; a later row picks it by that index.
  TrackOf(outer, {notAFile, ClipOfSequence(inner)});
  // The open clip stands after the nested Outer, so the walk has to come back from the cycle and
  // go on along this track to find it.
  TrackOf(inner, {conformed, ClipOfSequence(outer), unconformed});
  // Loop nests itself and has nothing to conform.
  auto loop = MakeSequence(u"Loop");
  auto loopTrack = TrackOf(loop, {conformed});
  // Added once the track exists. The items are then a conformed clip, Loop itself and the clip
  // that is not a file, so items 0 and 2 can be selected without the nested one.
  loopTrack->AddClip(kSecond, ClipOfSequence(loop));
  loopTrack->AddClip(kSecond * 2, notAFile);

  // Master clips for the same stubs, and for Outer and Loop as sequences, so that bins and
  // selections can hold them.
  BE::MasterClipRef openMaster = MasterOf(unconformed, u"Open");
  BE::MasterClipRef doneMaster = MasterOf(conformed, u"Done");
  BE::MasterClipRef outerMaster = BE::MasterClipFactory::CreateMasterClip(
      Unknown(ZNK::MakeObject<BE::SequenceMedia>(BE::SequenceRef(outer)).Get()), u"Outer");
  BE::MasterClipRef loopMaster = BE::MasterClipFactory::CreateMasterClip(
      Unknown(ZNK::MakeObject<BE::SequenceMedia>(BE::SequenceRef(loop)).Get()), u"Loop");

  // A bin inside itself, with everything that needs nothing.
  auto music = BinOf(u"Music", {ItemOf(doneMaster), ItemOf(videoOnly), ItemOf(loopMaster)});
  // The cycle among bins: a walk that did not remember where it had been would never leave Music.
  music->AddItem(BE::ProjectItemRef(music));
  music->AddItem(BE::ProjectItemRef(BinOf(u"Empty", {})));
  // The open clip lies deep here: Nest, Deeper, the master clip of Outer, Outer, Inner and then
  // the clip.
  auto nest = BinOf(u"Nest", {BE::ProjectItemRef(BinOf(u"Deeper", {ItemOf(outerMaster)}))});
  auto clean = ZNK::MakeObject<BE::Project>(u"Clean");
  clean->GetRootBin()->AddItem(BE::ProjectItemRef(music));
  auto project = ZNK::MakeObject<BE::Project>(u"Film");
  // Music comes before Nest, so the project's walk gets a no from a whole bin first and still has
  // to go on.
  project->GetRootBin()->AddItem(BE::ProjectItemRef(music));
  project->GetRootBin()->AddItem(BE::ProjectItemRef(nest));

  // Looks at the first audio track only, and only at its clip items, so the indexes used below
  // count clips.
  auto itemsOf = [](const ZNK::InterfaceRef<BE::Sequence>& inSequence) {
    return BE::TrackGroupRef(inSequence->GetTrackGroup(BE::kMediaType_Audio))
        ->GetTrack(0)
        ->GetTrackItems(BE::kTrackItemKind_Clip);
  };
  auto trackItems = [](std::vector<BE::TrackItemRef> inItems) {
    return ZNK::InterfaceRef<BE::ITrackItemSelection>(
        ZNK::MakeObject<BE::TrackItemSelection>(std::move(inItems)));
  };
  auto projectItems = [](std::vector<BE::ProjectItemRef> inItems) {
    return ZNK::InterfaceRef<BE::IProjectItemSelection>(
        ZNK::MakeObject<BE::ProjectItemSelection>(std::move(inItems)));
  };
  // Has no clip behind it. Put first in a selection, it must be passed over and not be taken for a
  // missing clip.
  const BE::TrackItemRef gap(ZNK::MakeObject<BareTrackItem>(BE::kTrackItemKind_Gap));
  // Master clip and clip are passed separately so that they can disagree, which shows which of
  // them decides.
  auto child = [](BE::MasterClipRef inMaster, BE::ClipRef inClip) {
    return ZNK::InterfaceRef<BE::IChildClip>(
        ZNK::MakeObject<BE::ChildClip>(std::move(inMaster), std::move(inClip)));
  };

  // The question is a function, so it is asked in the loop and a failure is reported with the
  // row's text.
  struct Case {
    const char* mWhat;
    std::function<bool()> mAsk;
    bool mNeeds;
  };
  // A clip of a nested sequence asked about by itself answers no, though Inner holds the open
  // clip. The same kind of clip met in a sequence or a track selection is followed into its
  // sequence and answers yes.
  const Case cases[] = {
      {"unconformed clip",
       [&] { return ConformUtils::NeedsConform(unconformed, false, station, nullptr); }, true},
      {"conformed clip",
       [&] { return ConformUtils::NeedsConform(conformed, false, station, nullptr); }, false},
      {"clip whose conformation failed",
       [&] { return ConformUtils::NeedsConform(failed, false, station, nullptr); }, true},
      {"clip whose audio is not a file",
       [&] { return ConformUtils::NeedsConform(notAFile, false, station, nullptr); }, false},
      {"clip without media",
       [&] { return ConformUtils::NeedsConform(noMedia, false, station, nullptr); }, false},
      {"clip of a nested sequence",
       [&] { return ConformUtils::NeedsConform(ClipOfSequence(inner), false, station, nullptr); },
       false},
      {"master clip",
       [&] { return ConformUtils::NeedsConform(openMaster, false, station, nullptr); }, true},
      {"master clip without audio",
       [&] { return ConformUtils::NeedsConform(videoOnly, false, station, nullptr); }, false},
      {"child clip",
       [&] {
         // The master clip is conformed and the clip is not: the clip decides, so the answer is
         // yes.
         return ConformUtils::NeedsConform(child(doneMaster, unconformed), false, station, nullptr);
       },
       true},
      {"child clip without a clip",
       [&] {
         // The other way round: the master clip is open, but without a clip there is nothing to
         // ask and the answer is no.
         return ConformUtils::NeedsConform(child(openMaster, nullptr), false, station, nullptr);
       },
       false},
      {"sequence",
       [&] { return ConformUtils::NeedsConform(BE::SequenceRef(inner), false, station, nullptr); },
       true},
      {"sequence nesting it",
       [&] { return ConformUtils::NeedsConform(BE::SequenceRef(outer), false, station, nullptr); },
       true},
      {"sequence nesting itself",
       [&] { return ConformUtils::NeedsConform(BE::SequenceRef(loop), false, station, nullptr); },
       false},
      {"selected conformed items",
       [&] {
         // Leaves out item 1, Loop itself, so only the gap and two plain clips are asked.
         return ConformUtils::NeedsConform(trackItems({gap, itemsOf(loop)[0], itemsOf(loop)[2]}),
                                           false, station, nullptr);
       },
       false},
      {"selected nested sequence",
       [&] {
         return ConformUtils::NeedsConform(trackItems({itemsOf(outer)[1]}), false, station,
                                           nullptr);
       },
       true},
      {"selected bin",
       [&] {
         return ConformUtils::NeedsConform(projectItems({BE::ProjectItemRef(music)}), false,
                                           station, nullptr);
       },
       false},
      {"selected master clip of a sequence",
       [&] {
         // The first item needs nothing; the yes has to come from the second, through Outer and
         // Inner.
         return ConformUtils::NeedsConform(projectItems({ItemOf(doneMaster), ItemOf(outerMaster)}),
                                           false, station, nullptr);
       },
       true},
      {"project",
       [&] { return ConformUtils::NeedsConform(BE::ProjectRef(project), false, station, nullptr); },
       true},
      {"project with nothing to conform",
       [&] { return ConformUtils::NeedsConform(BE::ProjectRef(clean), false, station, nullptr); },
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.mAsk(), c.mNeeds) << c.mWhat;
  // Asking conforms nothing and pauses nothing.
  EXPECT_EQ(open->mSteps, 0);
  EXPECT_TRUE(mLog.empty());
}

// One stub is conformed on the spot for each outcome. Success turns the answer to no, failure
// leaves it at yes, and an exception passes through to the caller.
TEST_F(ConformUtilsTest, ConformingNowPausesProcessesAndAlwaysResumes) {
  const ZNK::ImmutableString station(u"Test.Station");
  struct Case {
    StubSource::Outcome mOutcome;
    bool mNeeds;
    bool mThrows;
  };
  // The middle value is the answer expected afterwards; it goes unused in the last case, which
  // throws and so gives no answer.
  for (const Case& c : {Case{StubSource::Outcome::kConform, false, false},
                        Case{StubSource::Outcome::kFail, true, false},
                        Case{StubSource::Outcome::kThrow, false, true}}) {
    SCOPED_TRACE(int(c.mOutcome));
    // The log is compared as a whole below, so each round has to start with an empty one.
    mLog.clear();
    StubRef stub = Stub("take", c.mOutcome);
    BE::ClipRef clip = ClipOfStub(stub);
    if (c.mThrows) {
      EXPECT_THROW(ConformUtils::NeedsConform(clip, true, station, nullptr), std::runtime_error);
    } else {
      EXPECT_EQ(ConformUtils::NeedsConform(clip, true, station, nullptr), c.mNeeds);
    }
    // One pause, one step and one resume, in this order, for all three outcomes. The resume must
    // come even when the step throws, or background work would stay paused.
    EXPECT_EQ(mLog, (Log{"pause", "process take", "resume"}));
    EXPECT_FALSE(ML::GetWorkerThreadsPaused());
    // The station given to NeedsConform has to arrive at the source's step.
    EXPECT_EQ(stub->mStation.Get(), station.Get());
  }

  // Audio that is conformed already needs no pause; nor does a source that failed before,
  // which running again would not mend.
  mLog.clear();
  // The finished stubs keep their answers, no for the conformed one and yes for the failed one,
  // and the empty log below shows that neither was run.
  EXPECT_FALSE(ConformUtils::NeedsConform(ClipOfStub(Finished("done")), true, station, nullptr));
  EXPECT_TRUE(
      ConformUtils::NeedsConform(ClipOfStub(Finished("failed", true)), true, station, nullptr));
  EXPECT_TRUE(mLog.empty());
}

// Two runs over one project. The first is aborted after its first clip and the second finishes the
// rest, so each stub ends up with a single step.
TEST_F(ConformUtilsTest, ConformingAProjectNowConformsEveryClipInTurnUntilAnAbort) {
  StubRef first = Stub("first"), nested = Stub("nested"), last = Stub("last");
  auto sequence = MakeSequence(u"Cut");
  auto inner = MakeSequence(u"Inner");
  // Cut nests Inner and Inner nests Cut, so the nested stub is reached only through a cycle and
  // must still be conformed just once.
  TrackOf(inner, {ClipOfStub(nested), ClipOfSequence(sequence)});
  TrackOf(sequence, {ClipOfSequence(inner)});
  BE::MasterClipRef sequenceMaster = BE::MasterClipFactory::CreateMasterClip(
      Unknown(ZNK::MakeObject<BE::SequenceMedia>(BE::SequenceRef(sequence)).Get()), u"Cut");
  auto project = ZNK::MakeObject<BE::Project>(u"Film");
  // The walk follows the order of adding: First, then in the bin the finished clip, Cut with its
  // nested stub, and Last.
  project->GetRootBin()->AddItem(ItemOf(MasterOf(ClipOfStub(first), u"First")));
  project->GetRootBin()->AddItem(BE::ProjectItemRef(
      BinOf(u"Bin", {ItemOf(MasterOf(ClipOfStub(Finished("done")), u"Done")),
                     ItemOf(sequenceMaster), ItemOf(MasterOf(ClipOfStub(last), u"Last"))})));

  // Fires once the first clip is conformed: the nested one is aborted, the last not reached.
  ZNK::InterfaceRef<MF::IAbort> abort(
      ZNK::MakeObject<Abort>([&] { return first->IsFinished(false); }));
  // Still yes, because the abort left audio that is not conformed.
  EXPECT_TRUE(ConformUtils::NeedsConform(BE::ProjectRef(project), true, {}, abort));
  // The first three entries belong to the first clip. The last two are the nested clip's pause and
  // resume, with no "process" between them because it was aborted before doing any work. The
  // finished clip between them adds nothing.
  EXPECT_EQ(mLog, (Log{"pause", "process first", "resume", "pause", "resume"}));
  EXPECT_FALSE(nested->IsFinished(false));
  EXPECT_EQ(last->mSteps, 0);

  // Without an abort every clip is conformed once, in the walk's order.
  mLog.clear();
  EXPECT_FALSE(ConformUtils::NeedsConform(BE::ProjectRef(project), true, {}, nullptr));
  // The first stub is finished by now and causes no pause. The nested one appears once, although
  // Cut and Inner lead back to each other.
  EXPECT_EQ(mLog, (Log{"pause", "process nested", "resume", "pause", "process last", "resume"}));
  // Counted over both runs: one step each, so the aborted run cost no step and the second repeated
  // none.
  EXPECT_EQ(first->mSteps + nested->mSteps + last->mSteps, 3);
  // Asked without conforming, the project confirms that nothing is left.
  EXPECT_FALSE(ConformUtils::NeedsConform(BE::ProjectRef(project), false, {}, nullptr));
}

// Uses the real conformed source in place of the stub, so the answers depend on files that are
// written or thrown away.
TEST_F(ConformUtilsTest, RealConformedSourcesAnswerFromTheirFiles) {
  ML::MediaCacheDatabase::RegisterClass();
  for (const bool readsFail : {false, true}) {
    SCOPED_TRACE(readsFail ? "reads fail" : "reads succeed");
    // A new folder for each pass, so the count of files at the end covers this pass alone.
    const std::filesystem::path cache = OstravinTest::MakeTempDir("media-cache");
    BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache,
                                                SourceTest::U16(cache));
    // 44100 Hz against the 48000 asked for below, so the audio has to be resampled.
    auto stream = ZNK::MakeObject<SourceTest::FakeStream>(44100, 2, 70000);
    // Fails whatever the position, so no read of the failing pass succeeds.
    if (readsFail) stream->mOnRead = [](int64_t) { return ML::kMLResult_AudioSourceReadFailed; };
    // Another content ID for each pass; with the same one the failing pass could find the finished
    // pair of the first and have nothing to do.
    const ZNK::Guid content(readsFail ? 2u : 1u, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1});
    ZNK::InterfaceRef<AR::IAudioSource> source = ML::ConformedAudioSourceFile::Create(
        ZNK::InterfaceRef<AR::IAudioSource>(stream), {}, ZNK::kFrameRate_Audio48000,
        u"/media/Take.wav", content, content, u"/media/Take.wav", 0,
        ZNK::ImmutableString(u"Test.Station"));
    BE::ClipRef clip = ClipOf(Unknown(MediaOf(Unknown(source.Get())).Get()));
    // Without this the next check would prove little: a source already conformed would answer no
    // as well.
    ASSERT_TRUE(ConformUtils::NeedsConform(clip, false, {}, nullptr));
    EXPECT_EQ(ConformUtils::NeedsConform(clip, true, {}, nullptr), readsFail);
    // Asked again, a failed source is not run again: that would write a peak file for
    // audio that was thrown away.
    EXPECT_EQ(ConformUtils::NeedsConform(clip, true, {}, nullptr), readsFail);
    size_t pairFiles = 0;
    // The comparison adds 1 for each file with either extension; whatever else lies in the folder
    // does not count.
    for (const auto& entry : std::filesystem::directory_iterator(cache))
      pairFiles += entry.path().extension() == ".cfa" || entry.path().extension() == ".pek";
    // One file of each kind after success, and none after a failure, even though the failed source
    // was asked twice.
    EXPECT_EQ(pairFiles, readsFail ? 0u : 2u);
  }
  // This fixture's TearDown leaves the cache folder alone, so the test resets it.
  BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, {});
}

// Two kinds of refusal. Null selections, a null project and a project without a root bin break an
// input contract with a given text; the rows further down throw NullInterfaceException.
TEST_F(ConformUtilsTest, MissingObjectsAndInterfacesAreRefused) {
  OstravinTest::ContractCapture contracts;
  const ZNK::ImmutableString station;
  contracts.ExpectInputContract(
      [&] {
        ConformUtils::NeedsConform(ZNK::InterfaceRef<BE::IProjectItemSelection>(), false, station,
                                   nullptr);
      },
      "inSelection != NULL", "ConformUtils");
  contracts.ExpectInputContract(
      [&] {
        ConformUtils::NeedsConform(ZNK::InterfaceRef<BE::ITrackItemSelection>(), false, station,
                                   nullptr);
      },
      "inSelection != NULL", "ConformUtils");
  contracts.ExpectInputContract(
      [&] { ConformUtils::NeedsConform(BE::ProjectRef(), false, station, nullptr); },
      "inProject != NULL", "ConformUtils");
  // The project itself is there, but it has no root bin, so it is the missing items that are
  // reported and not the project.
  contracts.ExpectInputContract(
      [&] {
        ConformUtils::NeedsConform(BE::ProjectRef(ZNK::MakeObject<RootlessProject>()), false,
                                   station, nullptr);
      },
      "inItems != NULL", "ConformUtils");

  auto sequence = MakeSequence(u"Cut");
  // The sequence gets an empty track and then a bare item of kind 1, which claims to be a clip
  // item but has no clip. Both NeedsConform and WaitForPendingMedia have to refuse it.
  TrackOf(sequence, {})->AddItem(BE::TrackItemRef(ZNK::MakeObject<BareTrackItem>(1)));
  // A selection with one bare project item. The kind decides what happens: kind 7 is skipped
  // without looking further, while the clip and bin kinds make the walk ask for an interface the
  // item does not have.
  auto bareItem = [](int32_t inKind) {
    return ZNK::InterfaceRef<BE::IProjectItemSelection>(
        ZNK::MakeObject<BE::ProjectItemSelection>(std::vector<BE::ProjectItemRef>{
            BE::ProjectItemRef(ZNK::MakeObject<BareProjectItem>(inKind))}));
  };
  // Items of other kinds are skipped.
  EXPECT_FALSE(ConformUtils::NeedsConform(bareItem(7), false, station, nullptr));
  struct Case {
    const char* mWhat;
    std::function<void()> mAsk;
  };
  const Case cases[] = {
      {"null clip", [&] { ConformUtils::NeedsConform(BE::ClipRef(), false, station, nullptr); }},
      {"null master clip",
       [&] { ConformUtils::NeedsConform(BE::MasterClipRef(), false, station, nullptr); }},
      {"null child clip",
       [&] {
         ConformUtils::NeedsConform(ZNK::InterfaceRef<BE::IChildClip>(), false, station, nullptr);
       }},
      {"null sequence",
       [&] { ConformUtils::NeedsConform(BE::SequenceRef(), false, station, nullptr); }},
      {"clip item without its clip",
       [&] { ConformUtils::NeedsConform(BE::SequenceRef(sequence), false, station, nullptr); }},
      {"clip project item without its master clip",
       [&] {
         ConformUtils::NeedsConform(bareItem(BE::kProjectItemKind_Clip), false, station, nullptr);
       }},
      {"bin without its items",
       [&] {
         ConformUtils::NeedsConform(bareItem(BE::kProjectItemKind_Bin), false, station, nullptr);
       }},
      {"waiting on a clip item without its clip",
       [&] { ConformUtils::WaitForPendingMedia(BE::SequenceRef(sequence)); }},
      {"waiting on a null sequence", [&] { ConformUtils::WaitForPendingMedia(BE::SequenceRef()); }},
  };
  for (const Case& c : cases) EXPECT_THROW(c.mAsk(), ZNK::NullInterfaceException) << c.mWhat;
}

// Each pending answer costs one sleep of 50 ms, so the recorded sleeps show how often the media
// was asked and that waiting ends as soon as it is ready.
TEST_F(ConformUtilsTest, WaitingForPendingMediaAsksEvery50ms) {
  struct Case {
    const char* mWhat;
    int mAudioPolls;
    int mNestedVideoPolls;
    std::vector<uint32_t> mSleeps;
  };
  // Three polls mean three pending answers and three sleeps; the fourth answer is ready and adds
  // none. The last row has its pending media only on a video track of the nested sequence, so the
  // wait must cover both.
  const Case cases[] = {
      {"all ready", 0, 0, {}},
      {"audio pending for three polls", 3, 0, {50, 50, 50}},
      {"nested video pending for two polls", 0, 2, {50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mWhat);
    // The fixture empties the list once per test, but here it is compared once per row.
    sSleeps.clear();
    // The media has no audio object, only its info, so nothing but that info can make the wait
    // last. With 0 polls the first answer is already ready.
    auto pendingClip = [](int inPolls) {
      return ClipOf(Unknown(
          MediaOf(nullptr, BE::MediaInfoRef(ZNK::MakeObject<PendingMediaInfo>(inPolls))).Get()));
    };
    auto outer = MakeSequence(u"Outer");
    auto inner = MakeSequence(u"Inner");
    // The second clip's media has no info at all and must be passed over as ready.
    TrackOf(outer, {pendingClip(c.mAudioPolls), ClipOf(Unknown(MediaOf(nullptr).Get()))});
    auto video = outer->AddTrack(BE::kMediaType_Video);
    video->AddClip(ZNK::Time(), ClipOfSequence(inner));
    // This track is not made by TrackOf, so it is added by hand. TearDown has to clear it to break
    // the cycle between Outer and Inner.
    mTracks.push_back(video);
    auto innerVideo = inner->AddTrack(BE::kMediaType_Video);
    innerVideo->AddClip(ZNK::Time(), pendingClip(c.mNestedVideoPolls));
    // Inner nests Outer again; the wait has to come to an end in spite of it.
    innerVideo->AddClip(kSecond, ClipOfSequence(outer));
    mTracks.push_back(innerVideo);
    ConformUtils::WaitForPendingMedia(BE::SequenceRef(outer));
    EXPECT_EQ(sSleeps, c.mSleeps);
  }
}

}  // namespace
