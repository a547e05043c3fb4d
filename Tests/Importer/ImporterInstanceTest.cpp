// The importer instance and the plug-in: opening, quieting, reopening and closing, the
// records of each per-file selector, and how answers are translated.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "Importer/ImporterInstanceMRU.h"
#include "Importer/Ostravin.h"
#include "Importer/ResultCodes.h"
#include "InstanceFixture.h"
#include "MF/FileManager.h"
#include "PluginSupport/ModuleStressTester.h"
#include "Support/ContractCapture.h"

namespace {

using OstravinTest::ContractCapture;
using OstravinTest::InstanceTest;
using Pilvart::UTF16String;

using ImporterInstance = InstanceTest;

TEST_F(ImporterInstance, OpensWithTheOpenRecordAndRegistersTheOpenFile) {
  // Built step by step because the title can be seen as the path only before a file path has been
  // set; MakeInstance hands out an instance that already has one.
  auto instance = ML::ImporterInstance::Create();
  instance->Initialize(ZNK::InterfaceRef<ML::IImporterModulePrivate>(mModule),
                       OstravinTest::kTestFileType, false, 42);
  UTF16String path;
  instance->GetFilePath(path);
  EXPECT_EQ(u"Test Importer", path);  // the module's title until the caller sets the path
  instance->SetFilePath(MediaPath("sub/../clip.mov"));
  // Before the first open the instance counts as quiet and holds no file reference. Both answers
  // flip with the open below.
  EXPECT_TRUE(instance->HasNoFileReference());
  EXPECT_TRUE(instance->IsQuiet());

  ASSERT_EQ(0, Open(instance));
  EXPECT_FALSE(instance->IsQuiet());
  EXPECT_FALSE(instance->HasNoFileReference());
  EXPECT_NE(nullptr, instance->GetPrivateData());
  const auto opens = Calls("name=OpenFile");
  ASSERT_EQ(1u, opens.size());
  EXPECT_EQ(Pilvart::UTF16to8(MediaPath("clip.mov")), Field(opens[0], "path"));  // normalised
  EXPECT_EQ(std::to_string(OstravinTest::kTestFileType), Field(opens[0], "fileType"));
  // The record goes in with -1 for the file reference, as the plug-in has yet to supply one. A
  // reopen hands the earlier reference back instead.
  EXPECT_EQ("-1", Field(opens[0], "recordFileRef"));
  EXPECT_EQ("0", Field(opens[0], "reopen"));
  EXPECT_EQ("42", Field(opens[0], "creationValue"));
  EXPECT_EQ("set", Field(opens[0], "importerID"));
  EXPECT_TRUE(MF::FileManager::IsRegistered(Owner(instance), 0));
  EXPECT_EQ(1, NewOpenFiles());

  // The three interfaces, the class ID and the root; nothing else.
  ZNKUnknown* root = static_cast<ML::IImporterInstance*>(instance.Get());
  for (const ZNK::Guid& iid :
       {ML::IImporterInstance::kIID, ZNK::IWeakReferenceCapable::kIID, MF::IOpenFileOwner::kIID,
        ML::ImporterInstance::kClassID, ZNKUnknown::kIID}) {
    void* out = nullptr;
    EXPECT_EQ(0, root->QueryInterface(iid, &out));
    ASSERT_NE(nullptr, out);
    // A successful query adds a reference that the caller owns. Without this release the instance
    // would outlive the test.
    static_cast<ZNKUnknown*>(out)->Release();
  }
  void* out = nullptr;
  // An interface the instance does not offer must also leave the out pointer null, so that a
  // caller who checks only the pointer is not misled.
  EXPECT_EQ(ML::kMLResult_InterfaceNotFound,
            root->QueryInterface(ML::IImporterModulePrivate::kIID, &out));
  EXPECT_EQ(nullptr, out);
}

TEST_F(ImporterInstance, QuietsThroughThePluginAndAPeriodReopensWithTheSameData) {
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  // Kept for comparison after the reopen: quieting closes the file but leaves the plug-in's
  // instance data alive, and the same pointer has to come back.
  void* privateData = instance->GetPrivateData();

  EXPECT_EQ(ML::kMLResult_Success, instance->QuietIfPossible(0));
  EXPECT_TRUE(instance->IsQuiet());
  EXPECT_FALSE(MF::FileManager::IsRegistered(Owner(instance), 0));
  ASSERT_EQ(1u, Calls("name=QuietFile").size());
  EXPECT_EQ("1", Field(Calls("name=QuietFile").at(0), "priv"));
  EXPECT_EQ("100", Field(Calls("name=QuietFile").at(0), "fileRef"));
  EXPECT_EQ(0, instance->QuietIfPossible(0));  // already quiet: nothing sent
  EXPECT_EQ(1u, Calls("name=QuietFile").size());

  // The argument 1 ends up as the reopen flag in the open record. The period finds the instance
  // quiet and opens the file through the plug-in before it returns.
  ASSERT_EQ(ML::kMLResult_Success, instance->UnquietPeriodBegin(1));
  EXPECT_FALSE(instance->IsQuiet());
  auto opens = Calls("name=OpenFile");
  ASSERT_EQ(2u, opens.size());
  EXPECT_EQ("1", Field(opens[1], "reopen"));
  EXPECT_EQ("1", Field(opens[1], "priv"));  // the plug-in got its instance data back
  EXPECT_EQ("100", Field(opens[1], "recordFileRef"));
  EXPECT_EQ(privateData, instance->GetPrivateData());
  EXPECT_TRUE(MF::FileManager::IsRegistered(Owner(instance), 0));
  // Inside the period the instance is not reopened again.
  EXPECT_EQ(ML::kMLResult_Success, instance->UnquietOnce(0));
  instance->UnquietPeriodEnd();
  // Still two opens: the first one and the period's reopen. Neither the nested UnquietOnce nor the
  // end of the period touches the file.
  EXPECT_EQ(2u, Calls("name=OpenFile").size());

  // Without the reopen argument the flag stays 0.
  ASSERT_EQ(ML::kMLResult_Success, instance->QuietSynchronous(0, 1000));
  EXPECT_EQ(ML::kMLResult_Success, instance->UnquietOnce(0));
  opens = Calls("name=OpenFile");
  ASSERT_EQ(3u, opens.size());
  EXPECT_EQ("0", Field(opens[2], "reopen"));
}

TEST_F(ImporterInstance, CloseQuietsThenClosesAndTheInstanceCanOpenAgain) {
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  EXPECT_EQ(ML::kMLResult_Success, instance->Close());
  // In order: 0 and 36 before the first open, 39 to open, 8 to quiet and 9 to close. Close sends
  // the quiet itself, so the caller need not do it first.
  EXPECT_EQ("0,36,39,8,9", mPlugin.Query("selectors"));
  EXPECT_EQ("1", Field(Calls("name=CloseFile").at(0), "priv"));
  EXPECT_EQ("0", mPlugin.Query("instances"));  // the plug-in freed its instance data
  EXPECT_EQ(nullptr, instance->GetPrivateData());
  EXPECT_TRUE(instance->IsQuiet());
  EXPECT_FALSE(MF::FileManager::IsRegistered(Owner(instance), 0));
  EXPECT_EQ(ML::kMLResult_Success, instance->Close());  // nothing left to close
  EXPECT_EQ("0,36,39,8,9", mPlugin.Query("selectors"));

  ASSERT_EQ(0, Open(instance));
  // The earlier data, number 1, was freed by the close, so the plug-in made new data for this
  // open. A reopen after a mere quiet shows 1 again.
  EXPECT_EQ("2", Field(LastCall("name=OpenFile"), "priv"));
  EXPECT_FALSE(instance->IsQuiet());
  EXPECT_TRUE(MF::FileManager::IsRegistered(Owner(instance), 0));

  // The open-file manager holds a registered instance; once quiet, the last release closes
  // the file too.
  ASSERT_EQ(ML::kMLResult_Success, instance->QuietIfPossible(0));
  // Works as the last release only because the quiet above took the instance out of the open-file
  // manager, which would otherwise still hold a reference.
  instance.Reset();
  // The second round is 39,8,9 without 0 and 36, which were sent just once for the module. The
  // final 9 was sent by the release, with no call to Close.
  EXPECT_EQ("0,36,39,8,9,39,8,9", mPlugin.Query("selectors"));
  EXPECT_EQ("0", mPlugin.Query("instances"));
  EXPECT_EQ(0, NewRegistrations());
}

TEST_F(ImporterInstance, CloseWithoutInstanceDataCallsNothing) {
  auto instance = MakeInstance();
  EXPECT_EQ(ML::kMLResult_Success, instance->Close());
  instance.Reset();
  EXPECT_EQ("", mPlugin.Query("selectors"));
  // Neither creating, closing nor releasing an instance loads the module; that waits until a call
  // needs the plug-in.
  EXPECT_FALSE(mModule->IsLoaded());
}

TEST_F(ImporterInstance, AFailedOpenLeavesItQuietAndUnregistered) {
  Script("answer.39 = 4\nfileInfo.canBeQuieted = 1\n");
  auto instance = MakeInstance();
  SDKFileInfoRecord info = {};
  instance->GetFileInfo(0, 0, info, 0, 0);
  // Taken after GetFileInfo, which adds an entry of its own. A successful open would add another,
  // so an unchanged number shows that the failed one added none.
  const int64_t entries = NewSetEntries();
  EXPECT_EQ(ML::kMLResult_OutOfMemory, Open(instance));
  EXPECT_TRUE(instance->IsQuiet());
  EXPECT_EQ(nullptr, instance->GetPrivateData());
  EXPECT_TRUE(instance->HasNoFileReference());
  EXPECT_EQ(0, NewRegistrations());
  EXPECT_EQ(entries, NewSetEntries());
}

TEST_F(ImporterInstance, WithoutVersion8NothingIsOpenedButTheSetStillTakesIt) {
  Script("version = 7\nfileInfo.canBeQuieted = 1\n");
  auto instance = MakeInstance();
  SDKFileInfoRecord info = {};
  ASSERT_EQ(0, instance->GetFileInfo(0, 0, info, 0, 0));
  // The entries go up by one each for the file info call, the open and the reopen: 1, 2, 3. The
  // set follows the instance's state and does not depend on selector 39 having been sent.
  EXPECT_EQ(1, NewSetEntries());
  ASSERT_EQ(0, Open(instance));
  EXPECT_EQ(2, NewSetEntries());
  EXPECT_FALSE(instance->IsQuiet());
  // No file reference, so nothing to register.
  EXPECT_EQ(0, NewRegistrations());
  ASSERT_EQ(ML::kMLResult_Success, instance->QuietIfPossible(0));
  ASSERT_EQ(ML::kMLResult_Success, instance->UnquietOnce(0));
  EXPECT_EQ(3, NewSetEntries());
  // The version decides about the open call alone: two opens sent nothing, while the quiet between
  // them did reach the plug-in.
  EXPECT_EQ(0u, Calls("name=OpenFile").size());
  EXPECT_EQ(1u, Calls("name=QuietFile").size());
}

TEST_F(ImporterInstance, FilelessInstancesOpenWithoutThePlugin) {
  auto instance = MakeInstance("7", true);
  // Starts at 5 so that the 0 checked below proves that Open wrote to it.
  intptr_t handle = 5;
  EXPECT_EQ(0, instance->Open(ML::ImporterOpenValues{}, &handle));
  EXPECT_EQ(0, handle);
  // Open succeeds without changing the state here; it takes UnquietOnce to make a fileless
  // instance count as unquiet, and that sends no selector either.
  EXPECT_TRUE(instance->IsQuiet());
  EXPECT_EQ(ML::kMLResult_Success, instance->UnquietOnce(0));
  EXPECT_FALSE(instance->IsQuiet());
  EXPECT_EQ("", mPlugin.Query("selectors"));
}

TEST_F(ImporterInstance, AFailingQuietKeepsTheFileOpenAndRegistered) {
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  // The quiet selector keeps answering 4 for the rest of the test, so the quiet inside Close fails
  // as well. Close goes on to selector 9 regardless, frees the plug-in's data and removes the
  // registration.
  Script("answer.8 = 4\n");
  EXPECT_EQ(ML::kMLResult_OutOfMemory, instance->QuietIfPossible(0));
  EXPECT_FALSE(instance->IsQuiet());
  EXPECT_TRUE(MF::FileManager::IsRegistered(Owner(instance), 0));
  // Closing still closes: the plug-in's state goes with selector 9.
  EXPECT_EQ(ML::kMLResult_Success, instance->Close());
  EXPECT_EQ("0", mPlugin.Query("instances"));
  EXPECT_FALSE(MF::FileManager::IsRegistered(Owner(instance), 0));
}

TEST_F(ImporterInstance, WithoutAFileReferenceNothingIsRegistered) {
  // The open itself succeeds, but the plug-in reports -1, which means that it keeps no file
  // reference. Registration hangs on that reference and not on the open's result.
  Script("open.fileRef = -1\n");
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  EXPECT_TRUE(instance->HasNoFileReference());
  EXPECT_EQ(0, NewRegistrations());
  EXPECT_EQ(ML::kMLResult_Success, instance->QuietIfPossible(0));
  EXPECT_EQ(0, NewRegistrations());
}

TEST_F(ImporterInstance, CloseIfIdleWithAFlagKeepsTheFileOpen) {
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  // A flag other than 0 is refused with -1 before anything happens to the file. With 0 the idle
  // file is quieted, and a repeat on the quiet instance answers 0.
  EXPECT_EQ(-1, instance->CloseIfIdle(1));
  EXPECT_FALSE(instance->IsQuiet());
  EXPECT_EQ(ML::kMLResult_Success, instance->CloseIfIdle(0));
  EXPECT_TRUE(instance->IsQuiet());
  EXPECT_EQ(0, instance->CloseIfIdle(0));
}

TEST_F(ImporterInstance, TheGenericCallPassesTheFileReferenceAndTranslates) {
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  const std::string before = mPlugin.Query("selectors");
  int record = 0;
  // These three are answered with success by the generic call itself. The selector list must stay
  // as it was, since sending them here would hand the plug-in an int in place of their real
  // record.
  for (int32_t shortCut :
       {kImporterSelectorOpenFile, kImporterSelectorCheckTrim, kImporterSelectorTrimFile})
    EXPECT_EQ(ML::kMLResult_Success,
              instance->CallModuleSelector(MF::BinaryData(), shortCut, &record, ZNK::Guid(), 0));
  EXPECT_EQ(before, mPlugin.Query("selectors"));

  // The plug-in's 17 is translated to ImporterDeclined on the way out, unlike in the raw calls
  // further down, which return the plug-in's number as it is.
  Script("answer.12 = 17\n");
  EXPECT_EQ(ML::kMLResult_ImporterDeclined,
            instance->CallModuleSelector(MF::BinaryData(), 12, &record, ZNK::Guid(), 0));
  EXPECT_EQ("set", Field(LastCall("name=GetStreamAnalysisInfo"), "p1"));  // file ref 100
  EXPECT_EQ("set", Field(LastCall("name=GetStreamAnalysisInfo"), "p2"));

  // An exception below the call (here from the stress tester) counts as plug-in error 2.
  ML::ModuleStressTester::SetScriptForTesting([](int32_t inSelector, int32_t, intptr_t) {
    if (inSelector == 12) throw std::runtime_error("below the plug-in");
    return 0;
  });
  EXPECT_EQ(ML::ImporterErrorToZNKResult(2),
            instance->CallModuleSelector(MF::BinaryData(), 12, &record, ZNK::Guid(), 0));
  // The script is held by the class and not by this test, so left in place it would throw in later
  // calls of selector 12 too.
  ML::ModuleStressTester::SetScriptForTesting(nullptr);
}

TEST_F(ImporterInstance, TheFileRecordSelectorsRunInsideAPeriodWithTheirRecordsInOrder) {
  OstravinTest::FileUseRecorder uses;
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  ASSERT_EQ(ML::kMLResult_Success, instance->QuietIfPossible(0));
  int record = 0;
  // Answer 21 has to come back unchanged, as these calls return the plug-in's number and leave the
  // translation to the caller.
  Script("answer.42 = 21\n");
  EXPECT_EQ(21, instance->CallSelectorWithFileRecord42(MF::BinaryData(), &record));
  EXPECT_EQ(0, instance->CallSelectorWithFileRecord43(MF::BinaryData(), &record));
  EXPECT_EQ(0, instance->TrimFile(MF::BinaryData(), &record));
  // The quiet instance was reopened for the first call and stays open.
  EXPECT_EQ("0,36,39,8,39,42,43,44", mPlugin.Query("selectors"));
  for (const char* name : {"name=CalcSize", "name=CheckTrim", "name=TrimFile"}) {
    const std::string line = Calls(name).at(0);
    EXPECT_EQ("set", Field(line, "record")) << name;
    EXPECT_EQ("0", Field(line, "fileType")) << name;
    EXPECT_EQ("100", Field(line, "fileRef")) << name;
    EXPECT_EQ(Pilvart::UTF16to8(MediaPath("clip.mov")), Field(line, "path")) << name;
  }
  // The record comes first for 42 and 43, the file-access record first for 44.
  EXPECT_LT(Calls("name=CalcSize").at(0).find("record="),
            Calls("name=CalcSize").at(0).find("access="));
  EXPECT_GT(Calls("name=TrimFile").at(0).find("record="),
            Calls("name=TrimFile").at(0).find("access="));
  // Three calls with a begin and an end each. Opening and quieting declare no use, so nothing else
  // adds to the six.
  EXPECT_EQ(6u, uses.Events().size());
  EXPECT_EQ(0, uses.Balance(MediaPath("clip.mov")));
}

TEST_F(ImporterInstance, NoPluginCallFollowsAPeriodThatCouldNotBegin) {
  // The raw calls answer a plug-in failure number that translates to the begin's failure
  // (or to the general importer error where no number stands for it); the others answer
  // the failure itself.
  const struct {
    const char* mScript;
    bool mValid;
    // What the four raw calls return, followed by what that number translates to. In the first row
    // Failed has no number of its own, so 5 stands in and translates to the general importer
    // error; in the other rows the plug-in's 6 or 3 passes through and translates back exactly.
    int32_t mRaw;
    ZNK::Result mTranslated;
    // What CallAsyncModule returns. It speaks in results and not in plug-in numbers, so it can
    // pass on Failed itself.
    ZNK::Result mResult;
  } cases[] = {
      // A quiet, invalid instance cannot reopen.
      {"", false, 5, ML::kMLResult_ImporterGeneralError, ML::kMLResult_Failed},
      // The plug-in refuses the reopen.
      {"answer.39 = 6\n", true, 6, ML::kMLResult_ImporterBadImageSize,
       ML::kMLResult_ImporterBadImageSize},
      {"answer.39 = 3\n", true, 3, ML::kMLResult_ImporterUnsupported,
       ML::kMLResult_ImporterUnsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mScript);
    // Script settings stay in force until they are changed. Without the reset, answer.39 = 6 from
    // the second row would make the third row's first open fail.
    mPlugin.Reset();
    OstravinTest::FileUseRecorder uses;
    auto instance = MakeInstance();
    ASSERT_EQ(0, Open(instance));
    ASSERT_EQ(ML::kMLResult_Success, instance->QuietIfPossible(0));
    // Set only after a successful open and quiet, because the case is about a reopen: the instance
    // must have been open once and must need the file again.
    instance->SetIsValid(c.mValid);
    Script(c.mScript);
    const std::string before = mPlugin.Query("selectors");
    int record = 0;
    // One after the other on the same quiet instance. A failed begin leaves it quiet, so each call
    // has to try the reopen afresh and gets the same failure.
    const int32_t raw[] = {
        instance->CallSelectorWithFileRecord42(MF::BinaryData(), &record),
        instance->CallSelectorWithFileRecord43(MF::BinaryData(), &record),
        instance->TrimFile(MF::BinaryData(), &record),
        instance->UnquietAndCallImportModuleInstance(12, 0, nullptr, true, 0),
    };
    for (int32_t answer : raw) {
      EXPECT_EQ(c.mRaw, answer);
      EXPECT_EQ(c.mTranslated, ML::ImporterErrorToZNKResult(answer));
    }
    ImporterAsyncFrameRequest request = {};
    EXPECT_EQ(c.mResult, instance->CallAsyncModule(kImporterAsyncRequestFrame, &request, nullptr,
                                                   ZNK::Guid(), 0));
    // Nothing but the reopen attempts reached the plug-in.
    std::istringstream after(mPlugin.Query("selectors").substr(before.size()));
    // The new part begins with the comma that followed the old list. For example, ",39,39" splits
    // into an empty piece and two 39s, and the empty piece is skipped. If no reopen was tried,
    // there is nothing to split.
    for (std::string selector; std::getline(after, selector, ',');) {
      if (!selector.empty()) {
        EXPECT_EQ("39", selector);
      }
    }
    EXPECT_EQ(0, uses.Balance(MediaPath("clip.mov")));
  }
}

TEST_F(ImporterInstance, PathCallsGoWithoutAPeriodAndOthersInsideOne) {
  OstravinTest::FileUseRecorder uses;
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  ASSERT_EQ(ML::kMLResult_Success, instance->QuietIfPossible(0));
  // Selector 40 is the path call. It and selector 12 get different answers, so each result shows
  // which one was sent.
  Script("answer.40 = 17\nanswer.12 = 6\n");
  int record = 0;
  // The fourth argument decides whether the plug-in gets its first parameter: with false it is
  // null, with true it is set.
  EXPECT_EQ(17, instance->UnquietAndCallImportModuleInstance(kImporterSelectorPathCall, 0, &record,
                                                             false, 1));
  EXPECT_EQ("null", Field(LastCall("name=PathCall"), "p1"));
  EXPECT_EQ(17, instance->UnquietAndCallImportModuleInstance(kImporterSelectorPathCall, 0, &record,
                                                             true, 1));
  EXPECT_EQ("set", Field(LastCall("name=PathCall"), "p1"));
  // Path calls do not need the open file, so they neither declare a use nor reopen a quiet
  // instance.
  EXPECT_TRUE(uses.Events().empty());
  EXPECT_TRUE(instance->IsQuiet());

  // Selector 12 takes the other way: a period begins, the file is reopened with the last argument
  // as its reopen flag, and the raw 6 is returned. The two events are that period's begin and end.
  EXPECT_EQ(6, instance->UnquietAndCallImportModuleInstance(12, 0, &record, true, 1));
  EXPECT_EQ("1", Field(LastCall("name=OpenFile"), "reopen"));
  EXPECT_EQ("set", Field(LastCall("name=GetStreamAnalysisInfo"), "p1"));
  EXPECT_EQ(2u, uses.Events().size());
}

TEST_F(ImporterInstance, PathCallsBreakTheContractInSeparateProcessMode) {
  ContractCapture contracts;
  auto instance = MakeInstance();
  // Switched on after the instance was made, and still the call is refused: the mode is looked up
  // at the time of the call and not remembered from creation.
  ML::Ostravin::SetLoadImportersInSeparateProcess();
  contracts.ExpectInputContract(
      [&] {
        instance->UnquietAndCallImportModuleInstance(kImporterSelectorPathCall, 0, nullptr, false,
                                                     0);
      },
      "!Ostravin::GetLoadImportersInSeparateProcess()", "ImporterInstance");
}

TEST_F(ImporterInstance, SeparateProcessInstancesAreNeitherRegisteredNorQuietable) {
  ML::Ostravin::SetLoadImportersInSeparateProcess();
  Script("fileInfo.canBeQuieted = 1\n");
  auto instance = MakeInstance();
  // Before the module has been called there is no process handle, which reads as -1.
  EXPECT_EQ(-1, instance->GetImporterProcessHandle());
  ASSERT_EQ(0, Open(instance));
  SDKFileInfoRecord info = {};
  ASSERT_EQ(0, instance->GetFileInfo(0, 0, info, 0, 0));
  EXPECT_EQ(0, instance->GetImporterProcessHandle());  // what the module's call set
  // The plug-in did say that it can be quieted, but the separate process mode overrules its
  // answer. That keeps the instance out of the set as well as out of the open-file manager.
  EXPECT_FALSE(instance->GetCanBeQuieted());
  EXPECT_EQ(0, NewSetEntries());
  EXPECT_EQ(0, NewRegistrations());
}

TEST_F(ImporterInstance, TheAsynchronousImporterIsMadeOnceAndGoesWithTheQuiet) {
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  const uint8_t settings[] = {1, 2, 3};
  const MF::BinaryData data(settings, sizeof settings);

  ImporterAsyncFrameRequest frame = {};
  EXPECT_EQ(0,
            instance->CallAsyncModule(kImporterAsyncRequestFrame, &frame, &data, ZNK::Guid(), 0));
  // Kept to compare with the second request, whose record is of another type but must carry the
  // same importer's data.
  void* asyncPrivate = frame.asyncPrivate;
  const void* frameSettings = frame.privateSettings;
  const int32_t frameSettingsSize = frame.privateSettingsSize;
  EXPECT_NE(nullptr, asyncPrivate);
  // Compares addresses: the record points straight at the bytes of the caller's data object, so
  // that object has to live as long as the request uses them.
  EXPECT_EQ(data.Data(), frameSettings);
  EXPECT_EQ(3, frameSettingsSize);
  const auto creates = Calls("name=CreateAsyncImporter");
  ASSERT_EQ(1u, creates.size());
  EXPECT_EQ("1", Field(creates[0], "priv"));
  EXPECT_EQ("set", Field(creates[0], "settings"));

  ImporterSourceVideoRequest video = {};
  EXPECT_EQ(0,
            instance->CallAsyncModule(kImporterAsyncSourceVideo, &video, nullptr, ZNK::Guid(), 0));
  void* videoPrivate = video.privateData;
  const int32_t videoSettingsSize = video.privateSettingsSize;
  EXPECT_EQ(asyncPrivate, videoPrivate);
  EXPECT_EQ(0, videoSettingsSize);
  // Still one creation: the second request found the importer that the first one had made.
  EXPECT_EQ(1u, Calls("name=CreateAsyncImporter").size());
  EXPECT_EQ("2", Field(Calls("async=3").at(0), "asyncID"));

  // The entry's answers 1, 2 and 3 are plug-in errors 3, 5 and 28.
  for (auto [answer, error] : {std::pair{1, 3}, std::pair{2, 5}, std::pair{3, 28}}) {
    // The asynchronous entry has its own small set of answers, which are mapped to plug-in errors
    // first and to results after that. Answer 2, for instance, becomes error 5 and then the result
    // for 5.
    Script("async.answer = " + std::to_string(answer) + "\n");
    EXPECT_EQ(
        ML::ImporterErrorToZNKResult(error),
        instance->CallAsyncModule(kImporterAsyncCancelFrameRequest, &frame, &data, ZNK::Guid(), 0))
        << answer;
  }
  // Other codes leave the record alone.
  int untouched = 7;
  Script("async.answer = 0\n");
  // For the frame and source video requests the call fills in fields of the record. With a code it
  // does not know it cannot tell the record's type, so writing there could overrun this single
  // int.
  EXPECT_EQ(0, instance->CallAsyncModule(9, &untouched, nullptr, ZNK::Guid(), 0));
  EXPECT_EQ(7, untouched);

  // Quieting stops and disposes of it; the next request makes a new one.
  ASSERT_EQ(ML::kMLResult_Success, instance->QuietIfPossible(0));
  ASSERT_EQ(1u, Calls("async=2").size());
  ASSERT_EQ(1u, Calls("async=4").size());
  EXPECT_EQ("2", Field(Calls("async=4").at(0), "asyncID"));
  EXPECT_EQ("0", mPlugin.Query("asyncImporters"));
  EXPECT_EQ(0,
            instance->CallAsyncModule(kImporterAsyncRequestFrame, &frame, &data, ZNK::Guid(), 0));
  // The second creation shows that the quiet also made the instance forget the old importer;
  // otherwise the request would have gone to one already disposed of.
  EXPECT_EQ(2u, Calls("name=CreateAsyncImporter").size());
}

TEST_F(ImporterInstance, AsynchronousImportersThatCannotBeMadeAnswerWithoutACall) {
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  ImporterAsyncFrameRequest frame = {};
  // Selector 46 creates the importer, and its failure is passed on in translated form.
  Script("answer.46 = 4\n");
  EXPECT_EQ(ML::kMLResult_OutOfMemory,
            instance->CallAsyncModule(kImporterAsyncRequestFrame, &frame, nullptr, ZNK::Guid(), 0));
  // Creation succeeds this time but supplies no entry to call, which is answered as unsupported.
  // That the answer changed also shows that a failed creation is tried again at the next request.
  Script("answer.46 = 0\nasync.entry = none\n");
  EXPECT_EQ(ML::kMLResult_ImporterUnsupported,
            instance->CallAsyncModule(kImporterAsyncRequestFrame, &frame, nullptr, ZNK::Guid(), 0));
  EXPECT_EQ(0u, Calls("async=0").size());
}

TEST_F(ImporterInstance, TimeInfoIsADateAndATimeOfDay) {
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  Script(
      "time.day = 31\ntime.month = 12\ntime.year = 2024\ntime.hours = 23\ntime.minutes = 59\n"
      "time.seconds = 59.5\n");
  ML::MediaDate date;
  ZNK::Time timeOfDay;
  ASSERT_EQ(0, instance->GetTimeInfo(MF::BinaryData(), date, timeOfDay));
  EXPECT_EQ(ML::MediaDate(31, 12, 2024), date);
  // The time of day is counted in seconds from midnight: 82800 + 3540 + 59.5 = 86399.5. The half
  // second has to survive the conversion.
  EXPECT_EQ(ZNK::Time::FromSeconds(23 * 3600 + 59 * 60 + 59.5), timeOfDay);
  const std::string line = Calls("name=GetTimeInfo").at(0);
  EXPECT_EQ("1", Field(line, "record.zeroed"));
  EXPECT_EQ("1", Field(line, "priv"));
}

TEST_F(ImporterInstance, TimeInfoOutsideADateOrATimeOfDayIsUnsupported) {
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  // Every field is valid and the answer is 0, so each case below can fail only through the one
  // line added to it. Resetting the answer matters, as the first two cases change it.
  const std::string valid =
      "time.day = 1\ntime.month = 1\ntime.year = 2000\ntime.hours = 0\ntime.minutes = 0\n"
      "time.seconds = 0\nanswer.55 = 0\n";
  // The edges just outside each range, plus values that break careless checks: 2147483647 hours
  // times 3600 overflows 32 bits, and nan makes every ordered comparison false, so a test for too
  // small or too large alone would let it through. A failing plug-in answer gives the same result
  // as a bad value, whatever its number.
  const char* const bad[] = {
      "answer.55 = 4",       "answer.55 = 17",    "time.day = 0",         "time.day = 32",
      "time.month = 13",     "time.year = 0",     "time.hours = 24",      "time.hours = 2147483647",
      "time.hours = -1",     "time.minutes = 60", "time.seconds = nan",   "time.seconds = inf",
      "time.seconds = -0.5", "time.seconds = 61", "time.seconds = 1e300",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    // The added line comes last and so replaces the valid setting of the same name.
    Script(valid + line + "\n");
    // The 9s are markers. On failure both outputs must be left as the caller had them, even when
    // the date was fine and just the time was wrong.
    ML::MediaDate date(9, 9, 9);
    ZNK::Time timeOfDay = ZNK::Time::FromTicks(9);
    EXPECT_EQ(ML::kMLResult_ImporterUnsupported,
              instance->GetTimeInfo(MF::BinaryData(), date, timeOfDay));
    EXPECT_EQ(ML::MediaDate(9, 9, 9), date);
    EXPECT_EQ(9, timeOfDay.GetTicks());
  }
  // Seconds may run up to but not including 61: 60.5 is accepted here, while 61 is refused above.
  Script(valid + "time.seconds = 60.5\n");  // a leap second
  ML::MediaDate date;
  ZNK::Time timeOfDay;
  EXPECT_EQ(0, instance->GetTimeInfo(MF::BinaryData(), date, timeOfDay));
}

TEST_F(ImporterInstance, FileInfoSetsQuietabilityAndTheInstanceString) {
  Script(
      "info.hasInstanceString = 1\nfileInfo.canBeQuieted = 1\n"
      "fileInfo.instanceString = Take 2\n");
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  SDKFileInfoRecord info = {};
  // Left over from the caller. If it were passed on, a plug-in that ignores the field would seem
  // to have agreed to being quieted.
  info.canBeQuieted = 1;  // the plug-in must see 0
  ASSERT_EQ(0, instance->GetFileInfo(0, 0, info, 0, 0));
  const std::string line = Calls("name=GetFileInfo").at(0);
  EXPECT_EQ("0", Field(line, "canBeQuieted.in"));
  EXPECT_EQ(std::to_string(OstravinTest::kTestFileType), Field(line, "fileType"));
  EXPECT_EQ("100", Field(line, "fileRef"));
  EXPECT_TRUE(instance->GetCanBeQuieted());
  UTF16String text;
  instance->GetInstanceString(text);
  EXPECT_EQ(u"Take 2", text);

  // A text that fills its field without an end is read to the field's end only; an empty
  // one leaves the instance string as it was. Quietability follows every answer.
  Script("fileInfo.canBeQuieted = 0\nfileInfo.instanceString = " + std::string(300, 'x') + "\n");
  info.sessionID = 0x00410041;  // would read on as "AA"
  ASSERT_EQ(0, instance->GetFileInfo(0, 0, info, 0, 0));
  instance->GetInstanceString(text);
  // 256 of the 300 characters fit the field, which leaves no room for an end mark. The reader has
  // to stop at the field's size, or the sessionID set above would be appended.
  EXPECT_EQ(UTF16String(256, u'x'), text);
  EXPECT_FALSE(instance->GetCanBeQuieted());
  Script("fileInfo.instanceString = \n");
  ASSERT_EQ(0, instance->GetFileInfo(0, 0, info, 0, 0));
  instance->GetInstanceString(text);
  EXPECT_EQ(UTF16String(256, u'x'), text);
}

TEST_F(ImporterInstance, FileInfoEntersTheSetWhateverThePluginAnswers) {
  // Answer 19 makes the call fail as NoMoreStreams, yet the quietability the plug-in wrote is
  // still taken over and the instance enters the set.
  Script("answer.37 = 19\nfileInfo.canBeQuieted = 1\n");
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  SDKFileInfoRecord info = {};
  EXPECT_EQ(ML::kMLResult_ImporterNoMoreStreams, instance->GetFileInfo(0, 0, info, 0, 0));
  EXPECT_EQ(1, NewSetEntries());
  // Without the capability the plug-in's text is not the instance string.
  Script("answer.37 = 0\nfileInfo.instanceString = Ignored\n");
  ASSERT_EQ(0, instance->GetFileInfo(0, 0, info, 0, 0));
  UTF16String text;
  instance->GetInstanceString(text);
  EXPECT_EQ(u"", text);
}

TEST_F(ImporterInstance, AResolvedPathReplacesTheFilePathAndIsAlwaysFreed) {
  auto instance = MakeInstance();
  const UTF16String original = MediaPath("clip.mov");
  // The rows run in order on one instance, so the expected path carries over: the last two change
  // nothing and still show c.mov from the third. A path is taken over with answer 0 and also with
  // 17, though 17 is reported as declined, but not with 4 and not when it is empty.
  struct Case {
    const char* script;
    ZNK::Result result;
    UTF16String path;
  } const cases[] = {
      {"answer.38 = 0\nresolve.path = /moved/a.mov\n", 0, u"/moved/a.mov"},
      {"answer.38 = 17\nresolve.path = /moved/b.mov\n", ML::kMLResult_ImporterDeclined,
       u"/moved/b.mov"},
      // The block is read within its size when the plug-in left out the NUL.
      {"answer.38 = 0\nresolve.path = /moved/c.mov\nresolve.terminated = 0\n", 0, u"/moved/c.mov"},
      {"answer.38 = 4\nresolve.path = /moved/d.mov\nresolve.terminated = 1\n",
       ML::kMLResult_OutOfMemory, u"/moved/c.mov"},
      {"answer.38 = 0\nresolve.path = \n", 0, u"/moved/c.mov"},
  };
  int value = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Script(c.script);
    EXPECT_EQ(c.result, instance->ResolveFilePath(&value, nullptr));
    UTF16String path;
    instance->GetFilePath(path);
    EXPECT_EQ(c.path, path);
  }
  const auto calls = Calls("name=ResolvePath");
  ASSERT_EQ(5u, calls.size());
  EXPECT_EQ(Pilvart::UTF16to8(original), Field(calls[0], "path"));
  EXPECT_EQ("0", Field(calls[0], "fileType"));
  EXPECT_EQ("set", Field(calls[0], "value"));
  // The second call was given the path that the first one resolved, so each resolution starts from
  // the latest path and not from the original.
  EXPECT_EQ("/moved/a.mov", Field(calls[1], "path"));  // the new path is the instance's
  // The module given is used in place of the instance's.
  auto other = OstravinTest::MakeModule("TestImporter");
  Script("resolve.path = /moved/e.mov\n");
  EXPECT_EQ(0, instance->ResolveFilePath(&value, other.Get()));
  // The second module was not loaded by anything else here, so its being loaded proves that the
  // call went to it.
  EXPECT_TRUE(other->IsLoaded());
}

TEST_F(ImporterInstance, FileCountsAboveAThousandAreRefused) {
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  EXPECT_EQ(1, instance->GetFileCount());
  EXPECT_EQ(1, NewOpenFiles());
  // 0 to 1000 is accepted; anything above or below is refused with -1. The smallest int32 is
  // included because negating it overflows, which a check on the absolute value would trip over.
  for (auto [count, answer] :
       {std::pair{1000, 0}, std::pair{1001, -1}, std::pair{-1, -1},
        std::pair{std::numeric_limits<int32_t>::min(), -1}, std::pair{0, 0}, std::pair{12, 0}}) {
    SCOPED_TRACE(count);
    const int32_t before = instance->GetFileCount();
    EXPECT_EQ(answer, instance->SetFileCount(count));
    // A refused count leaves the earlier one standing: after 1000 is accepted, 1001 and both
    // negative counts still read back as 1000.
    const int32_t now = answer == 0 ? count : before;
    EXPECT_EQ(now, instance->GetFileCount());
    // The registration follows the count.
    EXPECT_EQ(now, NewOpenFiles());
    // Holds for a count of 0 too: the instance stays registered and merely adds no open files to
    // the total.
    EXPECT_TRUE(MF::FileManager::IsRegistered(Owner(instance), 0));
  }
}

TEST_F(ImporterInstance, DeferredProcessingAndTheModulesOperations) {
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  int record = 0;
  // The answer comes back translated here, so 17 has to arrive as ImporterDeclined.
  Script("answer.48 = 17\n");
  EXPECT_EQ(ML::kMLResult_ImporterDeclined,
            instance->DoDeferredProcessing(MF::BinaryData(), &record));
  const std::string line = Calls("name=DeferredProcessing").at(0);
  EXPECT_EQ("set", Field(line, "p1"));
  EXPECT_EQ("null", Field(line, "p2"));
  EXPECT_EQ(0, instance->CancelOperation());
  // Starts as a real, unique value so that the null found afterwards proves that the call wrote to
  // it.
  ZNK::Guid guid = ZNK::Guid::CreateUnique();
  instance->GetOperationGuid(guid, MF::BinaryData(), ZNK::Guid(), 0, &record);
  EXPECT_TRUE(guid.IsNull());
  ZNK::InterfaceRef<ML::IImporterModulePrivate> module;
  instance->GetModule(module);
  // Cast to the interface before comparing, because a class with several bases can have a
  // different address for each of them.
  EXPECT_EQ(static_cast<ML::IImporterModulePrivate*>(mModule.Get()), module.Get());
  EXPECT_EQ(OstravinTest::kTestFileType, instance->GetFileType());
}

TEST_F(ImporterInstance, MissingModulesAndEndsWithoutBeginsAreRefused) {
  auto instance = ML::ImporterInstance::Create();
  // Create alone gives the instance no module. Opening reports that with an exception and not with
  // a result code, and Initialize refuses a null module in the same way.
  EXPECT_THROW(Open(instance), ZNK::NullInterfaceException);
  EXPECT_THROW(instance->Initialize(nullptr, 0, false, 0), ZNK::NullInterfaceException);

  ContractCapture contracts;
  // The end looks up the running period's count and finds no entry, since nothing was begun. The
  // contract catches this before a count that does not exist could be lowered.
  contracts.ExpectInputContract([&] { instance->UnquietPeriodEnd(); }, "it != mUnquietCount.end()",
                                "ImporterInstance");
}

}  // namespace
