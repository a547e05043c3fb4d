// `ostravin plugins` in processes of its own: a plug-in is loaded by the first run, listed
// from the registry cache by the next without its library being opened, and loaded again
// once its library changed or when asked to rescan.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Support/TestEnvironment.h"
#include "Support/TestImporterClient.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using OstravinTest::Ostravin;
using OstravinTest::TestImporterClient;
using OstravinTest::ToolRun;

std::string ReadFile(const fs::path& inPath) {
  std::ifstream file(inPath);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class OstravinPlugins : public testing::Test {
 protected:
  void SetUp() override {
    // A copy of the test importer, alone in its folder, scripted through its environment.
    mFolder = OstravinTest::MakeTempDir("plugins");
    for (const char* file : {"TestImporter.so", "TestImporter.plugin"})
      fs::copy_file(OstravinTest::PluginDir() / file, mFolder / file);
    fs::path script = OstravinTest::MakeTempDir("script") / "script.txt";
    std::ofstream(script) << "info.priority = 7\n"
                             "format = ABCD\nformat.name = Alpha\nformat.extensions = abc, de\n"
                             "format.flags = 16\n";
    mLoads = OstravinTest::ScratchDir() / "loads.txt";
    setenv("OSTRAVIN_PLUGIN_PATH", mFolder.c_str(), 1);
    setenv(TestImporterClient::EnvName("TestImporter", "SCRIPT").c_str(), script.c_str(), 1);
    setenv(TestImporterClient::EnvName("TestImporter", "LOADS").c_str(), mLoads.c_str(), 1);
  }

  int Loads() { return std::atoi(ReadFile(mLoads).c_str()); }

  fs::path mFolder;
  fs::path mLoads;
};

TEST_F(OstravinPlugins, ThePluginIsLoadedOnceAndListedFromTheCacheUntilItsLibraryChanges) {
  const std::string format =
      "'ABCD' (1145258561)  Alpha (*.abc,*.de)  extensions: *.ABC;*.DE  flags: 0x10";

  ToolRun first = Ostravin("plugins");
  EXPECT_EQ(0, first.status) << first.output;
  EXPECT_NE(std::string::npos, first.output.find("1 found, 0 from the registry cache, 1 loaded"))
      << first.output;
  EXPECT_NE(std::string::npos, first.output.find((mFolder / "TestImporter.so").string()));
  EXPECT_NE(std::string::npos, first.output.find("title: Test Importer\n"));
  EXPECT_NE(std::string::npos, first.output.find("match name: TestImporter\n"));
  EXPECT_NE(std::string::npos, first.output.find("priority: 7\n"));
  EXPECT_NE(std::string::npos, first.output.find(format)) << first.output;
  EXPECT_EQ(1, Loads());

  ToolRun second = Ostravin("plugins");
  EXPECT_NE(std::string::npos, second.output.find("1 found, 1 from the registry cache, 0 loaded"))
      << second.output;
  EXPECT_NE(std::string::npos, second.output.find("priority: 7\n"));
  EXPECT_NE(std::string::npos, second.output.find(format)) << second.output;
  EXPECT_EQ(1, Loads());  // the library was not opened

  // A library that changed since it was cached is described again by loading it.
  fs::path library = mFolder / "TestImporter.so";
  fs::last_write_time(library, fs::last_write_time(library) + std::chrono::seconds(10));
  ToolRun third = Ostravin("plugins");
  EXPECT_NE(std::string::npos, third.output.find("0 from the registry cache, 1 loaded"));
  EXPECT_EQ(2, Loads());
  EXPECT_NE(std::string::npos, Ostravin("plugins").output.find("1 from the registry cache"));
  EXPECT_EQ(2, Loads());

  ToolRun rescan = Ostravin("plugins --rescan");
  EXPECT_NE(std::string::npos, rescan.output.find("0 from the registry cache, 1 loaded"));
  EXPECT_NE(std::string::npos, rescan.output.find(format));
  EXPECT_EQ(3, Loads());
}

TEST_F(OstravinPlugins, InfoShowsTheFoldersAndBadArgumentsAreRefused) {
  ToolRun info = Ostravin("info");
  EXPECT_EQ(0, info.status);
  EXPECT_NE(std::string::npos, info.output.find("plug-in folders:\n  " + mFolder.string() + "\n"));
  EXPECT_EQ(2, Ostravin("plugins --bogus").status);
  EXPECT_EQ(2, Ostravin("nonsense").status);
  EXPECT_NE(std::string::npos, Ostravin("--help").output.find("plugins [--rescan]"));
}

TEST_F(OstravinPlugins, BrokenPluginsAreReportedAndTheOthersListed) {
  for (const char* file : {"BrokenManifest.so", "BrokenManifest.plugin", "BrokenNoManifest.so"})
    fs::copy_file(OstravinTest::PluginDir() / file, mFolder / file);
  ToolRun run = Ostravin("plugins");
  EXPECT_EQ(0, run.status);
  EXPECT_NE(std::string::npos,
            run.output.find("3 found, 0 from the registry cache, 1 loaded, 2 failed"))
      << run.output;
  EXPECT_NE(std::string::npos, run.output.find("described: failed (the manifest " +
                                               (mFolder / "BrokenManifest.plugin").string() +
                                               " is malformed: line 3: not \"key = value\")"))
      << run.output;
  EXPECT_NE(std::string::npos,
            run.output.find("described: failed (no manifest: " +
                            (mFolder / "BrokenNoManifest.plugin").string() + " is missing)"));
  EXPECT_EQ(std::string::npos, run.output.find("ML::PluginEntry failed!"));
}

}  // namespace
