// The importer base over the test importer: refresh with several stream groups, the
// settings exchange and settings changes, the pending state, and the small lookups.

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>

#include "BE/MediaInfoMessages.h"
#include "Importer/ImporterMessages.h"
#include "Importer/ImporterPool.h"
#include "ImporterTestSupport.h"
#include "Pilvart/Config.h"
#include "PluginSupport/CallbackInstanceID.h"
#include "ZNK/HashValue.h"
#include "ZNK/UIThread.h"

namespace {

using OstravinTest::FileUseRecorder;
using OstravinTest::HostAnswers;
using OstravinTest::ImporterTest;
using OstravinTest::MessageCounter;
using Pilvart::UTF16String;

using Importer = ImporterTest;

// At 44100 Hz and 25 fps one video frame lasts 44100 / 25 = 1764 samples. Group 1 is 5 samples
// short of that and group 2 is 20 short, so the pair falls on both sides of the tolerance for
// lengthening. Groups 1 and 2 have no video of their own.
constexpr const char* kThreeGroups =
    "group.0.hasVideo = 1\ngroup.0.hasAudio = 1\ngroup.0.durationMode = 2\n"
    "group.0.timeScale = 25\ngroup.0.sampleSize = 1\ngroup.0.sampleRate = 44100\n"
    "group.1.hasAudio = 1\ngroup.1.sampleRate = 44100\ngroup.1.audioDuration = 1759\n"
    "group.1.instanceString = Second\n"
    "group.2.hasAudio = 1\ngroup.2.sampleRate = 44100\ngroup.2.audioDuration = 1744\n";

// The same importer is refreshed twice over a changed script. That shows which state survives a
// refresh (instance 0) and which is built anew (the further instances and the stream lists).
TEST_F(Importer, RefreshRebuildsEveryStreamGroupWhenTheFileChanged) {
  Script("group.0.hasAudio = 1\ngroup.0.sampleRate = 44100\n");
  auto importer = MakeImporter();
  MessageCounter messages(importer->GetStation());
  importer->RefreshMediaInfo();
  EXPECT_EQ(1, importer->GetInstanceStreamCount());
  EXPECT_EQ(1, importer->GetStreamCount(BE::kMediaType_Audio));

  // The file now has three stream groups: one instance each, the first one kept.
  Script(kThreeGroups);
  // The reference is taken before the second refresh, so comparing it afterwards proves that
  // instance 0 was kept and not replaced by an equal one.
  auto first = importer->GetInstance(0);
  importer->RefreshMediaInfo();
  EXPECT_EQ(3, importer->GetInstanceStreamCount());
  EXPECT_EQ(1, importer->GetStreamCount(BE::kMediaType_Video));
  EXPECT_EQ(3, importer->GetStreamCount(BE::kMediaType_Audio));
  EXPECT_EQ(first, importer->GetInstance(0));
  ASSERT_TRUE(importer->GetInstance(2));
  EXPECT_FALSE(importer->GetInstance(3));
  EXPECT_EQ(u"Second", importer->GetInstanceStringOf(1));
  // The start value -5 is neither a stream index nor the -1 for "no stream", so both outputs must
  // really have been written. Group 1 has the second audio stream, index 1, and no video.
  int32_t audio = -5, video = -5;
  importer->GetInstanceStreams(1, audio, video);
  EXPECT_EQ(1, audio);
  EXPECT_EQ(-1, video);
  // The log runs over both refreshes: one group in the first and three in the second make four
  // calls, so the last entry belongs to group 2.
  const auto groups = Calls("name=GetFileInfo");
  ASSERT_EQ(4u, groups.size());
  EXPECT_EQ("2", Field(groups[3], "group"));
  EXPECT_EQ("2", Field(groups[3], "group"));

  // Video-less groups take the first video stream's rate: 1759 samples end 5 before a
  // 25 fps frame boundary and are lengthened to it; 1744 samples are not.
  auto second =
      ZNK::InterfaceRef<ML::AudioImporterStream>(importer->GetStream(BE::kMediaType_Audio, 1));
  auto third =
      ZNK::InterfaceRef<ML::AudioImporterStream>(importer->GetStream(BE::kMediaType_Audio, 2));
  EXPECT_EQ(ZNK::Time(1764, ZNK::kFrameRate_Audio44100), second->GetDuration());
  EXPECT_EQ(ZNK::Time(1744, ZNK::kFrameRate_Audio44100), third->GetDuration());

  // Messages are delivered while the UI thread is pumped, so counting before this line would miss
  // them. Two successful refreshes give two messages.
  ZNK::UIThread::Pump();
  EXPECT_EQ(2, messages.Count<BE::MediaInfoChangedMessage>());
}

// Group 0 has video and no audio, so the audio stream of group 1 has index 0 here, and its length
// is compared with the 25 fps frames of group 0.
TEST_F(Importer, AnAudioOnlyGroupAfterVideoTakesAnyDurationThePluginGives) {
  // Lengthening to the video frame must not overflow near the end of the 64-bit range.
  const int64_t durations[] = {std::numeric_limits<int64_t>::max(),
                               std::numeric_limits<int64_t>::max() - 9};
  for (int64_t duration : durations) {
    SCOPED_TRACE(duration);
    // Clears the script and the log of the previous round. Without it, keys of the last duration
    // would still be in force.
    mPlugin.Reset();
    Script(
        "group.0.hasVideo = 1\ngroup.0.durationMode = 2\ngroup.0.timeScale = 25\n"
        "group.0.sampleSize = 1\ngroup.1.hasAudio = 1\ngroup.1.sampleRate = 44100\n"
        "group.1.audioDuration = " +
        std::to_string(duration) + "\n");
    auto importer = MakeImporter();
    importer->RefreshMediaInfo();
    ASSERT_EQ(2, importer->GetInstanceStreamCount());
    auto audio =
        ZNK::InterfaceRef<ML::AudioImporterStream>(importer->GetStream(BE::kMediaType_Audio, 0));
    ASSERT_TRUE(audio);
    // The exact length is left open: it may stay as the plug-in gave it or grow, but a wrapped sum
    // would come out smaller and fail.
    EXPECT_GE(audio->GetDuration(), ZNK::Time(duration, ZNK::kFrameRate_Audio44100));
  }
}

TEST_F(Importer, AFailedRefreshClosesTheInstancesAndLeavesNoUnquietPeriod) {
  // Set up before the importer, so that no begin goes unseen. An end without its recorded begin
  // would pull the balance below zero.
  FileUseRecorder uses;
  Script(kThreeGroups);
  auto importer = MakeImporter();
  MessageCounter messages(importer->GetStation());
  // Scripts add up: this line changes one key and leaves the three groups as they were, so group 0
  // succeeds and group 1 answers 2.
  Script("group.1.answer = 2\n");
  importer->RefreshMediaInfo();

  // The first group stays set up, the second failed; every instance was closed.
  EXPECT_EQ(1, importer->GetInstanceStreamCount());
  // Two closes belong to the instances of groups 0 and 1. Group 2 was not reached, so it has
  // nothing to close.
  EXPECT_EQ(2u, Calls("name=CloseFile").size());
  EXPECT_EQ(0, uses.Balance(MediaPath("clip.mov")));
  EXPECT_EQ("0", mPlugin.Query("instances"));
  // Pumped first, so that a count of zero means nothing was posted, not that a message is still
  // waiting.
  ZNK::UIThread::Pump();
  EXPECT_EQ(0, messages.Count<BE::MediaInfoChangedMessage>());
}

TEST_F(Importer, InsideTheImporterProcessARefreshWaitsForPostRefreshMedia) {
  // The client name decides how refreshes behave, so it is set before the importer is created.
  Pilvart::config::SetClientName(u"Lumbrix ImporterProcess");
  Script("group.0.hasAudio = 1\n");
  auto importer = MakeImporter();
  EXPECT_FALSE(importer->IsRefreshEnabled());
  importer->RefreshMediaInfo();
  // No call reached the plug-in: the request is just remembered. It is PostRefreshMedia, together
  // with the pumped UI thread, that carries it out below.
  EXPECT_TRUE(Calls("name=GetFileInfo").empty());

  MessageCounter messages(importer->GetStation());
  importer->PostRefreshMedia();
  ZNK::UIThread::Pump();
  EXPECT_EQ(1, messages.Count<ML::RefreshMediaMessage>());
  EXPECT_EQ(1u, Calls("name=GetFileInfo").size());
  EXPECT_EQ(1, importer->GetInstanceStreamCount());

  // Nothing waits any more: a second post refreshes nothing.
  importer->PostRefreshMedia();
  ZNK::UIThread::Pump();
  // The counter adds up over the whole test, so a total still at 1 means the second post sent no
  // message.
  EXPECT_EQ(1, messages.Count<ML::RefreshMediaMessage>());
}

// The importer must stop by its own limit, since a plug-in that reports a further group each time
// would otherwise keep it opening instances without end.
TEST_F(Importer, APluginThatNeverStopsReportingGroupsIsCut) {
  Script("group.0.hasAudio = 1\ngroup.0.answer = 18\n");
  auto importer = MakeImporter();
  // Every group is group 0's twin; each further group gets 2 (unscripted) -- so script them
  // all to answer 18 through the same key range.
  for (int group = 1; group < ML::Importer::kMaxStreamGroups + 5; ++group)
    Script("group." + std::to_string(group) + ".hasAudio = 1\ngroup." + std::to_string(group) +
           ".answer = 18\n");
  // Five more groups are scripted than the limit allows, so the count below comes from the limit
  // and not from running out of scripted groups.
  importer->RefreshMediaInfo();
  EXPECT_EQ(ML::Importer::kMaxStreamGroups, importer->GetInstanceStreamCount());
  // Cutting the list is no reason to leave files open: the stream groups stay listed while the
  // plug-in has no live instance left.
  EXPECT_EQ("0", mPlugin.Query("instances"));
}

// One row of the settings exchange: the plug-in's script, the settings before and after, the
// result, and the number of ResolvePath calls. An empty mBefore stands for the first time, which
// takes a size query and then a fill, while existing settings go straight to the fill.
struct SettingsCase {
  const char* mName;
  std::string mScript;
  MF::BinaryData mBefore;
  ZNK::Result mResult;
  MF::BinaryData mAfter;
  size_t mCalls;
};

TEST_F(Importer, EditSettingsExchangesTheSettingsBlock) {
  const MF::BinaryData old("old", 3);
  // On a cancel the settings stay as they were, empty or "old", but on a failure existing settings
  // are emptied. The block also limits what is taken: with size 4 and a reported 99 bytes written,
  // 4 bytes are kept, while a report of 2 bytes shrinks "old" to "NE".
  const SettingsCase cases[] = {
      {"size query, then fill",
       "settings.size = 8\nsettings.bytes = ABCDEFGH\n",
       {},
       0,
       MF::BinaryData("ABCDEFGH", 8),
       2},
      {"cancelled without settings",
       "settings.size = 8\nsettings.fillAnswer = 300\n",
       {},
       ML::kMLResult_Cancelled,
       {},
       2},
      {"failed size query", "settings.queryAnswer = 4\n", {}, ML::kMLResult_OutOfMemory, {}, 1},
      {"a size past the block",
       "settings.size = 4\nsettings.bytes = ABCD\nsettings.written = 99\n",
       {},
       0,
       MF::BinaryData("ABCD", 4),
       2},
      {"a shrunk size", "settings.bytes = NE\nsettings.written = 2\n", old, 0,
       MF::BinaryData("NE", 2), 1},
      {"cancelled with settings", "settings.fillAnswer = 300\n", old, ML::kMLResult_Cancelled, old,
       1},
      {"failed with settings", "settings.fillAnswer = 4\n", old, ML::kMLResult_OutOfMemory, {}, 1},
      // Sizes past the cap are refused before anything is allocated.
      {"a size past the cap",
       "settings.size = " + std::to_string(ML::Importer::kMaxSettingsBytes + 1) + "\n",
       {},
       ML::kMLResult_OutOfMemory,
       {},
       1},
      {"the largest size", "settings.size = 2147483647\n", {}, ML::kMLResult_OutOfMemory, {}, 1},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.mName);
    mPlugin.Reset();
    Script(c.mScript);
    auto importer = MakeImporter();
    // EditSettings changes the settings in place, so it works on a copy and the row keeps its
    // input for the checks below.
    MF::BinaryData privateData = c.mBefore;
    BE::DependencyMap dependencies;
    UTF16String text;
    EXPECT_EQ(c.mResult,
              importer->EditSettings(privateData, dependencies, 0, 0, ZNK::kTime_Zero, text));
    EXPECT_EQ(c.mAfter, privateData);
    const auto calls = Calls("name=ResolvePath");
    // This check is fatal because the lines below index into the list and would read past its end
    // if a call were missing.
    ASSERT_EQ(c.mCalls, calls.size());
    EXPECT_EQ(c.mBefore.IsEmpty() ? "1" : "0", Field(calls[0], "firstTime"));
    // The two-step exchange can be told by its buffers: the size query passes none, and the second
    // call passes the block allocated from the answer. A failed or refused size query stops after
    // one call.
    if (c.mCalls == 2) {
      EXPECT_EQ("null", Field(calls[0], "buffer"));
      EXPECT_EQ("set", Field(calls[1], "buffer"));
    }
    // The plug-in gets a nonzero session id even when no timeline is given.
    EXPECT_NE("0", Field(calls[0], "sessionID"));
    EXPECT_EQ("0", Field(calls.back(), "timeScale"));  // no timeline, no time
  }
}

// The test importer is created at the PAL rate, so 10 frames arrive as value 10 with scale 25 and
// sample size 1, which is 0.4 seconds. The timeline id 77 is passed on unchanged.
TEST_F(Importer, EditSettingsGivesTheTimelineTimeInTheVideoTimeBase) {
  Script("settings.bytes = x\n");
  auto importer = MakeImporter();
  // Settings that are not empty skip the size query, which is why exactly one call is expected.
  MF::BinaryData privateData("a", 1);
  BE::DependencyMap dependencies;
  UTF16String text;
  ASSERT_EQ(0, importer->EditSettings(privateData, dependencies, 0, 77,
                                      ZNK::Time(10, ZNK::kFrameRate_VideoPAL), text));
  const auto calls = Calls("name=ResolvePath");
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("77", Field(calls[0], "timelineID"));
  EXPECT_EQ("10", Field(calls[0], "timeValue"));
  EXPECT_EQ("25", Field(calls[0], "timeScale"));
  EXPECT_EQ("1", Field(calls[0], "sampleSize"));
  // A group without an instance is refused without a call.
  EXPECT_EQ(ML::kMLResult_Failed,
            importer->EditSettings(privateData, dependencies, 4, 0, ZNK::kTime_Zero, text));
}

// Fixture for settings changes on an importer that others can find in the pool. The tests follow
// one rule: a declined change leaves the importer pooled, while a change that goes ahead takes it
// out, whether the reopening then succeeds or fails.
class ImporterSettings : public ImporterTest {
 protected:
  // An importer of two groups, pooled under its path.
  OstravinTest::TestFileImporterRef MakePooled() {
    Script(kThreeGroups);
    auto importer = MakeImporter();
    importer->RefreshMediaInfo();
    EXPECT_EQ(3, importer->GetInstanceStreamCount());
    mPool->AddImporter(BE::MediaInfoRef(importer), {}, {}, {}, false);
    EXPECT_TRUE(IsPooled());
    // Drops the calls made while setting up, so the tests count those of the change alone. It
    // drops the script as well, so a test whose rebuild needs the three groups has to script them
    // again.
    mPlugin.Reset();
    return importer;
  }
  // The returned reference is all that counts. The data, preferences and flag are passed in empty
  // and not looked at afterwards.
  bool IsPooled() {
    MF::BinaryData data;
    ML::ImporterPool::Preferences preferences;
    bool flag = false;
    return bool(mPool->FindImporter(MediaPath("clip.mov"), data, preferences, flag));
  }
  ZNK::Result Change(const OstravinTest::TestFileImporterRef& inImporter,
                     MF::BinaryData& ioPrivateData) {
    BE::DependencyMap dependencies;
    UTF16String text;
    return inImporter->ChangeSettings(ioPrivateData, dependencies, 0, nullptr, ZNK::kTime_Zero, 2,
                                      text);
  }

  // Held: the pool lives while references to it do.
  ZNK::InterfaceRef<ML::ImporterPool> mPool = ML::GetImporterPool();
};

TEST_F(ImporterSettings, ADeclinedChangeChangesNothing) {
  auto importer = MakePooled();
  // The plug-in reports 3 bytes written and then declines with 17. The result must decide before
  // the bytes are taken over, or the caller's settings would change.
  Script("settings.fillAnswer = 17\nsettings.written = 3\n");
  MF::BinaryData privateData("old", 3);
  EXPECT_EQ(ML::kMLResult_ImporterDeclined, Change(importer, privateData));
  EXPECT_EQ(MF::BinaryData("old", 3), privateData);
  // No close means the decision falls before the reopening starts, so the open streams stay
  // usable.
  EXPECT_TRUE(Calls("name=CloseFile").empty());
  EXPECT_EQ(3, importer->GetInstanceStreamCount());
  EXPECT_TRUE(IsPooled());
}

TEST_F(ImporterSettings, AChangeReopensAndRebuildsWithTheNewSettings) {
  auto importer = MakePooled();
  Script(std::string(kThreeGroups) + "settings.bytes = NEW\n");
  // Holding this reference keeps the old instance alive after the importer lets go of it, so it
  // can still be asked whether it is valid.
  auto oldSecond = importer->GetInstance(1);
  MF::BinaryData privateData("old", 3);
  EXPECT_EQ(ML::kMLResult_Success, Change(importer, privateData));
  EXPECT_EQ(MF::BinaryData("NEW", 3), privateData);
  // Change passes a null timeline, yet the plug-in is still given a timeline id other than 0.
  const auto timeline = Calls("name=ResolvePath");
  ASSERT_EQ(1u, timeline.size());
  EXPECT_NE("0", Field(timeline[0], "timelineID"));
  // Three instances were open, one for each group, and all of them must be closed before the
  // rebuild so that none goes on with the old settings.
  EXPECT_EQ(3u, Calls("name=CloseFile").size());
  EXPECT_FALSE(oldSecond->GetIsValid());  // the old further instances
  EXPECT_EQ(3, importer->GetInstanceStreamCount());
  // All groups must be read with the new settings; a stale copy would show up here as "old" or as
  // an empty field.
  for (const std::string& line : Calls("name=GetFileInfo"))
    EXPECT_EQ("NEW", Field(line, "settingsIn"));
  EXPECT_TRUE(importer->GetInstance(1)->GetIsValid());  // new ones
  EXPECT_EQ(0, importer->GetProcessSideID());           // as the local module's open leaves it
  // The pool entry was made with the earlier settings, so even a successful change removes it.
  EXPECT_FALSE(IsPooled());
}

TEST_F(ImporterSettings, AFailedReopenTakesTheImporterOutOfThePool) {
  auto importer = MakePooled();
  // The settings exchange itself succeeds with "NEW", and the scripted 4 then makes the reopening
  // fail. That error is what the caller gets back.
  Script("settings.bytes = NEW\nanswer.39 = 4\n");
  MF::BinaryData privateData("old", 3);
  EXPECT_EQ(ML::kMLResult_OutOfMemory, Change(importer, privateData));
  EXPECT_FALSE(IsPooled());
}

TEST_F(ImporterSettings, AFailedRebuildTakesTheImporterOutOfThePool) {
  auto importer = MakePooled();
  // Here the file opens again and group 0 can be set up, but group 1 answers 2. The change fails
  // half way, and the instances already opened must be closed too.
  Script(std::string(kThreeGroups) + "settings.bytes = NEW\ngroup.1.answer = 2\n");
  MF::BinaryData privateData("old", 3);
  EXPECT_EQ(ML::kMLResult_UnsupportedFileType, Change(importer, privateData));
  EXPECT_FALSE(IsPooled());
  EXPECT_EQ("0", mPlugin.Query("instances"));
}

// The calls true, true, false give one message: the repeated true and the return to false post
// nothing.
TEST_F(Importer, SetIsPendingPostsOnceWhenItBecomesTrue) {
  auto importer = MakeImporter();
  MessageCounter messages(importer->GetStation());
  importer->SetIsPending(true);
  importer->SetIsPending(true);
  EXPECT_TRUE(importer->GetIsPending());
  importer->SetIsPending(false);
  EXPECT_FALSE(importer->GetIsPending());
  ZNK::UIThread::Pump();
  EXPECT_EQ(1, messages.Count<BE::MediaInfoChangedMessage>());
}

TEST_F(Importer, AnswersItsInterfacesAndTheImplementationID) {
  auto importer = MakeImporter();
  ZNKUnknown* root = importer->GetUnknown();
  for (const ZNK::Guid& iid : {BE::IMediaInfo::kIID, ZNK::IWeakReferenceCapable::kIID,
                               ML::IImporterPrivate::kIID, ZNKUnknown::kIID}) {
    void* out = nullptr;
    ASSERT_EQ(0, root->QueryInterface(iid, &out));
    // A successful query adds a reference, so each one is given back here. Otherwise the importer
    // would outlive the test.
    static_cast<ZNKUnknown*>(out)->Release();
  }
  void* out = nullptr;
  // This id yields the implementation object itself, not an interface. The pointer must be the
  // ML::Importer part of the object, whose address can differ from that of the other bases.
  ASSERT_EQ(0, root->QueryInterface(ML::GetImporterImplementationID(), &out));
  EXPECT_EQ(static_cast<ML::Importer*>(importer.Get()), out);
  // Balances the reference added by the query for the implementation id.
  importer->Release();
  // The variable still holds the pointer from the query above, so the null check below proves that
  // a refused query clears its output.
  EXPECT_EQ(ML::kMLResult_InterfaceNotFound, root->QueryInterface(ML::IMediaModule::kIID, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(importer->GetInstance(0)->GetPrivateData(), importer->GetInstanceData());
  EXPECT_EQ(OstravinTest::kTestFileType, importer->GetFileType());
}

TEST_F(Importer, SetupCapabilitiesAndTimeInfoComeFromThePlugin) {
  Script(
      "info.hasSetup = 1\ninfo.setupOnDblClick = 1\ntime.day = 31\ntime.month = 12\n"
      "time.year = 2026\ntime.hours = 1\ntime.minutes = 2\ntime.seconds = 3\n");
  auto importer = MakeImporter();
  EXPECT_TRUE(importer->HasSetup());
  EXPECT_TRUE(importer->SetupOnDoubleClick());
  EXPECT_FALSE(importer->CanValidatePrefs());
  ML::MediaDate date;
  ZNK::Time time;
  ASSERT_EQ(0, importer->GetTimeInfo(0, date, time, {}));
  EXPECT_EQ(ML::MediaDate(31, 12, 2026), date);
  // 1 hour, 2 minutes and 3 seconds are 3600 + 120 + 3 = 3723 seconds.
  EXPECT_EQ(ZNK::Time::FromSeconds(3723), time);
  // No refresh has run, so instance 0 is the one instance there is, and asking for index 1 fails.
  EXPECT_EQ(ML::kMLResult_Failed, importer->GetTimeInfo(1, date, time, {}));
}

// One and two channels have names of their own; the other counts, zero included, are written as a
// number with the plural.
TEST(ImporterChannels, ChannelTypeTexts) {
  EXPECT_EQ(u"0 channels", ML::GetAudioChannelTypeString(0));
  EXPECT_EQ(u"Mono", ML::GetAudioChannelTypeString(1));
  EXPECT_EQ(u"Stereo", ML::GetAudioChannelTypeString(2));
  EXPECT_EQ(u"6 channels", ML::GetAudioChannelTypeString(6));
}

TEST(ImporterMediaState, TheIdFollowsTheModificationTime) {
  const auto dir = OstravinTest::MakeTempDir("state");
  const auto file = dir / "clip.mov";
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // time is read.
  std::ofstream(file) << "x";
  const UTF16String path = Pilvart::UTF8to16(file.string());
  const ZNK::Guid before = ML::Importer::ComputeMediaStateID(path);
  EXPECT_EQ(before, ML::Importer::ComputeMediaStateID(path));
  // The time is moved by hand instead of waiting, so the result does not depend on how finely the
  // file system stores times.
  std::filesystem::last_write_time(
      file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
  EXPECT_NE(before, ML::Importer::ComputeMediaStateID(path));
  // A missing file hashes the time 0.
  ZNK::HashValue expected;
  // The length 31 covers the text without its terminating null. The text goes in first and the 8
  // bytes of the time second, and the order matters for the hash. The path is not part of it, so
  // all missing files share one id.
  expected.Add("This is a hash for Media State.", 31);
  const int64_t zero = 0;
  expected.Add(&zero, 8);
  EXPECT_EQ(expected.ToGuid(), ML::Importer::ComputeMediaStateID(path + u"-missing"));
}

TEST_F(Importer, FilelessModulesGetThePathBackFromTheirSettings) {
  Script("info.noFile = 1\nsettings.fillAnswer = 17\n");
  auto importer = MakeImporter();
  // "title" is a marker: whether it is still there after a call shows if the instance string was
  // replaced.
  importer->GetInstance(0)->SetInstanceString(u"title");
  MF::BinaryData privateData("a", 1);
  BE::DependencyMap dependencies;
  UTF16String text;
  EXPECT_EQ(ML::kMLResult_ImporterDeclined,
            importer->EditSettings(privateData, dependencies, 0, 0, ZNK::kTime_Zero, text));
  EXPECT_EQ(MediaPath("clip.mov"), text);

  // Any other answer: the instance string becomes the path when the module cannot create.
  mPlugin.Reset();
  Script("info.noFile = 1\nsettings.bytes = b\n");
  // The first call left the path in this string. It is emptied so that the check below can tell
  // that the second call wrote nothing.
  text.clear();
  EXPECT_EQ(0, importer->EditSettings(privateData, dependencies, 0, 0, ZNK::kTime_Zero, text));
  EXPECT_EQ(u"", text);
  EXPECT_EQ(MediaPath("clip.mov"), importer->GetInstanceStringOf(0));
}

// The plug-in can write to the first-time flag during the call. The importer must go by whether
// settings existed before, or a plug-in could change how its own cancel is handled.
TEST_F(Importer, ACancelIsJudgedByTheHostsOwnFirstTimeFlag) {
  struct {
    const char* mName;
    std::string mScript;
    MF::BinaryData mBefore;
    UTF16String mInstanceString;  // set only when the exchange went on after the cancel
  } const cases[] = {
      // The plug-in clears the flag: still the first time, so nothing further happens.
      {"first time", "settings.size = 4\nsettings.firstTime = 0\n", {}, u"title"},
      // The plug-in sets it: settings existed, so the exchange goes on.
      {"with settings", "settings.firstTime = 1\n", MF::BinaryData("old", 3),
       MediaPath("clip.mov")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    mPlugin.Reset();
    Script("info.noFile = 1\nsettings.fillAnswer = 300\n" + c.mScript);
    auto importer = MakeImporter();
    importer->GetInstance(0)->SetInstanceString(u"title");
    MF::BinaryData privateData = c.mBefore;
    BE::DependencyMap dependencies;
    UTF16String text;
    EXPECT_EQ(ML::kMLResult_Cancelled,
              importer->EditSettings(privateData, dependencies, 0, 0, ZNK::kTime_Zero, text));
    EXPECT_EQ(c.mBefore, privateData);
    // The result is a cancel in both rows, so the instance string is what tells them apart:
    // "title" when the exchange stopped, the path when it went on.
    EXPECT_EQ(c.mInstanceString, importer->GetInstanceStringOf(0));
  }
}

TEST_F(Importer, TheDependencySessionOfACallEndsWithTheCall) {
  Script("group.0.hasAudio = 1\n");
  auto importer = MakeImporter();
  bool more = false, multiple = false;
  MF::BinaryData privateData;
  // Calls the set-up of one group directly, without a refresh, so the log holds a single
  // GetFileInfo call and its session id is unambiguous.
  ASSERT_EQ(ML::kMLResult_Success, importer->SetUpGroup(0, more, multiple, privateData));
  const auto calls = Calls("name=GetFileInfo");
  ASSERT_EQ(1u, calls.size());
  const int32_t session = std::stoi(Field(calls[0], "sessionID"));
  EXPECT_NE(importer->GetCallbackInstanceID(), session);
  // The id was valid during the call and must no longer resolve now, so a plug-in that keeps it
  // cannot reach a session that has ended.
  EXPECT_FALSE(ML::GetRefFromCallbackInstanceID(session));
  // The importer's own id lives as long as the importer.
  EXPECT_TRUE(ML::GetRefFromCallbackInstanceID(importer->GetCallbackInstanceID()));
}

}  // namespace
