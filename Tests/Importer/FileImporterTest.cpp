// The file importer over the test importer: which files a module takes, one instance per
// stream group, refresh after the file changed, deletion, the source decision, and the
// host answers decoded from the plug-in's blobs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "BE/MediaInfoMessages.h"
#include "Importer/FileImporter.h"
#include "Importer/FileImporterBlobs.h"
#include "Importer/ImportedMedia.h"
#include "Importer/ImporterCreation.h"
#include "Importer/Ostravin.h"
#include "Importer/UnquietPeriodGuard.h"
#include "ImporterTestSupport.h"
#include "Metadata/FileIdentities.h"
#include "Metadata/TXMPMeta.h"
#include "Metadata/XMPStartup.h"
#include "Pilvart/Contract.h"
#include "Source/AudioSourcePool.h"
#include "Source/ConformedAudioSourceFile.h"
#include "Source/ImportedAudioSource.h"
#include "Source/NullAudioSource.h"
#include "ZNK/File.h"
#include "ZNK/UIThread.h"

namespace {

namespace fs = std::filesystem;
using ML::FileImporter;
using OstravinTest::InstanceTest;
using OstravinTest::MessageCounter;
using Pilvart::UTF16String;

constexpr int32_t kTypeABCD = 0x44434241;  // 'ABCD' as the test importer stores it
// Two extensions in one format, so that the second entry of the list is tested too.
constexpr const char* kFormats = "format = ABCD\nformat.extensions = abc,de\n";
// 48000 frames at 48000 Hz: one second of stereo sound.
constexpr const char* kOneAudioGroup =
    "group.0.hasAudio = 1\ngroup.0.sampleRate = 48000\ngroup.0.channels = 2\n"
    "group.0.audioDuration = 48000\n";

// The file's XMP as the metadata reader gives it: a document ID, or nothing.
std::string sDocumentID;

// Gives a packet whose one property is the document ID, or fails when there is none. In this
// reader a file is never writable, and its IDs count as unreliable exactly when the ID is missing.
// Changing sDocumentID is how a test changes the content of a file.
int32_t ReadScriptedMetadata(const UTF16String&, bool, MF::BinaryData& outPacket, bool* outWritable,
                             bool* outIDsUnreliable) {
  if (outWritable) *outWritable = false;
  if (outIDsUnreliable) *outIDsUnreliable = sDocumentID.empty();
  if (sDocumentID.empty()) return ML::kMLResult_Failed;
  SXMPMeta meta;
  meta.SetProperty(XMPSchema::MediaManagement(), "DocumentID", sDocumentID);
  std::string packet;
  meta.SerializeToBuffer(&packet);
  outPacket = MF::BinaryData(packet.data(), packet.size());
  return 0;
}

// Besides the toolkit and the reader, each test may install a file type provider. All of these are
// shared by the whole process, so TearDown resets them even when a test stops early.
class FileImporterTest : public InstanceTest {
 protected:
  void SetUp() override {
    InstanceTest::SetUp();
    sDocumentID.clear();
    ML::Ostravin::SetReadMetadataFromPathFunction(ReadScriptedMetadata);
    ML::Ostravin::InitializeXMPToolkit(u"FileImporterTest", u"1");
  }
  void TearDown() override {
    ML::Ostravin::TerminateXMPToolkit();
    ML::Ostravin::SetReadMetadataFromPathFunction(nullptr);
    ZNK::File::SetOSFileTypeProviderForTesting(nullptr);
    InstanceTest::TearDown();
  }

  // A module described by the test importer with these capabilities and formats.
  ZNK::InterfaceRef<ML::IMediaModule> Module(const std::string& inInfo = "") {
    // The formats come first and the caller's lines after them. WriteCache has to succeed before
    // the module is used, as it is the step in which the module is described from the script.
    Script(std::string(kFormats) + inInfo);
    auto module = OstravinTest::MakeModule("TestImporter");
    ZNK::RegistryKey key = FreshKey();
    bool answer = false;
    EXPECT_EQ(0, module->WriteCache(key, &answer));
    return ZNK::InterfaceRef<ML::IMediaModule>(module);
  }

  // A file of a few bytes in the media folder.
  UTF16String File(const std::string& inName, const std::string& inBytes = "media") {
    // The stream is a temporary that is closed at the end of this statement, so the bytes are on
    // file before the path is returned. An existing file of that name is overwritten.
    std::ofstream(mMediaDir / inName, std::ios::binary) << inBytes;
    return MediaPath(inName);
  }

  // Creates the importer without opening a file. Each test calls Open itself, so that it can check
  // the result or prepare the file first.
  ML::FileImporterRef Make(const ZNK::InterfaceRef<ML::IMediaModule>& inModule,
                           bool inNumberedStills = false) {
    return FileImporter::Create(inModule, kTypeABCD, ZNK::kFrameRate_VideoPAL,
                                ZNK::kFrameRate_Audio48000, {0, 0, 720, 576},
                                MF::kPixelAspectRatio_Square, inNumberedStills);
  }

  // The outputs of Initialize are not looked at; its result is what the tests compare.
  ZNK::Result Open(const ML::FileImporterRef& inImporter, const UTF16String& inPath) {
    bool flag = false;
    MF::BinaryData privateData;
    BE::DependencyMap preferences;
    return inImporter->Initialize(inPath, flag, privateData, preferences, false);
  }

  // Moves the file's modification time on by inSeconds.
  void Touch(const UTF16String& inPath, int inSeconds = 10) {
    const fs::path path = Pilvart::UTF16to8(inPath);
    // The new time is counted from the file's present one, so the change is seen without waiting,
    // however coarse the file system's times are.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(inSeconds));
  }
};

TEST_F(FileImporterTest, AModuleTakesTheFilesItsFormatsName) {
  // Gives typed.bin the type of the scripted format and every other file 0. That case can
  // therefore succeed by its type alone, as its extension is not in the list.
  ZNK::File::SetOSFileTypeProviderForTesting(
      [](const UTF16String& inPath) { return inPath.ends_with(u"typed.bin") ? kTypeABCD : 0; });
  struct Case {
    const char* mName;
    ZNK::Result mResult;
  } cases[] = {
      {"clip.abc", ML::kMLResult_Success},
      {"clip.ABC", ML::kMLResult_Success},   // case is ignored
      {"clip.De", ML::kMLResult_Success},    // the second extension of the filter
      {"typed.bin", ML::kMLResult_Success},  // no extension, but the file type of a format
      {"clip.xyz", ML::kMLResult_UnsupportedFileType},
      {"noextension", ML::kMLResult_UnsupportedFileType},
  };
  auto module = Module(kOneAudioGroup);
  for (const Case& test : cases) {
    auto importer = Make(module);
    EXPECT_EQ(test.mResult, Open(importer, File(test.mName))) << test.mName;
  }
  // A folder named like a media file is refused before the plug-in sees it.
  fs::create_directory(mMediaDir / "folder.abc");
  // The number of openings so far, compared again after the refusal. It is unchanged when the
  // folder was turned down without a call to the plug-in.
  const size_t opens = Calls("name=OpenFile").size();
  EXPECT_EQ(ML::kMLResult_UnsupportedFileType, Open(Make(module), MediaPath("folder.abc")));
  EXPECT_EQ(opens, Calls("name=OpenFile").size());
}

// Restores the importer creators a test replaced.
class ScopedCreationHooks {
 public:
  // Keeps the hooks in force at construction, so it has to be constructed before a test installs
  // its own. The destructor puts them back even when an ASSERT leaves the test early.
  ScopedCreationHooks() : mPrevious(ML::GetImporterCreationHooks()) {}
  ~ScopedCreationHooks() { ML::SetImporterCreationHooks(mPrevious); }

 private:
  ML::ImporterCreationHooks mPrevious;
};

TEST_F(FileImporterTest, ModulesThatReadFilesMakeFileImporters) {
  ScopedCreationHooks restore;
  ML::InstallFileImporterCreation();
  auto module = Module(kOneAudioGroup);
  // Goes through the module rather than through FileImporter::Create, so success shows that the
  // installed hooks make the importer. It is used for a file the module takes and for one it does
  // not.
  auto create = [&](const UTF16String& inPath, BE::MediaInfoRef& outInfo) {
    MF::BinaryData privateData;
    ML::ImporterPreferences preferences;
    bool flag = false;
    return module->CreateMediaInfo(outInfo, inPath, kTypeABCD, privateData, preferences,
                                   ZNK::kFrameRate_VideoPAL, ZNK::kFrameRate_Audio48000,
                                   {0, 0, 720, 576}, MF::kPixelAspectRatio_Square, false, flag,
                                   false, true);
  };
  const UTF16String path = File("made.abc");
  BE::MediaInfoRef info;
  ASSERT_EQ(ML::kMLResult_Success, create(path, info));
  // The media info is checked through its description: the path, the title of the plug-in, and the
  // one audio group of the script with 2 channels and 48000 frames, without video.
  ML::ImportedMediaDescription media;
  ASSERT_TRUE(ML::DescribeImportedMedia(info, media));
  EXPECT_EQ(path, media.mPath);
  EXPECT_EQ(u"Test Importer", media.mImporterTitle);
  ASSERT_EQ(1u, media.mGroups.size());
  ASSERT_TRUE(media.mGroups[0].mAudio);
  EXPECT_EQ(2, media.mGroups[0].mAudio->mChannelCount);
  EXPECT_EQ(48000, media.mGroups[0].mAudio->mDurationFrames);
  EXPECT_FALSE(media.mGroups[0].mVideo);

  // A refused file must leave the reference empty, not holding an importer that could not be
  // opened.
  BE::MediaInfoRef none;
  EXPECT_EQ(ML::kMLResult_UnsupportedFileType, create(File("made.xyz"), none));
  EXPECT_FALSE(none);
}

TEST_F(FileImporterTest, EveryStreamGroupGetsAnInstanceAndAFailureClosesThemAll) {
  // Two groups that differ in rate and channels. Each gets its own instance and its own audio
  // stream, hence the two counts of 2 below.
  auto module = Module(
      "group.0.hasAudio = 1\ngroup.0.sampleRate = 48000\ngroup.0.channels = 2\n"
      "group.1.hasAudio = 1\ngroup.1.sampleRate = 44100\ngroup.1.channels = 1\n");
  auto importer = Make(module);
  const UTF16String path = File("two.abc");
  ASSERT_EQ(ML::kMLResult_Success, Open(importer, path));
  EXPECT_EQ(2, importer->GetInstanceStreamCount());
  EXPECT_EQ(2, importer->GetStreamCount(BE::kMediaType_Audio));
  EXPECT_EQ(u"two.abc", importer->GetInstanceStringOf(1));
  EXPECT_EQ(path, importer->GetFilePath());
  // The reader gives no ID in this test, so the importer has to supply a document ID of its own.
  EXPECT_FALSE(importer->GetDocumentID().IsNull());

  mPlugin.Reset();
  // Now the second group answers with a failure after the first has been opened, so the importer
  // has something to take back.
  Script(std::string(kFormats) +
         "group.0.hasAudio = 1\ngroup.0.sampleRate = 48000\n"
         "group.1.hasAudio = 1\ngroup.1.answer = 2\n");
  auto failing = Make(module);
  EXPECT_EQ(ML::kMLResult_UnsupportedFileType, Open(failing, path));
  // One close for the first group and one for the group that failed. The importer opened earlier
  // is still alive and closes nothing.
  EXPECT_EQ(2u, Calls("name=CloseFile").size());
  EXPECT_EQ("2", mPlugin.Query("instances"));  // only the first importer's two remain
}

TEST_F(FileImporterTest, APluginThatNeverStopsReportingGroupsFailsAndLeavesNothingOpen) {
  // Scripts two groups more than the importer's limit, each with answer 18, so that the plug-in
  // alone would not end the list in time. The importer has to stop by itself and report an error.
  std::string script = kFormats;
  for (int group = 0; group < ML::Importer::kMaxStreamGroups + 2; ++group)
    script += "group." + std::to_string(group) + ".hasAudio = 1\ngroup." + std::to_string(group) +
              ".answer = 18\n";
  Script(script);
  auto module = OstravinTest::MakeModule("TestImporter");
  ZNK::RegistryKey key = FreshKey();
  bool answer = false;
  ASSERT_EQ(0, module->WriteCache(key, &answer));
  auto importer = Make(ZNK::InterfaceRef<ML::IMediaModule>(module));
  EXPECT_EQ(ML::kMLResult_ImporterGeneralError, Open(importer, File("endless.abc")));
  // Asked while the importer still exists: the instances are gone because the failed opening
  // closed them, not because the importer was destroyed.
  EXPECT_EQ("0", mPlugin.Query("instances"));
}

TEST_F(FileImporterTest, TwoImportersOfOneUnchangedFileGiveTheSameStateData) {
  auto module = Module(kOneAudioGroup);
  const UTF16String path = File("same.abc");
  auto first = Make(module);
  auto second = Make(module);
  ASSERT_EQ(ML::kMLResult_Success, Open(first, path));
  ASSERT_EQ(ML::kMLResult_Success, Open(second, path));
  // Without this check two empty results would pass as equal.
  EXPECT_FALSE(first->GetMediaStateData().IsEmpty());
  EXPECT_EQ(first->GetMediaStateData(), second->GetMediaStateData());
  // The content-state ID's text, two bytes per code unit.
  EXPECT_EQ(first->GetContentStateID().AsString().size() * 2, first->GetMediaStateData().Size());
}

// --- refresh ---

struct RefreshCase {
  // One change to a file and what a refresh must make of it: the answer, the number of messages of
  // each kind, and whether the file was described anew.
  const char* mName;
  int mTouchSeconds;        // 0 leaves the modification time alone
  const char* mDocumentID;  // the file's XMP after the change
  bool mDelete;
  ZNK::Result mResult;
  int mChanged, mDeleted, mMetaDataChanged;
  // True when the refresh asks the plug-in for the file info again.
  bool mRebuilt;
};

TEST_F(FileImporterTest, RefreshTellsWhatChanged) {
  // A new modification time alone sends one metadata message and keeps the instances. Only a
  // different document ID makes the content count as changed: then the importer is rebuilt and
  // sends both a changed and a metadata message. A deleted file sends its own message and is no
  // error.
  const RefreshCase cases[] = {
      {"unchanged", 0, "xmp.did:one", false, 0, 0, 0, 0, false},
      {"new time, same content", 10, "xmp.did:one", false, 0, 0, 0, 1, false},
      {"changed content", 10, "xmp.did:two", false, ML::kMLResult_Success, 1, 0, 1, true},
      {"deleted file", 0, "xmp.did:one", true, 0, 0, 1, 0, false},
  };
  auto module = Module(kOneAudioGroup);
  for (const RefreshCase& test : cases) {
    SCOPED_TRACE(test.mName);
    sDocumentID = "xmp.did:one";
    // The loop variable is a reference into the table, so subtracting the table's start gives the
    // index: refresh0.abc to refresh3.abc. Looping over copies would break this.
    const UTF16String path = File(std::string("refresh") + std::to_string(&test - cases) + ".abc");
    auto importer = Make(module);
    ASSERT_EQ(ML::kMLResult_Success, Open(importer, path));
    const ZNK::Guid mediaState = importer->GetFileData().mMediaStateID;
    // Counts from here on, so messages sent while the file was opened do not enter the result. The
    // number of info calls below is a baseline in the same way.
    MessageCounter messages(importer->GetStation());
    const size_t infos = Calls("name=GetFileInfo").size();

    // The change is made in full before Refresh is called: the reader's ID first, then the time or
    // the removal of the file.
    sDocumentID = test.mDocumentID;
    if (test.mTouchSeconds) Touch(path, test.mTouchSeconds);
    if (test.mDelete) fs::remove(Pilvart::UTF16to8(path));
    EXPECT_EQ(test.mResult, importer->Refresh(path, {}, {}));
    // Messages are delivered on the UI thread, so the queue has to be worked off before they are
    // counted.
    ZNK::UIThread::Pump();
    EXPECT_EQ(test.mChanged, messages.Count<BE::MediaInfoChangedMessage>());
    EXPECT_EQ(test.mDeleted, messages.Count<BE::MediaInfoDeletedMessage>());
    EXPECT_EQ(test.mMetaDataChanged, messages.Count<BE::MediaMetaDataChangedMessage>());
    EXPECT_EQ(test.mRebuilt, Calls("name=GetFileInfo").size() > infos);
    // The media state ID follows the file's modification time. It is taken over even when the
    // content stayed the same, and keeps its old value when the time was not moved, also for the
    // deleted file.
    if (test.mTouchSeconds)
      EXPECT_EQ(ML::Importer::ComputeMediaStateID(path), importer->GetFileData().mMediaStateID);
    else
      EXPECT_EQ(mediaState, importer->GetFileData().mMediaStateID);
    // Another path is none of this importer's business.
    EXPECT_EQ(0, importer->Refresh(path + u"x", {}, {}));
  }
}

TEST_F(FileImporterTest, ARefreshThatCouldNotRebuildIsTriedAgain) {
  auto module = Module(kOneAudioGroup);
  sDocumentID = "xmp.did:one";
  const UTF16String path = File("retry.abc");
  auto importer = Make(module);
  ASSERT_EQ(ML::kMLResult_Success, Open(importer, path));
  MessageCounter messages(importer->GetStation());

  // The content changed, but the plug-in cannot read the file now.
  sDocumentID = "xmp.did:two";
  Touch(path);
  Script("group.0.answer = 2\n");
  // The plug-in's failure is the answer, and no changed message may go out, since there is nothing
  // new to show.
  EXPECT_EQ(ML::kMLResult_UnsupportedFileType, importer->Refresh(path, {}, {}));
  ZNK::UIThread::Pump();
  EXPECT_EQ(0, messages.Count<BE::MediaInfoChangedMessage>());

  Script("group.0.answer = 0\n");
  // The file is not touched again here. The refresh can succeed only if the failed one did not
  // record the new content as already seen.
  EXPECT_EQ(ML::kMLResult_Success, importer->Refresh(path, {}, {}));
  ZNK::UIThread::Pump();
  EXPECT_EQ(1, messages.Count<BE::MediaInfoChangedMessage>());
  EXPECT_EQ(1, importer->GetInstanceStreamCount());
  EXPECT_EQ(ML::HashTextToGuid("xmp.did:two"), importer->GetContentStateID());
}

TEST_F(FileImporterTest, ARefreshWhileTheFileIsInUseKeepsTheOldStateAndIsTriedAgain) {
  auto module = Module(kOneAudioGroup);
  sDocumentID = "xmp.did:one";
  const UTF16String path = File("busy.abc");
  auto importer = Make(module);
  ASSERT_EQ(ML::kMLResult_Success, Open(importer, path));
  sDocumentID = "xmp.did:two";
  Touch(path);
  {
    // Stands for a user of the file. While it holds the instance, the refresh must answer that the
    // file is busy, close nothing and keep the audio stream. The braces end its life before the
    // next attempt.
    ML::UnquietPeriodGuard inUse(importer->GetInstance(0));
    ASSERT_TRUE(inUse.Succeeded());
    EXPECT_EQ(ML::kMLResult_FileBusy, importer->Refresh(path, {}, {}));
    EXPECT_EQ(0u, Calls("name=CloseFile").size());
    EXPECT_EQ(1, importer->GetStreamCount(BE::kMediaType_Audio));
  }
  // With the guard gone the same call goes through, without another change to the file, and the
  // new content ID is in place.
  EXPECT_EQ(ML::kMLResult_Success, importer->Refresh(path, {}, {}));
  EXPECT_EQ(ML::HashTextToGuid("xmp.did:two"), importer->GetContentStateID());
}

// --- deletion ---

TEST_F(FileImporterTest, DeleteGoesThroughThePluginWhenItCanDelete) {
  // The plug-in deletes when it says it can, and its refusal is passed on with the file left
  // alone: there is no second try through the file system. The file system is used when the
  // plug-in cannot delete.
  struct Case {
    const char* mName;
    const char* mScript;
    const char* mAskedPath;  // empty: the importer's own
    ZNK::Result mResult;
    bool mGone;
    size_t mPluginCalls;
  } cases[] = {
      {"plug-in deletes", "info.canDelete = 1\n", "", ML::kMLResult_Success, true, 1},
      {"plug-in refuses", "info.canDelete = 1\nanswer.41 = 2\n", "",
       ML::kMLResult_UnsupportedFileType, false, 1},
      {"file system deletes", "", "", 0, true, 0},
      {"another letter case", "info.canDelete = 1\n", "DELETE3.abc", ML::kMLResult_Success, false,
       0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mName);
    // The last case counts on no DeleteFile calls at all, so the calls of the cases before it have
    // to be dropped.
    mPlugin.Reset();
    auto module = Module(std::string(kOneAudioGroup) + test.mScript);
    // The index is part of the name, and the last case asks for DELETE3.abc. That case has to stay
    // at index 3, or its path would differ by more than letter case.
    const std::string name = "delete" + std::to_string(&test - cases) + ".abc";
    const UTF16String path = File(name);
    auto importer = Make(module);
    ASSERT_EQ(ML::kMLResult_Success, Open(importer, path));
    // A path that differs in letter case is not the importer's own file: the answer is success,
    // but neither the plug-in nor the file system deletes anything.
    const UTF16String asked = *test.mAskedPath ? MediaPath(test.mAskedPath) : path;
    EXPECT_EQ(test.mResult, importer->DeleteFile(asked));
    EXPECT_EQ(!test.mGone, fs::exists(mMediaDir / name));
    const auto deletes = Calls("name=DeleteFile");
    ASSERT_EQ(test.mPluginCalls, deletes.size());
    if (!deletes.empty()) {
      // The plug-in gets the file type, logged as a decimal number, the path in UTF-8, and null as
      // its second parameter.
      EXPECT_EQ(std::to_string(kTypeABCD), Field(deletes[0], "fileType"));
      EXPECT_EQ(Pilvart::UTF16to8(path), Field(deletes[0], "path"));
      EXPECT_EQ("null", Field(deletes[0], "p2"));
    }
  }
}

TEST_F(FileImporterTest, DeleteRefusesAFileInUse) {
  auto module = Module(std::string(kOneAudioGroup) + "info.canDelete = 1\n");
  const UTF16String path = File("inuse.abc");
  auto importer = Make(module);
  ASSERT_EQ(ML::kMLResult_Success, Open(importer, path));
  // Held to the end of the test. Although the plug-in could delete, the importer answers that the
  // file is busy without asking it, and the file stays.
  ML::UnquietPeriodGuard inUse(importer->GetInstance(0));
  ASSERT_TRUE(inUse.Succeeded());
  EXPECT_EQ(ML::kMLResult_FileBusy, importer->DeleteFile(path));
  EXPECT_TRUE(fs::exists(Pilvart::UTF16to8(path)));
  EXPECT_TRUE(Calls("name=DeleteFile").empty());
}

TEST_F(FileImporterTest, DeletingAStillSequenceTriesEveryFrameAndReportsTheFirstFailure) {
  // A still image of 64 by 48 at 25 frames per second. Together with the numbered-stills argument
  // of Make, this lets the files form a sequence.
  auto module = Module(
      "group.0.hasVideo = 1\ngroup.0.isStill = 1\ngroup.0.width = 64\ngroup.0.height = 48\n"
      "group.0.timeScale = 25\ngroup.0.sampleSize = 1\n");
  for (const char* name : {"shot01.abc", "shot02.abc", "shot03.abc"}) File(name);
  auto importer = Make(module, true);
  // Opening the first frame is enough to find the others. The check that it is a sequence comes
  // first, since deleting a single still would prove nothing about the other frames.
  ASSERT_EQ(ML::kMLResult_Success, Open(importer, MediaPath("shot01.abc")));
  ASSERT_TRUE(importer->IsStillSequence());
  fs::remove(mMediaDir / "shot02.abc");  // gone already: its delete fails
  // Failures are negative. The missing middle frame gives the result, and yet shot03 after it must
  // be gone too, so the loop may not stop at the first failure.
  EXPECT_LT(importer->DeleteFile(MediaPath("shot01.abc")), 0);
  EXPECT_FALSE(fs::exists(mMediaDir / "shot01.abc"));
  EXPECT_FALSE(fs::exists(mMediaDir / "shot03.abc"));
}

// --- sources ---

TEST_F(FileImporterTest, SourcesOfStreams) {
  // The host holds the pool from start-up on.
  const auto pool = ML::GetAudioSourcePool();
  // A stream is read straight from the plug-in when the script asks to avoid conforming, the audio
  // can be read in any order, and its rate is the wanted one or has a specialised resampler. 48000
  // to 44100 qualifies and 47999 does not. In the other cases a conformed file is used.
  struct Case {
    const char* mName;
    const char* mScript;
    ZNK::FrameRate mRate;
    FileImporter::AudioSourceKind mKind;
  } cases[] = {
      {"avoids conforming, same rate", "info.avoidAudioConform = 1\n", ZNK::kFrameRate_Audio48000,
       FileImporter::AudioSourceKind::kImported},
      {"sequential only", "info.avoidAudioConform = 1\ngroup.0.audioValue = 1\n",
       ZNK::kFrameRate_Audio48000, FileImporter::AudioSourceKind::kConformed},
      {"another rate with a specialised resampler", "info.avoidAudioConform = 1\n",
       ZNK::kFrameRate_Audio44100, FileImporter::AudioSourceKind::kImported},
      {"another rate without one", "info.avoidAudioConform = 1\n", ZNK::FrameRate(47999.0),
       FileImporter::AudioSourceKind::kConformed},
      {"conforms", "", ZNK::kFrameRate_Audio48000, FileImporter::AudioSourceKind::kConformed},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mName);
    mPlugin.Reset();
    auto importer = Make(Module(std::string(kOneAudioGroup) + test.mScript));
    ASSERT_EQ(ML::kMLResult_Success, Open(importer, File("source.abc")));
    EXPECT_EQ(test.mKind, importer->ChooseAudioSourceKind(0, test.mRate));
    // The source chosen, once per key: a second request shares the live source.
    MF::SourceRef source, again;
    EXPECT_EQ(ML::kMLResult_Success,
              importer->CreateSource(BE::kMediaType_Audio, 0, {}, test.mRate, {}, source));
    ASSERT_TRUE(source);
    const bool imported = test.mKind == FileImporter::AudioSourceKind::kImported;
    // Converting to a reference of another interface gives null when the object does not have it,
    // so these two checks tell which class of source was made.
    EXPECT_EQ(imported, bool(ZNK::InterfaceRef<ML::ImportedAudioSource>(source)));
    EXPECT_EQ(!imported, bool(ZNK::InterfaceRef<ML::ConformedAudioSourceFile>(source)));
    // Compared at the stream's own rate only: at 44100 the source is resampled, and its samples
    // would differ from those of the stream.
    if (imported && test.mRate == ZNK::kFrameRate_Audio48000) {
      // Read straight from the plug-in: the stream's own samples.
      ZNK::InterfaceRef<AR::IAudioSource> direct(source);
      ZNK::InterfaceRef<AR::IAudioSource> stream(importer->GetStream(BE::kMediaType_Audio, 0));
      AR::AudioBuffer a = AR::AudioBuffer::Zeroed(2, 256), b = AR::AudioBuffer::Zeroed(2, 256);
      // Starts at frame 1000 rather than 0, so a source that ignored the position would be
      // noticed.
      const ZNK::Time at(1000, test.mRate);
      direct->Read({}, a, at, false);
      stream->Read({}, b, at, false);
      // Steps of 17 from 0 to 255 compare 16 samples, all on the second channel, which also shows
      // that the channels are not mixed up.
      for (uint32_t f = 0; f < 256; f += 17) EXPECT_EQ(a.GetChannel(1)[f], b.GetChannel(1)[f]);
    }
    EXPECT_EQ(ML::kMLResult_Success,
              importer->CreateSource(BE::kMediaType_Audio, 0, {}, test.mRate, {}, again));
    // The first source is still held here, so the pool has to hand out the same object for the
    // same key.
    EXPECT_EQ(source, again);
    EXPECT_EQ(source->GetDuration(), importer->GetStream(BE::kMediaType_Audio, 0)->GetDuration());
  }
  auto importer = Make(Module(kOneAudioGroup));
  ASSERT_EQ(ML::kMLResult_Success, Open(importer, File("source.abc")));
  // A pending importer has nothing to read yet. The kind is null whatever the script says about
  // conforming.
  importer->SetIsPending(true);
  EXPECT_EQ(FileImporter::AudioSourceKind::kNull,
            importer->ChooseAudioSourceKind(0, ZNK::kFrameRate_Audio48000));
  // A pending importer gives silence, and nothing is pooled.
  MF::SourceRef silent, second;
  EXPECT_EQ(ML::kMLResult_Success, importer->CreateSource(BE::kMediaType_Audio, 0, {},
                                                          ZNK::kFrameRate_Audio48000, {}, silent));
  EXPECT_TRUE(ZNK::InterfaceRef<ML::NullAudioSource>(silent));
  // Two requests give two objects, unlike the pooled sources above, so silence from the pending
  // time cannot be handed out later from the pool.
  importer->CreateSource(BE::kMediaType_Audio, 0, {}, ZNK::kFrameRate_Audio48000, {}, second);
  EXPECT_NE(silent, second);
  MF::SourceRef source;
  // The file has one audio stream, so index 1 is out of range. That is an error of the caller and
  // throws, while the unknown media type below is answered with success and no source.
  EXPECT_ANY_THROW(
      importer->CreateSource(BE::kMediaType_Audio, 1, {}, ZNK::kFrameRate_Audio48000, {}, source));
  EXPECT_EQ(ML::kMLResult_Success,
            importer->CreateSource(ZNK::Guid(), 0, {}, ZNK::kFrameRate_Audio48000, {}, source));
  EXPECT_FALSE(source);
}

TEST_F(FileImporterTest, VideoSourcesAreTheStreamsThemselves) {
  auto importer = Make(Module(
      "group.0.hasVideo = 1\ngroup.0.width = 64\ngroup.0.height = 48\ngroup.0.timeScale = 25\n"
      "group.0.sampleSize = 1\ngroup.0.videoDuration = 50\n"));
  ASSERT_EQ(ML::kMLResult_Success, Open(importer, File("video.abc")));
  MF::SourceRef source;
  EXPECT_EQ(ML::kMLResult_Success, importer->CreateSource(BE::kMediaType_Video, 0, {},
                                                          ZNK::kFrameRate_VideoPAL, {}, source));
  // The same object and not just an equal one: no wrapper and no pool stand between the caller and
  // the stream.
  EXPECT_EQ(importer->GetStream(BE::kMediaType_Video, 0), source);
}

// --- the rest of the file's interfaces ---

TEST_F(FileImporterTest, TheFileIsTheIdentityAndTheDeferredTwinIsANewImporter) {
  auto importer = Make(Module(kOneAudioGroup));
  const UTF16String path = File("twin.abc");
  ASSERT_EQ(ML::kMLResult_Success, Open(importer, path));
  // Asking for ZNKUnknown gives the pointer that identifies an object. It has to be the media file
  // interface, and comparing addresses as void pointers shows this, as the interfaces of one
  // object may lie at different addresses.
  void* unknown = nullptr;
  ASSERT_EQ(0, importer->QueryInterface(ZNKUnknown::kIID, &unknown));
  // QueryInterface has already counted a reference for its caller. Adopt takes that one over, so
  // it is released together with identity.
  auto identity = ZNK::InterfaceRef<ZNKUnknown>::Adopt(static_cast<ZNKUnknown*>(unknown));
  BE::MediaFileRef file{ZNK::InterfaceRef<BE::IMediaInfo>(importer)};
  ASSERT_TRUE(file);
  EXPECT_EQ(static_cast<void*>(file.Get()), static_cast<void*>(identity.Get()));
  EXPECT_TRUE(file->HasFile());

  BE::MediaInfoRef twin;
  importer->GetDeferredTwin(twin);
  ASSERT_TRUE(twin);
  EXPECT_NE(static_cast<void*>(twin.Get()), static_cast<void*>(importer.Get()));
  EXPECT_EQ(path, twin->GetFilePath());
  // One instance for each importer: the twin opens the file for itself and does not share the
  // instance of the first.
  EXPECT_EQ(2, std::stoi(mPlugin.Query("instances")));
}

// Telling the instances that the file changed drops the raw frames a plug-in cached.
TEST_F(FileImporterTest, NotifyingTheInstancesEmptiesTheRawFrameCache) {
  // The smallest frame memory that can be put into the cache, one byte. The test looks at whether
  // the block is found, not at what is in it.
  class RawBlock final : public ZNK::Object<VF::IVideoFrameMemoryAccess> {
   public:
    const uint8_t* GetData() override { return &mByte; }
    uint64_t GetSize() override { return 1; }

   private:
    uint8_t mByte = 7;
  };
  auto importer = Make(Module(kOneAudioGroup));
  const UTF16String path = File("notify.abc");
  ASSERT_EQ(ML::kMLResult_Success, Open(importer, path));
  auto block = ZNK::MakeObject<RawBlock>();
  // Adding must succeed, or the frame would be missing below for the wrong reason. The number 3 is
  // the key under which it is looked up again.
  ASSERT_EQ(ML::kMLResult_Success,
            importer->AddRawFrameToCache(
                VF::VideoFrameMemoryRef(static_cast<VF::IVideoFrameMemoryAccess*>(block.Get())), 3));
  // The notification carries the importer's own path and empty data, and that is enough to drop
  // the frame.
  importer->NotifyInstances(path, MF::BinaryData());
  VF::VideoFrameMemoryRef found;
  EXPECT_EQ(ML::kMLResult_FrameNotCached, importer->GetRawFrameFromCache(found, 3));
}

TEST_F(FileImporterTest, MetadataIsWritableOnlyForFormatsThatSayAndFilesThatAllow) {
  struct Case {
    const char* mName;
    const char* mScript;
    bool mReadOnly;
    bool mWritable;
  } cases[] = {
      {"format can write", "format.canWriteMetaData = 1\n", false, true},
      {"read-only file", "format.canWriteMetaData = 1\n", true, false},
      {"format cannot write", "", false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mName);
    mPlugin.Reset();
    auto importer = Make(Module(std::string(kOneAudioGroup) + test.mScript));
    const std::string name = std::string("meta") + std::to_string(&test - cases) + ".abc";
    ASSERT_EQ(ML::kMLResult_Success, Open(importer, File(name)));
    // The write permission is taken away after the file was opened. CanWriteMetaData therefore has
    // to look at the file when it is asked and not use what it found at opening.
    if (test.mReadOnly)
      fs::permissions(mMediaDir / name,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    EXPECT_EQ(test.mWritable, importer->CanWriteMetaData());
  }
}

TEST_F(FileImporterTest, FilesStayOpenOnlyInTheMostRecentlyUsedFew) {
  // Only a file that can be quieted can be closed while its importer lives, so the script has to
  // allow it.
  Script(std::string(kFormats) + kOneAudioGroup + "fileInfo.canBeQuieted = 1\n");
  auto module = OstravinTest::MakeModule("TestImporter");
  ZNK::RegistryKey key = FreshKey();
  bool answer = false;
  ASSERT_EQ(0, module->WriteCache(key, &answer));
  // Counts the entries of /proc/self/fd, which exists on Linux. The descriptor that the listing
  // itself needs is in both counts and cancels out in the difference.
  auto openDescriptors = [] {
    int count = 0;
    for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it)
      ++count;
    return count;
  };
  const int before = openDescriptors();
  // Keeps all 1000 importers alive to the end. If they were destroyed in the loop, their files
  // would be closed anyway and the test would show nothing.
  std::vector<ML::FileImporterRef> importers;
  constexpr int kFiles = 1000;
  for (int i = 0; i < kFiles; ++i) {
    importers.push_back(Make(ZNK::InterfaceRef<ML::IMediaModule>(module)));
    ASSERT_EQ(ML::kMLResult_Success,
              Open(importers.back(), File("many" + std::to_string(i) + ".abc")));
  }
  // Every importer is alive; the test importer holds a descriptor of each file it has open,
  // so only the few most recently used files may still hold one.
  EXPECT_LT(openDescriptors() - before, 32);
  // At least 990 of the 1000 files must have been quieted, so no more than ten are left that never
  // were.
  EXPECT_GE(Calls("name=QuietFile").size(), size_t(kFiles - 10));
}

// --- host answers from the plug-in's blobs ---

MF::BinaryData Bytes(std::initializer_list<uint8_t> inBytes) {
  return MF::BinaryData(inBytes.begin(), inBytes.size());
}

using Blobs = std::map<uint32_t, MF::BinaryData>;

// The plug-in's blobs: a key it has none for answers a failure.
FileImporter::PlugInMetaDataCalls BlobCalls(
    const Blobs& inBlobs, std::vector<std::pair<uint32_t, MF::BinaryData>>* outSet = nullptr) {
  FileImporter::PlugInMetaDataCalls calls;
  // The map is captured by copy, because the importer keeps these calls after the argument, often
  // a temporary, is gone. A missing key fails and leaves outBytes as it was.
  calls.mGet = [inBlobs](uint32_t inKey, MF::BinaryData& outBytes) -> ZNK::Result {
    auto found = inBlobs.find(inKey);
    if (found == inBlobs.end()) return ML::kMLResult_ImporterGeneralError;
    outBytes = found->second;
    return 0;
  };
  // Here a pointer is captured, so the caller's vector has to outlive the calls. Without a vector,
  // setting a blob still succeeds and is not recorded.
  calls.mSet = [outSet](uint32_t inKey, const MF::BinaryData& inBytes) -> ZNK::Result {
    if (outSet) outSet->emplace_back(inKey, inBytes);
    return 0;
  };
  return calls;
}

TEST_F(FileImporterTest, FieldTypesComeFromTheFirstUsableBlob) {
  using Keys = ML::FileImporterBlobs;
  // Eighteen bytes with a 1 at index 6 for interlaced and a 1 at index 10 for lower field first,
  // which decodes to field type 2.
  const MF::BinaryData lowerFirst = Bytes({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  struct Case {
    const char* mName;
    Blobs mBlobs;
    int32_t mFieldType;
    bool mFromHost;
    ZNK::Result mResult;
  } cases[] = {
      {"no blobs", {}, 3, true, ML::kMLResult_ImporterGeneralError},
      {"Fiel",
       {{Keys::kKeyFiel, Bytes({0, 0, 1, 0, 0, 0})}, {Keys::kKeyFIEL, lowerFirst}},
       1,
       false,
       0},
      {"empty Fiel, then FIEL", {{Keys::kKeyFiel, {}}, {Keys::kKeyFIEL, lowerFirst}}, 2, false, 0},
      {"short blobs, then SVLC",
       {{Keys::kKeyFiel, Bytes({0, 0, 1})}, {Keys::kKeySVLC, {}}},
       0,
       false,
       0},
      {"short FIEL only",
       {{Keys::kKeyFIEL, Bytes({0, 0, 0, 0, 0, 0, 1})}},
       3,
       true,
       ML::kMLResult_ImporterGeneralError},
  };
  auto importer = Make(Module(kOneAudioGroup));
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mName);
    importer->SetPlugInMetaDataCallsForTesting(BlobCalls(test.mBlobs));
    // A value that no case expects, so each comparison proves that the type was written, also when
    // the call fails.
    int32_t fieldType = -1;
    bool fromHost = false;
    EXPECT_EQ(test.mResult, importer->GetFieldType({}, fieldType, fromHost));
    EXPECT_EQ(test.mFieldType, fieldType);
    EXPECT_EQ(test.mFromHost, fromHost);
  }
}

// Without a blob, the interpretation rules give the ratio of the frame size; a blob wins.
TEST_F(FileImporterTest, TheRulesFileGivesTheRatioOfAFrameSize) {
  using Keys = ML::FileImporterBlobs;
  // A rules file with one entry: frames of 720 by 576 have the ratio 16:15. It lies in the test's
  // own media folder, so no installed rules come into play.
  const fs::path rules = mMediaDir / "rules";
  fs::create_directories(rules);
  std::ofstream(rules / "Interpretation Rules.txt") << "# sizes\n720, 576 PAL = 16/15/\"PAL\"\n";
  // The variable names the folder in which the rules are looked up, and it has to be set before
  // the importer asks for a ratio. It is removed at the end so that later tests are not given
  // these rules.
  setenv("OSTRAVIN_PLUGINS_LOCALIZED_DIR", rules.c_str(), 1);
  auto importer = Make(Module(kOneAudioGroup));
  ASSERT_EQ(ML::kMLResult_Success, Open(importer, File("rules.abc")));
  importer->SetPlugInMetaDataCallsForTesting(BlobCalls({}));
  MF::PixelAspectRatio ratio;
  bool fromHost = false;
  EXPECT_EQ(0, importer->GetPixelAspectRatio({}, {0, 0, 720, 576}, ratio, fromHost));
  EXPECT_EQ(MF::PixelAspectRatio(16, 15), ratio);
  EXPECT_TRUE(fromHost);
  // No rule has this size, so the ratio falls back to square pixels.
  EXPECT_EQ(0, importer->GetPixelAspectRatio({}, {0, 0, 640, 480}, ratio, fromHost));
  EXPECT_EQ(MF::PixelAspectRatio(1, 1), ratio);
  // The frame size is the one with a rule, but the plug-in's 10:11 wins and fromHost turns false.
  importer->SetPlugInMetaDataCallsForTesting(
      BlobCalls({{Keys::kKeyPixelAspect, Keys::EncodePixelAspectRatio({10, 11})}}));
  EXPECT_EQ(0, importer->GetPixelAspectRatio({}, {0, 0, 720, 576}, ratio, fromHost));
  EXPECT_EQ(MF::PixelAspectRatio(10, 11), ratio);
  EXPECT_FALSE(fromHost);
  unsetenv("OSTRAVIN_PLUGINS_LOCALIZED_DIR");
}

TEST_F(FileImporterTest, PixelAspectAndAlphaComeFromThePluginsBlobs) {
  using Keys = ML::FileImporterBlobs;
  auto importer = Make(Module(kOneAudioGroup));
  ASSERT_EQ(ML::kMLResult_Success, Open(importer, File("blobs.abc")));
  // A record with a zero numerator, or cut to 12 of its 20 bytes, is treated as if there were
  // none. The host then answers with 1:1 and the call still succeeds, so a bad blob is not an
  // error for the caller.
  const struct {
    const char* mName;
    MF::BinaryData mRecord;
    MF::PixelAspectRatio mRatio;
    bool mFromHost;
  } ratios[] = {
      {"a record", Keys::EncodePixelAspectRatio({10, 11}), {10, 11}, false},
      {"a zero numerator", Keys::EncodePixelAspectRatio({0, 11}), {1, 1}, true},
      {"a short record",
       MF::BinaryData(Keys::EncodePixelAspectRatio({10, 11}).Data(), 12),
       {1, 1},
       true},
  };
  for (const auto& test : ratios) {
    SCOPED_TRACE(test.mName);
    importer->SetPlugInMetaDataCallsForTesting(BlobCalls({{Keys::kKeyPixelAspect, test.mRecord}}));
    MF::PixelAspectRatio ratio;
    bool fromHost = false;
    EXPECT_EQ(0, importer->GetPixelAspectRatio({}, {0, 0, 720, 576}, ratio, fromHost));
    EXPECT_EQ(test.mRatio, ratio);
    EXPECT_EQ(test.mFromHost, fromHost);
  }

  // Collects what the importer sends to the plug-in. It is declared before the calls that point to
  // it and stays alive until the last check.
  std::vector<std::pair<uint32_t, MF::BinaryData>> sent;
  importer->SetPlugInMetaDataCallsForTesting(
      BlobCalls({{Keys::kKeyAlpha, Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 2})}}, &sent));
  int32_t alphaType = -1;
  // The matte keeps its 77, since this alpha kind has no matte colour. The other outputs start
  // opposite to or different from what is expected, so they must have been written.
  uint32_t matte = 77;
  bool alphaFlag = false, straight = false, fromHost = true;
  EXPECT_EQ(0, importer->GetAlphaInfo({}, alphaType, matte, alphaFlag, straight, fromHost));
  EXPECT_EQ(0, alphaType);
  EXPECT_EQ(77u, matte);
  EXPECT_TRUE(alphaFlag && straight);
  EXPECT_FALSE(fromHost);

  // Setting a ratio sends a single blob under the pixel aspect key, in the encoding that the
  // decoder reads back.
  EXPECT_EQ(0, importer->SetPixelAspectRatio({}, MF::PixelAspectRatio(16, 15)));
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(Keys::kKeyPixelAspect, sent[0].first);
  EXPECT_EQ(Keys::EncodePixelAspectRatio({16, 15}), sent[0].second);
}

// --- decoded blobs and tables ---

TEST(FileImporterBlobs, FieldTypes) {
  using Blobs = ML::FileImporterBlobs;
  // Fiel needs 6 bytes and decides by byte 2: 0 and 1 stand for themselves, and 7 gives 2. FIEL
  // decides by byte 6, where 1 is interlaced, and byte 10 then chooses between 2 and 1. With byte
  // 6 at 2 the result is 0, even though byte 10 is set. SVLC is used even when empty.
  struct Case {
    const char* mName;
    uint32_t mKey;
    MF::BinaryData mBlob;
    bool mUsed;
    int32_t mFieldType;
  } cases[] = {
      {"Fiel 0", Blobs::kKeyFiel, Bytes({9, 9, 0, 0, 0, 0}), true, 0},
      {"Fiel 1", Blobs::kKeyFiel, Bytes({9, 9, 1, 0, 0, 0}), true, 1},
      {"Fiel other", Blobs::kKeyFiel, Bytes({9, 9, 7, 0, 0, 1}), true, 2},
      {"Fiel short", Blobs::kKeyFiel, Bytes({9, 9, 1, 0, 0}), false, -1},
      {"FIEL interlaced, lower", Blobs::kKeyFIEL,
       Bytes({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}), true, 2},
      {"FIEL interlaced, upper", Blobs::kKeyFIEL,
       Bytes({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true, 1},
      {"FIEL progressive", Blobs::kKeyFIEL,
       Bytes({0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}), true, 0},
      {"FIEL short", Blobs::kKeyFIEL, Bytes({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), false, -1},
      {"SVLC empty", Blobs::kKeySVLC, MF::BinaryData(), true, 0},
      {"unknown key", 0x41424344, Bytes({0, 0, 0, 0, 0, 0}), false, -1},
  };
  for (const Case& test : cases) {
    // A blob that is not used must leave this -1 alone, as GetFieldType goes on to the next blob
    // with the same variable.
    int32_t fieldType = -1;
    EXPECT_EQ(test.mUsed, Blobs::DecodeFieldType(test.mKey, test.mBlob, fieldType)) << test.mName;
    EXPECT_EQ(test.mFieldType, fieldType) << test.mName;
  }
}

TEST(FileImporterBlobs, AlphaKinds) {
  using Blobs = ML::FileImporterBlobs;
  // Byte 9 is the kind and bytes 6 to 8 the matte, lowest byte first: 1, 2, 3 gives 0x030201. Kind
  // 1 becomes type 3 for black, 4 for white and 5 for another colour. Kind 0 becomes 1, and kinds
  // 2 and 3 become 0. Nine bytes are too short to hold the kind.
  struct Case {
    const char* mName;
    MF::BinaryData mBlob;
    bool mUsed;
    int32_t mAlphaType;
    uint32_t mMatte;
    bool mStraight, mAlphaFlag;
  } cases[] = {
      {"black matte", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), true, 3, 0, false, false},
      {"white matte", Bytes({0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 1}), true, 4, 0xFFFFFF, false,
       false},
      {"coloured matte", Bytes({0, 0, 0, 0, 0, 0, 1, 2, 3, 1}), true, 5, 0x030201, false, false},
      {"kind 0", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true, 1, 77, false, false},
      {"kind 2, flag bit", Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 2}), true, 0, 77, true, true},
      {"kind 3", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 3}), true, 0, 77, false, false},
      {"other kind", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 9}), true, -1, 77, false, false},
      {"short", Bytes({0, 0, 2, 0, 0, 0, 1, 2, 3}), false, -1, 77, false, false},
  };
  for (const Case& test : cases) {
    Blobs::AlphaInfo alpha;
    // Presets that show what was not touched: the matte stays 77 for every kind but 1, and the
    // type of an unknown kind reads -1 although the blob counts as used.
    alpha.mAlphaType = -1;
    alpha.mMatteColor = 77;
    ASSERT_EQ(test.mUsed, Blobs::DecodeAlpha(test.mBlob, alpha)) << test.mName;
    EXPECT_EQ(test.mAlphaType, alpha.mAlphaType) << test.mName;
    EXPECT_EQ(test.mMatte, alpha.mMatteColor) << test.mName;
    EXPECT_EQ(test.mStraight, alpha.mStraight) << test.mName;
    EXPECT_EQ(test.mAlphaFlag, alpha.mAlphaFlag) << test.mName;
  }
}

TEST(FileImporterBlobs, PixelAspectRecords) {
  using Blobs = ML::FileImporterBlobs;
  const MF::BinaryData record = Blobs::EncodePixelAspectRatio(MF::PixelAspectRatio(10, 11));
  // Twenty bytes, all numbers high byte first: the type PARf, the size 20, version 1.0, then the
  // numerator 10 and the denominator 11.
  EXPECT_EQ(Bytes({'P', 'A', 'R', 'f', 0, 0, 0, 20, 0, 1, 0, 0, 0, 0, 0, 10, 0, 0, 0, 11}), record);
  MF::PixelAspectRatio ratio;
  EXPECT_TRUE(Blobs::DecodePixelAspectRatio(record, ratio));
  EXPECT_EQ(MF::PixelAspectRatio(10, 11), ratio);

  // Changes a single byte of a valid record, so a refusal can have no other cause. Index 3 turns
  // PARf into PARF, and index 9 turns major version 1 into 2.
  auto changed = [&](size_t inAt, uint8_t inValue) {
    MF::BinaryData copy = record;
    copy.Data()[inAt] = inValue;
    return copy;
  };
  // The encoder writes zeros as they are, and it is the decoder that refuses them. A 19-byte
  // record is one byte short of complete.
  const struct {
    const char* mName;
    MF::BinaryData mBlob;
  } refused[] = {
      {"zero numerator", Blobs::EncodePixelAspectRatio(MF::PixelAspectRatio(0, 11))},
      {"zero denominator", Blobs::EncodePixelAspectRatio(MF::PixelAspectRatio(10, 0))},
      {"another type", changed(3, 'F')},
      {"major version 2", changed(9, 2)},
      {"short", MF::BinaryData(record.Data(), 19)},
      {"empty", MF::BinaryData()},
  };
  for (const auto& test : refused) {
    // A ratio different from the records and from 1:1, to show that a refusal neither stores a
    // partial value nor resets it.
    MF::PixelAspectRatio untouched(4, 3);
    EXPECT_FALSE(Blobs::DecodePixelAspectRatio(test.mBlob, untouched)) << test.mName;
    EXPECT_EQ(MF::PixelAspectRatio(4, 3), untouched) << test.mName;
  }
}

TEST(FileImporterTimeFormats, EachRateHasItsFormat) {
  // Drop-frame changes the format of the two NTSC rates alone, 103 to 102 and 107 to 106. The
  // other rates have one format for both. A rate without a video format, such as an audio rate or
  // zero, gets 102 either way.
  struct Case {
    ZNK::FrameRate mRate;
    int32_t mNonDrop, mDrop;
  } cases[] = {
      {ZNK::kFrameRate_23976, 110, 110},        {ZNK::kFrameRate_Film24, 100, 100},
      {ZNK::kFrameRate_VideoPAL, 101, 101},     {ZNK::kFrameRate_VideoNTSC, 103, 102},
      {ZNK::kFrameRate_Video30, 104, 104},      {ZNK::kFrameRate_VideoPAL_HD, 105, 105},
      {ZNK::kFrameRate_VideoNTSC_HD, 107, 106}, {ZNK::kFrameRate_Video60, 108, 108},
      {ZNK::kFrameRate_Audio48000, 102, 102},   {ZNK::kFrameRate_Zero, 102, 102},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.mNonDrop, FileImporter::FrameRateToTimeFormat(test.mRate, false))
        << test.mRate.GetTicksPerFrame();
    EXPECT_EQ(test.mDrop, FileImporter::FrameRateToTimeFormat(test.mRate, true))
        << test.mRate.GetTicksPerFrame();
  }
}

}  // namespace
