// `ostravin route` in processes of its own: for each file the modules that claim it, in
// the order an import tries them, the same when the plug-ins are described from the
// registry cache, and a line of its own for a file that none claims.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Support/TestEnvironment.h"
#include "Support/TestImporterClient.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using OstravinTest::Ostravin;
using OstravinTest::TestImporterClient;
using OstravinTest::ToolRun;

class OstravinRoute : public testing::Test {
 protected:
  void SetUp() override {
    mFolder = OstravinTest::MakeTempDir("plugins");
    mScripts = OstravinTest::MakeTempDir("scripts");
    // Three copies of the test importer, each scripted through its environment. Priority 5
    // is shared by two file types: the higher type comes first.
    const struct {
      const char* mName;
      const char* mScript;
    } plugins[] = {
        {"TestImporter", "info.priority = 5\nformat = ABCD\nformat.extensions = abc\n"},
        {"TestImporterImpt6", "info.priority = 9\nformat = ABCD\nformat.extensions = ABC\n"},
        {"TestImporterImpt8", "info.priority = 5\nformat = WXYZ\nformat.extensions = xyz,Abc\n"},
    };
    for (const auto& plugin : plugins) {
      const std::string name = plugin.mName;
      for (const char* suffix : {".so", ".plugin"})
        fs::copy_file(OstravinTest::PluginDir() / (name + suffix), mFolder / (name + suffix));
      fs::path script = mScripts / (name + ".txt");
      std::ofstream(script) << plugin.mScript;
      setenv(TestImporterClient::EnvName(name, "SCRIPT").c_str(), script.c_str(), 1);
      setenv(TestImporterClient::EnvName(name, "LOADS").c_str(),
             (mScripts / (name + ".loads")).c_str(), 1);
    }
    setenv("OSTRAVIN_PLUGIN_PATH", mFolder.c_str(), 1);
  }

  // How often the plug-in's library was loaded.
  int Loads(const std::string& inName) {
    std::ifstream file(mScripts / (inName + ".loads"));
    int loads = 0;
    file >> loads;
    return loads;
  }

  fs::path mFolder;
  fs::path mScripts;
};

TEST_F(OstravinRoute, EachFileListsItsModulesInTheOrderAnImportTriesThem) {
  const std::string expected =
      "/media/Clip.aBc\n"
      "  1. Test Importer (6-byte type resource)  match name: TestImporterImpt6  "
      "file type: 'ABCD' (1145258561)  priority: 9\n"
      "  2. Test Importer (8-byte type resource)  match name: TestImporterImpt8  "
      "file type: 'WXYZ' (1515804759)  priority: 5\n"
      "  3. Test Importer  match name: TestImporter  file type: 'ABCD' (1145258561)  priority: 5\n"
      "/media/other.xyz\n"
      "  1. Test Importer (8-byte type resource)  match name: TestImporterImpt8  "
      "file type: 'WXYZ' (1515804759)  priority: 5\n";

  ToolRun loaded = Ostravin("route /media/Clip.aBc /media/other.xyz");
  EXPECT_EQ(0, loaded.status) << loaded.output;
  EXPECT_EQ(expected, loaded.output);

  // From the registry cache now, without loading a plug-in: the same routes.
  ToolRun cached = Ostravin("route /media/Clip.aBc /media/other.xyz");
  EXPECT_EQ(expected, cached.output);
  for (const char* name : {"TestImporter", "TestImporterImpt6", "TestImporterImpt8"})
    EXPECT_EQ(1, Loads(name)) << name;
}

TEST_F(OstravinRoute, AFileNoModuleClaimsGetsALineSayingSoAndAFailingStatus) {
  ToolRun run = Ostravin("route /media/song.qqq /media/README /media/other.xyz");
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos,
            run.output.find("/media/song.qqq\n  no importer claims it: none reads the extension "
                            ".qqq\n/media/README\n  no importer claims it: it has no extension\n"))
      << run.output;
  EXPECT_NE(std::string::npos, run.output.find("/media/other.xyz\n  1. "));

  ToolRun bare = Ostravin("route");
  EXPECT_EQ(2, bare.status);
  EXPECT_NE(std::string::npos, bare.output.find("name at least one file"));
  EXPECT_NE(std::string::npos, Ostravin("--help").output.find("route FILE..."));
}

}  // namespace
