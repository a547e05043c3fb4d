// The module base: static selectors, instance strings, the creation of media info through
// the importer creators, and the accelerator's reattach call.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Importer/ImporterCreation.h"
#include "Importer/ResultCodes.h"
#include "ModuleFixture.h"
#include "ZNK/Object.h"

namespace {

using OstravinTest::MakeModule;
using OstravinTest::ModuleTest;
using Pilvart::UTF16String;

TEST(ImporterModuleSelectors, StaticSelectorsAreExactlyTheOnesWithoutAFile) {
  const std::set<int32_t> expected = {0, 1, 14, 28, 36, 38, 41, 50, 54};
  auto module = ML::LocalImporterModule::Create();
  for (int32_t selector = -1; selector <= 60; ++selector) {
    SCOPED_TRACE(selector);
    EXPECT_EQ(expected.count(selector) == 1, module->SelectorIsStatic(selector));
  }
}

// Media info handed out by the test creators.
class FakeMediaInfo final : public ZNK::Object<BE::IMediaInfo> {
 public:
  explicit FakeMediaInfo(UTF16String inPath) : mPath(std::move(inPath)) {}
  UTF16String GetFilePath() override { return mPath; }

 private:
  UTF16String mPath;
};

// What the creators were asked, in order.
struct CreationLog {
  std::vector<std::string> calls;
  ZNK::Result setupAnswer = 0;
  ZNK::Result initializeAnswer = 0;
  UTF16String replacedPath;
  intptr_t timelineID = -1;
  int64_t timeTicks = -1;
};

class FakeImporter final : public ML::ImporterUnderConstruction {
 public:
  FakeImporter(CreationLog& ioLog, bool inFile) : mLog(ioLog), mFile(inFile) {}
  ~FakeImporter() override { mLog.calls.push_back("released"); }

  bool IsFileImporter() const override { return mFile; }
  void SetFirstInstanceFilePath(const UTF16String& inPath) override {
    mLog.calls.push_back("path " + Pilvart::UTF16to8(inPath));
  }
  ZNK::Result EditSettings(MF::BinaryData& ioPrivateData, ML::ImporterPreferences&, int32_t inGroup,
                           intptr_t inTimelineID, ZNK::Time inTime, UTF16String& ioPath) override {
    mLog.calls.push_back("setup " + std::to_string(inGroup));
    mLog.timelineID = inTimelineID;
    mLog.timeTicks = inTime.GetTicks();
    if (!mLog.replacedPath.empty()) ioPath = mLog.replacedPath;
    ioPrivateData = MF::BinaryData("set", 3);
    return mLog.setupAnswer;
  }
  ZNK::Result Initialize(const UTF16String& inPath, bool& outFlag, MF::BinaryData&,
                         ML::ImporterPreferences&, bool inNoSetup) override {
    mLog.calls.push_back("initialize " + Pilvart::UTF16to8(inPath) + (inNoSetup ? " nosetup" : ""));
    outFlag = true;
    mPath = inPath;
    return mLog.initializeAnswer;
  }
  ZNK::InterfaceRef<BE::IMediaInfo> GetMediaInfo() override {
    return ZNK::MakeObject<FakeMediaInfo>(mPath);
  }

 private:
  CreationLog& mLog;
  bool mFile;
  UTF16String mPath;
};

class ModuleCreation : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ML::ImporterCreationHooks hooks;
    hooks.mCreateFileImporter = [this](const ZNK::InterfaceRef<ML::IMediaModule>& inModule,
                                       int32_t inType, ZNK::FrameRate, ZNK::FrameRate,
                                       const ZNK::ParamRect<ZNK::CRect>&,
                                       const MF::PixelAspectRatio&, bool inNumberedStills) {
      EXPECT_TRUE(inModule);
      mLog.calls.push_back("file " + std::to_string(inType) + (inNumberedStills ? " stills" : ""));
      return std::make_unique<FakeImporter>(mLog, true);
    };
    hooks.mCreateSyntheticImporter =
        [this](const ZNK::InterfaceRef<ML::IMediaModule>&, int32_t inType, ZNK::FrameRate,
               ZNK::FrameRate, const ZNK::ParamRect<ZNK::CRect>&, const MF::PixelAspectRatio&) {
          mLog.calls.push_back("synthetic " + std::to_string(inType));
          return std::make_unique<FakeImporter>(mLog, false);
        };
    mPreviousHooks = ML::SetImporterCreationHooks(hooks);
  }
  void TearDown() override {
    ML::SetImporterCreationHooks(mPreviousHooks);
    ModuleTest::TearDown();
  }

  // A module described by loading the test importer with these capabilities.
  ZNK::InterfaceRef<ML::LocalImporterModule> Described(const std::string& inInfo) {
    mPlugin.Reset();
    Script(inInfo);
    auto module = MakeModule("TestImporter");
    ZNK::RegistryKey key = FreshKey();
    bool answer = false;
    EXPECT_EQ(0, module->WriteCache(key, &answer));
    return module;
  }

  ZNK::Result Create(ML::LocalImporterModule& inModule, ZNK::InterfaceRef<BE::IMediaInfo>& outInfo,
                     MF::BinaryData& ioData, bool inNoSetup, bool inByPath) {
    ML::ImporterPreferences preferences;
    bool flag = false;
    return inModule.CreateMediaInfo(outInfo, u"/media/clip.abc", 7, ioData, preferences,
                                    ZNK::FrameRate(25.0), ZNK::FrameRate(48000.0),
                                    ZNK::ParamRect<ZNK::CRect>(0, 0, 720, 576),
                                    MF::kPixelAspectRatio_Square, true, flag, inNoSetup, inByPath);
  }

  CreationLog mLog;
  ML::ImporterCreationHooks mPreviousHooks;
};

TEST_F(ModuleCreation, FileLessModulesMakeSyntheticImportersUnlessImportingByPath) {
  struct Case {
    const char* info;
    bool byPath;
    const char* created;
  };
  const Case cases[] = {{"info.noFile = 0", false, "file 7 stills"},
                        {"info.noFile = 0", true, "file 7 stills"},
                        {"info.noFile = 1", false, "synthetic 7"},
                        {"info.noFile = 1", true, "file 7 stills"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.info) + (c.byPath ? " by path" : ""));
    auto module = Described(c.info);
    mLog = CreationLog();
    ZNK::InterfaceRef<BE::IMediaInfo> info;
    MF::BinaryData data;
    EXPECT_EQ(0, Create(*module, info, data, false, c.byPath));
    ASSERT_TRUE(info);
    EXPECT_EQ(u"/media/clip.abc", info->GetFilePath());
    EXPECT_EQ(std::vector<std::string>({c.created, "initialize /media/clip.abc", "released"}),
              mLog.calls);
  }
}

TEST_F(ModuleCreation, TheSetupRunsOnlyForEmptyPrivateDataWithoutTheNoSetupFlag) {
  auto previous = ML::GetImporterCreationHooks();
  auto hooks = previous;
  hooks.mGetActiveSequenceAndTime = [](intptr_t& outSequence, ZNK::Time& ioTime) {
    EXPECT_EQ(ZNK::kTime_Zero, ioTime);
    outSequence = 42;
    ioTime = ZNK::Time::FromTicks(1000);
  };
  ML::SetImporterCreationHooks(hooks);

  struct Case {
    const char* info;
    bool withData;
    bool noSetup;
    bool setup;
  };
  const Case cases[] = {{"info.hasSetup = 1", false, false, true},
                        {"info.hasSetup = 1", true, false, false},
                        {"info.hasSetup = 1", false, true, false},
                        {"info.hasSetup = 0", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.info << " data " << c.withData << " noSetup " << c.noSetup);
    auto module = Described(c.info);
    mLog = CreationLog();
    mLog.replacedPath = u"/media/chosen.abc";
    ZNK::InterfaceRef<BE::IMediaInfo> info;
    MF::BinaryData data = c.withData ? MF::BinaryData("old", 3) : MF::BinaryData();
    EXPECT_EQ(0, Create(*module, info, data, c.noSetup, true));
    std::vector<std::string> expected = {"file 7 stills"};
    if (c.setup) {
      expected.insert(expected.end(), {"path /media/clip.abc", "setup 0",
                                       "initialize /media/chosen.abc", "released"});
      EXPECT_EQ(42, mLog.timelineID);
      EXPECT_EQ(1000, mLog.timeTicks);
      EXPECT_EQ(MF::BinaryData("set", 3), data);
    } else {
      expected.insert(
          expected.end(),
          {std::string("initialize /media/clip.abc") + (c.noSetup ? " nosetup" : ""), "released"});
    }
    EXPECT_EQ(expected, mLog.calls);
  }
}

TEST_F(ModuleCreation, ADeclinedOrFailedSetupOrInitialisationGivesNoMediaInfo) {
  struct Case {
    ZNK::Result setup;
    ZNK::Result initialize;
    ZNK::Result result;
    bool initialized;
  };
  const Case cases[] = {
      {ML::kMLResult_ImporterDeclined, 0, ML::kMLResult_ImporterDeclined, false},
      {ML::kMLResult_Cancelled, 0, ML::kMLResult_Cancelled, false},
      {0, ML::kMLResult_UnsupportedFileType, ML::kMLResult_UnsupportedFileType, true},
      {0, ML::kMLResult_ImporterNoInfo, ML::kMLResult_ImporterNoInfo, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    auto module = Described("info.hasSetup = 1");
    mLog = CreationLog();
    mLog.setupAnswer = c.setup;
    mLog.initializeAnswer = c.initialize;
    ZNK::InterfaceRef<BE::IMediaInfo> info;
    MF::BinaryData data;
    EXPECT_EQ(c.result, Create(*module, info, data, false, true));
    // A declined setup hands nothing out; an initialisation's own success code does.
    EXPECT_EQ(c.initialized && c.result >= 0, bool(info));
    EXPECT_EQ(c.initialized, mLog.calls.size() == 5);
    EXPECT_EQ("released", mLog.calls.back());
  }

  // Without creators nothing can be made.
  ML::SetImporterCreationHooks(ML::ImporterCreationHooks());
  auto module = Described("");
  ZNK::InterfaceRef<BE::IMediaInfo> info;
  MF::BinaryData data;
  EXPECT_EQ(ML::kMLResult_ImporterUnsupported, Create(*module, info, data, false, true));
  EXPECT_FALSE(info);
}

using ModuleBase = ModuleTest;

TEST_F(ModuleBase, InstanceStringsAreTheFileTypesInDecimal) {
  Script("format = 1\nformat.extensions = a\nformat = -2\nformat.extensions = b\n");
  auto module = MakeModule("TestImporter");
  ZNK::RegistryKey key = FreshKey();
  bool answer = false;
  ASSERT_EQ(0, module->WriteCache(key, &answer));
  std::vector<UTF16String> strings = {u"kept"};
  module->GetSupportedInstanceStrings(strings);
  EXPECT_EQ(std::vector<UTF16String>({u"kept", u"1", u"-2"}), strings);
  EXPECT_TRUE(module->CheckPriority(0));
  EXPECT_FALSE(module->CheckPriority(1));
}

TEST_F(ModuleBase, ReattachingAnAcceleratorSendsBothPathsAndTranslatesTheAnswer) {
  auto module = MakeModule("TestImporter");
  Script("answer.50 = 0\n");
  EXPECT_EQ(0, module->ReattachAccelerator(u"/a/src.mov", u"/b/dst.mov"));
  Script("answer.50 = 6\n");
  EXPECT_EQ(ML::kMLResult_ImporterBadImageSize, module->ReattachAccelerator(u"/a", u"/b"));
  Script("answer.50 = 5\n");
  EXPECT_EQ(ML::kMLResult_ImporterGeneralError, module->ReattachAccelerator(u"/a", u"/b"));
  EXPECT_NE(std::string::npos,
            mPlugin.Query("log").find("paths=set source=/a/src.mov destination=/b/dst.mov"));
}

}  // namespace
