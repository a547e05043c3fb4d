// The scriptable test importer as a host sees it: loaded with dlopen, called through its
// entry with real records, scripted in-process and through its environment.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "SDK/ImporterSDK.h"
#include "Support/TestEnvironment.h"
#include "Support/TestImporterClient.h"

namespace {

using OstravinTest::TestImporterClient;

std::string ReadFile(const std::filesystem::path& inPath) {
  std::ifstream file(inPath);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void* Index(std::intptr_t inIndex) { return reinterpret_cast<void*>(inIndex); }

// The records a host passes with selector 0 and 14, preset as the host presets them.
struct HostRecords {
  ImpUTF16Char handlerName[kImporterHandlerNameLength] = {};
  ImporterInfoRecord info = {};
  ImporterFormatRecord format = {};
  ImpClassDataFuncs classFuncs = {};
  ImpCallbackFuncs callbacks = {&classFuncs, nullptr, nullptr};
  piSuites suites = {};
  ImporterStandardParms stdParms = {kImporterStandardParmsVersion, &callbacks, &suites};

  HostRecords() {
    info.importerType = 0x54534554;
    info.keepLoaded = 1;
    info.acceleratorHandlerName = handlerName;
  }
  ImporterFormatRecord* FreshFormat() {
    format = ImporterFormatRecord();
    return &format;
  }
};

class TestImporterTest : public testing::Test {
 protected:
  TestImporterClient mPlugin;
  HostRecords mHost;

  void SetUp() override { ASSERT_TRUE(mPlugin.IsLoaded()) << mPlugin.LoadError(); }
};

TEST_F(TestImporterTest, ScriptedInitFillsTheInfoRecordAndLogsThePreset) {
  ASSERT_EQ(0, mPlugin.Script("info.priority = -5\n"
                              "info.canTrim = 1\n"
                              "info.noFile = 1\n"
                              "info.canValidatePrefs = 1\n"
                              "info.acceleratorHandler = Accel\n"
                              "answer.0 = 400\n"));
  EXPECT_EQ(400, mPlugin.Call(kImporterSelectorInit, &mHost.info, nullptr, &mHost.stdParms));
  EXPECT_EQ(-5, mHost.info.priority);
  EXPECT_EQ(1, mHost.info.canTrim);
  EXPECT_EQ(1, mHost.info.noFile);
  EXPECT_EQ(1, mHost.info.canValidatePrefs);
  EXPECT_EQ(0, mHost.info.canSave);
  EXPECT_EQ(0x54534554, mHost.info.importerType);
  EXPECT_EQ(std::u16string(u"Accel"), std::u16string(mHost.handlerName));

  std::string log = mPlugin.Query("log");
  EXPECT_NE(std::string::npos, log.find("selector=0 name=Init std.version=9 std.funcs=set "
                                        "std.suites=set info=set info.importerType=1414743380 "
                                        "info.keepLoaded=1 info.handlerName=set "
                                        "info.othersZero=1 answer=400"))
      << log;
}

TEST_F(TestImporterTest, FormatListEndsWith301AndFillsEveryField) {
  std::string longName(300, 'n');
  ASSERT_EQ(0, mPlugin.Script("format = SMPL\n"
                              "format.flags = 16\n"
                              "format.name = Sample\n"
                              "format.shortName = Smp\n"
                              "format.extensions = abc, de\n"
                              "format.canWriteMetaData = 1\n"
                              "format.importerWritesMetaData = 1\n"
                              "format = 2\n"
                              "format.name = " +
                              longName + "\n" + "format.extensions =\n"));

  ASSERT_EQ(0, mPlugin.Call(14, Index(0), mHost.FreshFormat()));
  EXPECT_EQ(0x4c504d53, mHost.format.fileType);
  EXPECT_EQ(16, mHost.format.flags);
  EXPECT_EQ(1, mHost.format.canWriteMetaData);
  EXPECT_EQ(1, mHost.format.importerWritesMetaData);
  EXPECT_STREQ("Sample", mHost.format.formatName);
  EXPECT_STREQ("Smp", mHost.format.formatShortName);
  EXPECT_EQ(0, std::memcmp("abc\0de\0\0", mHost.format.extensionList, 8));

  // A name longer than its field fills it without a terminator.
  ASSERT_EQ(0, mPlugin.Call(14, Index(1), mHost.FreshFormat()));
  EXPECT_EQ(2, mHost.format.fileType);
  EXPECT_EQ(longName.substr(0, kImporterFormatNameLength),
            std::string(mHost.format.formatName, kImporterFormatNameLength));
  EXPECT_EQ(0, mHost.format.extensionList[0]);

  EXPECT_EQ(301, mPlugin.Call(14, Index(2), mHost.FreshFormat()));
  EXPECT_EQ(0, mHost.format.fileType);
  EXPECT_EQ(301, mPlugin.Call(14, Index(-1), mHost.FreshFormat()));
  EXPECT_EQ("14,14,14,14", mPlugin.Query("selectors"));
  EXPECT_NE(std::string::npos, mPlugin.Query("log").find("index=2 record=set record.zeroed=1"));
}

TEST_F(TestImporterTest, PastTheEndModesKeepTheListGoing) {
  struct Case {
    const char* mode;
    std::int32_t answer;
    std::int32_t fileType;
  };
  const Case cases[] = {{"end", 301, 0}, {"repeat", 0, 7}, {"0", 0, 0}, {"2", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    mPlugin.Reset();
    ASSERT_EQ(0, mPlugin.Script(std::string("format = 7\nformats.pastEnd = ") + c.mode));
    for (std::intptr_t index : {1, 50, 20000}) {
      EXPECT_EQ(c.answer, mPlugin.Call(14, Index(index), mHost.FreshFormat()));
      EXPECT_EQ(c.fileType, mHost.format.fileType);
    }
  }
}

TEST_F(TestImporterTest, SubtypeListsAreMemoryShellBlocksOfTheScriptedSize) {
  struct Case {
    const char* extra;
    std::size_t bytes;
    int wholeEntries;
  };
  const Case cases[] = {{"", 1032, 2},
                        {"format.subtypeBytes = 1100\n", 1100, 2},
                        {"format.subtypeBytes = 516\n", 516, 1},
                        {"format.subtypeBytes = 0\n", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    mPlugin.Reset();
    ASSERT_EQ(0, mPlugin.Script(std::string("format = 5\n"
                                            "format.subtype = 1: First\n"
                                            "format.subtype = ABCD:Second\n"
                                            "format.subtypesAnswer = 12\n") +
                                c.extra));
    void* list = nullptr;
    EXPECT_EQ(12, mPlugin.Call(54, Index(5), &list));
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(c.bytes, DyGetPtrSize(list));
    const auto* entries = static_cast<const unsigned char*>(list);
    for (int i = 0; i < c.wholeEntries; ++i) {
      ImporterSubtypeEntry entry;
      std::memcpy(&entry, entries + i * sizeof entry, sizeof entry);
      EXPECT_EQ(i == 0 ? 1 : 0x44434241, entry.subtype);
      ImpUTF16Char name[kImporterSubtypeNameLength];
      std::memcpy(name, entries + i * sizeof entry + offsetof(ImporterSubtypeEntry, name),
                  sizeof name);
      EXPECT_EQ(std::u16string(i == 0 ? u"First" : u"Second"), std::u16string(name));
    }
    DyDisposePtr(list);
  }

  // A format without subtypes, and a file type the plug-in does not know, give no list.
  ASSERT_EQ(0, mPlugin.Script("format = 6\n"));
  for (std::intptr_t fileType : {6, 99}) {
    void* list = nullptr;
    EXPECT_EQ(0, mPlugin.Call(54, Index(fileType), &list));
    EXPECT_EQ(nullptr, list);
  }
}

TEST_F(TestImporterTest, VersionProbesFollowTheScriptedVersion) {
  struct Case {
    const char* version;
    std::int32_t answer36;
    std::int32_t answer28;
  };
  const Case cases[] = {{"8", 101, 100}, {"7", 3, 100}, {"none", 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    mPlugin.Reset();
    ASSERT_EQ(0, mPlugin.Script(std::string("version = ") + c.version));
    EXPECT_EQ(c.answer36, mPlugin.Call(36, nullptr, nullptr));
    EXPECT_EQ(c.answer28, mPlugin.Call(28, nullptr, nullptr));
  }
}

TEST_F(TestImporterTest, ScriptedAnswersAndThrowsComeOutOfTheEntry) {
  ASSERT_EQ(0,
            mPlugin.Script("answer.12 = 7\nanswer.default = 0\nthrow.1 = int\nthrow.14 = std\n"));
  EXPECT_EQ(7, mPlugin.Call(12, nullptr, Index(8)));
  EXPECT_EQ(0, mPlugin.Call(40, nullptr, nullptr));
  EXPECT_THROW(mPlugin.Call(14, Index(0), mHost.FreshFormat()), std::runtime_error);
  EXPECT_THROW(mPlugin.Call(1, nullptr, nullptr), int);

  EXPECT_EQ("12,40,14,1", mPlugin.Query("selectors"));
  std::string log = mPlugin.Query("log");
  EXPECT_NE(std::string::npos,
            log.find("selector=12 name=GetStreamAnalysisInfo std=null p1=null p2=set answer=7"));
  EXPECT_NE(std::string::npos, log.find("selector=14 name=GetIndexedFileType std=null index=0 "
                                        "record=set record.zeroed=1 threw=std"));
  EXPECT_NE(std::string::npos, log.find("selector=1 name=Shutdown std=null threw=int"));
}

TEST_F(TestImporterTest, BadScriptLinesAreReportedAndStopTheScript) {
  const char* bad[] = {"info.bogus = 1", "priority",        "format.name = orphan", "version = 9",
                       "answer.x = 1",   "throw.3 = maybe", "format = TOOLONG"};
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    mPlugin.Reset();
    EXPECT_EQ(2, mPlugin.Script(std::string("# comment\n") + line + "\ninfo.canSave = 1\n"));
    EXPECT_NE(std::string::npos, mPlugin.Query("errors").find("line 2"));
    mPlugin.Call(0, &mHost.info, nullptr);
    EXPECT_EQ(0, mHost.info.canSave);
  }
  EXPECT_EQ("<unknown query nonsense>", mPlugin.Query("nonsense"));
}

// The environment settings must be in place before the library is loaded, so these tests
// load it themselves instead of through the fixture.
TEST(TestImporterEnvironment, ScriptAndLogFilesComeFromTheEnvironment) {
  auto dir = OstravinTest::MakeTempDir("env");
  std::ofstream(dir / "script.txt") << "info.priority = 42\nversion = 7\nbogus line\n";
  setenv(TestImporterClient::EnvName("TestImporter", "SCRIPT").c_str(),
         (dir / "script.txt").c_str(), 1);
  setenv(TestImporterClient::EnvName("TestImporter", "LOG").c_str(), (dir / "log.txt").c_str(), 1);

  TestImporterClient plugin;
  ASSERT_TRUE(plugin.IsLoaded()) << plugin.LoadError();
  EXPECT_EQ("line 3: bogus line\n", plugin.Query("errors"));
  ImporterInfoRecord info = {};
  EXPECT_EQ(0, plugin.Call(0, &info, nullptr));
  EXPECT_EQ(42, info.priority);
  EXPECT_EQ(3, plugin.Call(36, nullptr, nullptr));
  std::string log = plugin.Query("log");
  EXPECT_EQ(2, std::count(log.begin(), log.end(), '\n'));
  EXPECT_EQ(log, ReadFile(dir / "log.txt"));
}

TEST(TestImporterEnvironment, LoadCounterCountsLoadsInEveryProcess) {
  auto counter = OstravinTest::MakeTempDir("loads") / "loads.txt";
  setenv(TestImporterClient::EnvName("TestImporter", "LOADS").c_str(), counter.c_str(), 1);

  pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) _exit(TestImporterClient().IsLoaded() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ("1\n", ReadFile(counter));

  TestImporterClient plugin;
  ASSERT_TRUE(plugin.IsLoaded()) << plugin.LoadError();
  TestImporterClient again;  // the same library: not loaded a second time
  EXPECT_EQ("2", again.Query("loads"));
  EXPECT_EQ("2\n", ReadFile(counter));
}

TEST(TestImporterEnvironment, EachCopyHasItsOwnName) {
  auto counter = OstravinTest::MakeTempDir("loads") / "impt6.txt";
  setenv(TestImporterClient::EnvName("TestImporterImpt6", "LOADS").c_str(), counter.c_str(), 1);
  TestImporterClient impt6("TestImporterImpt6");
  ASSERT_TRUE(impt6.IsLoaded()) << impt6.LoadError();
  EXPECT_EQ("TestImporterImpt6", impt6.Query("name"));
  EXPECT_EQ("1\n", ReadFile(counter));
  TestImporterClient plain;
  EXPECT_EQ("TestImporter", plain.Query("name"));
  EXPECT_EQ("1", plain.Query("loads"));
}

}  // namespace
