// `ostravin route` in processes of its own: for each file the modules that claim it, in
// the order an import tries them, the same when the plug-ins are described from the
// registry cache, a line of its own for a file that none claims, and an error for a path
// that names no file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Support/TestEnvironment.h"
#include "Support/TestImporterClient.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using OstravinTest::Ostravin;
using OstravinTest::TestImporterClient;
using OstravinTest::ToolRun;

// Fixture with three importers that all claim one extension, written as "abc", "ABC" and "Abc",
// and a file named "Clip.aBc", so that a match has to ignore case. Their priorities and file types
// are chosen so that the order of a route depends on both.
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
    mMedia = OstravinTest::MakeTempDir("media");
    // Besides claimed files there is one with an unclaimed extension, one with no extension and
    // one that looks like an option. The directory made below has a claimed extension but is no
    // file.
    for (const char* name : {"Clip.aBc", "other.xyz", "song.qqq", "README", "-dash.abc"})
      std::ofstream(mMedia / name) << "media";
    fs::create_directory(mMedia / "folder.abc");
  }

  // The paths of media files as arguments.
  std::string Files(std::initializer_list<const char*> inNames) {
    std::string arguments;
    // Every path gets a leading space and single quotes, so the result can be appended directly to
    // a command: Files({"README"}) gives " '<media folder>/README'". Names must not contain a
    // single quote themselves.
    for (const char* name : inNames) arguments += " '" + (mMedia / name).string() + "'";
    return arguments;
  }
  // The bare path, as the command prints it; Files is the form for passing it as an argument.
  std::string Media(const char* inName) { return (mMedia / inName).string(); }

  // How often the plug-in's library was loaded.
  int Loads(const std::string& inName) {
    std::ifstream file(mScripts / (inName + ".loads"));
    // Stays 0 when the count file does not exist, since reading from a stream that failed to open
    // leaves the variable alone.
    int loads = 0;
    file >> loads;
    return loads;
  }

  fs::path mFolder;
  fs::path mScripts;
  fs::path mMedia;
};

TEST_F(OstravinRoute, EachFileListsItsModulesInTheOrderAnImportTriesThem) {
  // Priority 9 comes first. The two modules with priority 5 are ordered by file type, the higher
  // number first: 1515804759 for 'WXYZ' before 1145258561 for 'ABCD'. Only TestImporterImpt8 lists
  // "xyz", so the second file has a single entry.
  const std::string expected =
      Media("Clip.aBc") +
      "\n"
      "  1. Test Importer (6-byte type resource)  match name: TestImporterImpt6  "
      "file type: 'ABCD' (1145258561)  priority: 9\n"
      "  2. Test Importer (8-byte type resource)  match name: TestImporterImpt8  "
      "file type: 'WXYZ' (1515804759)  priority: 5\n"
      "  3. Test Importer  match name: TestImporter  file type: 'ABCD' (1145258561)  priority: "
      "5\n" +
      Media("other.xyz") +
      "\n"
      "  1. Test Importer (8-byte type resource)  match name: TestImporterImpt8  "
      "file type: 'WXYZ' (1515804759)  priority: 5\n";

  ToolRun loaded = Ostravin("route" + Files({"Clip.aBc", "other.xyz"}));
  EXPECT_EQ(0, loaded.status) << loaded.output;
  EXPECT_EQ(expected, loaded.output);

  // From the registry cache now, without loading a plug-in: the same routes.
  ToolRun cached = Ostravin("route" + Files({"Clip.aBc", "other.xyz"}));
  EXPECT_EQ(expected, cached.output);
  // A count of 1 after two runs shows that the first run loaded each library once and the second
  // loaded none.
  for (const char* name : {"TestImporter", "TestImporterImpt6", "TestImporterImpt8"})
    EXPECT_EQ(1, Loads(name)) << name;
}

TEST_F(OstravinRoute, AFileNoModuleClaimsGetsALineSayingSoAndAFailingStatus) {
  ToolRun run = Ostravin("route" + Files({"song.qqq", "README", "other.xyz"}));
  // One unclaimed file is enough for status 1, even though other.xyz has a route.
  EXPECT_EQ(1, run.status);
  // One search string covers both files, so their lines must follow each other in argument order.
  // The two reasons differ: an extension that no module reads, and no extension at all.
  EXPECT_NE(std::string::npos,
            run.output.find(Media("song.qqq") +
                            "\n  no importer claims it: none reads the extension .qqq\n" +
                            Media("README") + "\n  no importer claims it: it has no extension\n"))
      << run.output;
  EXPECT_NE(std::string::npos, run.output.find(Media("other.xyz") + "\n  1. "));
  // An unclaimed file is a result and belongs to the normal output, unlike a path that names no
  // file, which the next test expects on the error stream.
  EXPECT_EQ("", run.errors);
}

TEST_F(OstravinRoute, APathThatNamesNoFileIsAnErrorAndTheOtherFilesAreStillShown) {
  const std::string missing = Media("missing.abc"), folder = Media("folder.abc");
  // Both bad paths end in ".abc", which three modules claim, so the errors must come from looking
  // at the path itself and not from its extension.
  ToolRun run = Ostravin("route '" + missing + "' '" + folder + "'" + Files({"other.xyz"}));
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("ostravin route: " + missing +
                ": No such file or directory\nostravin route: " + folder + ": Is a directory\n",
            run.errors);
  EXPECT_EQ(std::string::npos, run.output.find("claims it")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find(Media("other.xyz") + "\n  1. "));
}

TEST_F(OstravinRoute, OptionsEndAtTwoDashesAndHelpIsAnOption) {
  // A file whose name starts with '-' is a file after "--", an unknown option before.
  fs::current_path(mMedia);
  ToolRun after = Ostravin("route -- -dash.abc");
  EXPECT_EQ(0, after.status) << after.output;
  EXPECT_NE(std::string::npos, after.output.find(Media("-dash.abc") + "\n  1. Test Importer"));

  // Help is recognised after a file name as well, but behind "--" the same word is a file name,
  // and a missing one, hence status 1 instead of 0.
  const struct {
    std::string mArguments;
    int mStatus;
    const char* mOutput;
  } cases[] = {
      {"route -dash.abc", 2, "ostravin route: unknown option '-dash.abc'\n"},
      {"route", 2, "ostravin route: name at least one file\n"},
      {"route" + Files({"other.xyz"}) + " --help", 0,
       "Usage: ostravin route [--json] [--] FILE...\n"},
      {"route -h", 0, "Usage: ostravin route [--json] [--] FILE...\n"},
      {"route -- --help", 1, "ostravin route: --help: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mArguments);
    ToolRun run = Ostravin(c.mArguments);
    EXPECT_EQ(c.mStatus, run.status) << run.output;
    // Position 0 means that the output starts with the expected text; more may follow it, such as
    // the rest of the help.
    EXPECT_EQ(0u, run.output.find(c.mOutput)) << run.output;
  }
}

TEST_F(OstravinRoute, JSONGivesEachFileItsImportersOrItsError) {
  const std::string missing = Media("missing.abc");
  ToolRun run = Ostravin("route --json" + Files({"Clip.aBc", "song.qqq"}) + " '" + missing + "'");
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("ostravin route: " + missing + ": No such file or directory\n", run.errors);
  // The output also contains the error text, at its end, and parse would throw on anything after
  // the document. Cutting off as many characters as the error stream holds leaves the JSON alone.
  const auto document =
      nlohmann::json::parse(run.output.substr(0, run.output.size() - run.errors.size()));
  const auto& files = document.at("files");
  ASSERT_EQ(3u, files.size());
  EXPECT_EQ(Media("Clip.aBc"), files[0].at("path"));
  EXPECT_TRUE(files[0].at("error").is_null());
  const auto& importers = files[0].at("importers");
  ASSERT_EQ(3u, importers.size());
  EXPECT_EQ("TestImporterImpt6", importers[0].at("match_name"));
  EXPECT_EQ(9, importers[0].at("priority"));
  EXPECT_EQ(1145258561, importers[0].at("file_type"));
  EXPECT_EQ("ABCD", importers[0].at("file_type_chars"));
  EXPECT_EQ("TestImporterImpt8", importers[1].at("match_name"));
  EXPECT_EQ("TestImporter", importers[2].at("match_name"));
  // An unclaimed file is an entry with an empty list, and a missing one is an entry with an error,
  // so the array keeps one entry for each argument, in order. The missing file is looked up by
  // "argument", the text as it was given.
  EXPECT_TRUE(files[1].at("importers").empty());
  EXPECT_EQ(missing, files[2].at("argument"));
  EXPECT_EQ("No such file or directory", files[2].at("error"));
}

}  // namespace
