// `ostravin plugins` in processes of its own: a plug-in is loaded by the first run, listed
// from the registry cache by the next without its library being opened, and loaded again
// once its library changed or when asked to rescan.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Support/TestEnvironment.h"
#include "Support/TestImporterClient.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using OstravinTest::Ostravin;
using OstravinTest::TestImporterClient;
using OstravinTest::ToolRun;

// Returns the whole file as text, or "" when it cannot be opened, because nothing is then copied
// into the string stream. Loads relies on this for a count file that does not exist yet.
std::string ReadFile(const fs::path& inPath) {
  std::ifstream file(inPath);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Fixture with one working plug-in in a folder of its own. Tests add broken plug-ins beside it or
// change the environment, and each Ostravin call then starts a new process, so whatever one run
// passes on to the next has to go through files such as the registry.
class OstravinPlugins : public testing::Test {
 protected:
  void SetUp() override {
    // A copy of the test importer, alone in its folder, scripted through its environment.
    mFolder = OstravinTest::MakeTempDir("plugins");
    for (const char* file : {"TestImporter.so", "TestImporter.plugin"})
      fs::copy_file(OstravinTest::PluginDir() / file, mFolder / file);
    fs::path script = OstravinTest::MakeTempDir("script") / "script.txt";
    // The extension list has a space after its comma and the flags are decimal on purpose: the
    // listing is expected to show them as "*.ABC;*.DE" and 0x10.
    std::ofstream(script) << "info.priority = 7\n"
                             "format = ABCD\nformat.name = Alpha\nformat.extensions = abc, de\n"
                             "format.flags = 16\n";
    mLoads = OstravinTest::ScratchDir() / "loads.txt";
    setenv("OSTRAVIN_PLUGIN_PATH", mFolder.c_str(), 1);
    setenv(TestImporterClient::EnvName("TestImporter", "SCRIPT").c_str(), script.c_str(), 1);
    setenv(TestImporterClient::EnvName("TestImporter", "LOADS").c_str(), mLoads.c_str(), 1);
  }

  // The number of times the library was loaded so far, as kept in the file that the LOADS variable
  // names. A missing or empty file counts as 0, since atoi gives 0 for "". The count adds up over
  // the runs of a test, so the tests compare it with a running total.
  int Loads() { return std::atoi(ReadFile(mLoads).c_str()); }

  fs::path mFolder;
  fs::path mLoads;
};

TEST_F(OstravinPlugins, ThePluginIsLoadedOnceAndListedFromTheCacheUntilItsLibraryChanges) {
  // The number is the four characters read with the first in the lowest byte: 'A' 'B' 'C' 'D' is
  // 0x44434241, which is 1145258561.
  const std::string format =
      "'ABCD' (1145258561)  Alpha (*.abc,*.de)  extensions: *.ABC;*.DE  flags: 0x10";

  // This run needs a registry without an entry for this copy of the library. It fills the registry
  // that the second run reads.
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
  // The details must be the same as after loading, which shows that the cache holds the full
  // description and not just the path.
  EXPECT_NE(std::string::npos, second.output.find("priority: 7\n"));
  EXPECT_NE(std::string::npos, second.output.find(format)) << second.output;
  EXPECT_EQ(1, Loads());  // the library was not opened

  // A library that changed since it was cached is described again by loading it.
  fs::path library = mFolder / "TestImporter.so";
  // Only the modification time moves and the contents stay the same, so the time alone must make
  // the cached entry stale. Ten seconds is well above the resolution of coarse file system
  // timestamps.
  fs::last_write_time(library, fs::last_write_time(library) + std::chrono::seconds(10));
  ToolRun third = Ostravin("plugins");
  EXPECT_NE(std::string::npos, third.output.find("0 from the registry cache, 1 loaded"));
  EXPECT_EQ(2, Loads());
  // The third run must have stored the new time with its description; otherwise this run would
  // load the library again and the count would reach 3.
  EXPECT_NE(std::string::npos, Ostravin("plugins").output.find("1 from the registry cache"));
  EXPECT_EQ(2, Loads());

  // Nothing changed on disk since the last run, so the load counted here comes from the option
  // alone.
  ToolRun rescan = Ostravin("plugins --rescan");
  EXPECT_NE(std::string::npos, rescan.output.find("0 from the registry cache, 1 loaded"));
  EXPECT_NE(std::string::npos, rescan.output.find(format));
  EXPECT_EQ(3, Loads());
}

TEST_F(OstravinPlugins, InfoShowsTheFoldersAndTheRegistryAndBadArgumentsAreRefused) {
  ToolRun info = Ostravin("info");
  EXPECT_EQ(0, info.status);
  EXPECT_NE(std::string::npos, info.output.find("plug-in folders:\n  " + mFolder.string() + "\n"));
  // The fixture leaves OSTRAVIN_REGISTRY as it finds it, so it has to be set before this test
  // runs: building a std::string from a null pointer is undefined.
  EXPECT_NE(std::string::npos,
            info.output.find("registry: " + std::string(std::getenv("OSTRAVIN_REGISTRY")) +
                             " (usable)\n"))
      << info.output;
  EXPECT_EQ("", info.errors);
  // An unknown option and an unknown command both end with status 2, the same as other refused
  // command lines.
  EXPECT_EQ(2, Ostravin("plugins --bogus").status);
  EXPECT_EQ(2, Ostravin("nonsense").status);
  EXPECT_NE(std::string::npos, Ostravin("--help").output.find("plugins [--rescan]"));
}

TEST_F(OstravinPlugins, BrokenPluginsAreReportedAndTheOthersListed) {
  // BrokenNoManifest is copied without its ".plugin" file. It still counts as found, so the total
  // is three libraries: one that loads and two that fail.
  for (const char* file : {"BrokenManifest.so", "BrokenManifest.plugin", "BrokenNoManifest.so"})
    fs::copy_file(OstravinTest::PluginDir() / file, mFolder / file);
  ToolRun run = Ostravin("plugins");
  // Failures do not change the status as long as one plug-in could be described. The next test
  // covers the case where none can.
  EXPECT_EQ(0, run.status);
  EXPECT_NE(std::string::npos,
            run.output.find("3 found, 0 from the registry cache, 1 loaded, 2 failed"))
      << run.output;
  EXPECT_NE(std::string::npos, run.output.find("described: failed (the manifest " +
                                               (mFolder / "BrokenManifest.plugin").string() +
                                               " is malformed: line 3: not \"key = value\")"))
      << run.output;
  // This path names a file that was never there: the message tells where the manifest was looked
  // for, which is beside the library under the same stem.
  EXPECT_NE(std::string::npos,
            run.output.find("described: failed (no manifest: " +
                            (mFolder / "BrokenNoManifest.plugin").string() + " is missing)"));
  EXPECT_EQ(std::string::npos, run.output.find("ML::PluginEntry failed!"));
}

TEST_F(OstravinPlugins, APluginWhoseInitialisationFailsIsAFailureNotALoad) {
  std::ofstream(OstravinTest::ScratchDir() / "refuse.txt") << "version = none\n";
  // Replaces the script set by SetUp, so that the one plug-in that otherwise works fails too. The
  // temporary path lives until the end of the call, and setenv copies the string, so c_str() is
  // valid long enough.
  setenv(TestImporterClient::EnvName("TestImporter", "SCRIPT").c_str(),
         (OstravinTest::ScratchDir() / "refuse.txt").c_str(), 1);
  for (const char* name : {"BrokenNoEntry", "BrokenShortResource"})
    for (const char* suffix : {".so", ".plugin"})
      fs::copy_file(OstravinTest::PluginDir() / (std::string(name) + suffix),
                    mFolder / (std::string(name) + suffix));

  ToolRun run = Ostravin("plugins");
  // With 0 of 3 plug-ins described the status becomes 1. The reason for each failure is part of
  // the listing, while the error stream gets just the one summary line compared below.
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos,
            run.output.find("plug-ins: 3 found, 0 from the registry cache, 0 loaded, 3 failed"))
      << run.output;
  EXPECT_NE(std::string::npos,
            run.output.find("described: failed (initialisation refused: the plug-in did not "
                            "start, or supports neither SDK version 7 nor 8)"));
  EXPECT_NE(std::string::npos, run.output.find("described: failed (the library exports no entry "
                                               "point \"xImportEntry\")"));
  EXPECT_NE(std::string::npos,
            run.output.find("described: failed (the type resource IMPT 1000 is too short: 5 "));
  EXPECT_EQ("ostravin plugins: no plug-in could be described\n", run.errors);

  // An empty folder also gives status 1, but with a message of its own, so that "none found" can
  // be told from "found, but none usable".
  fs::path empty = OstravinTest::MakeTempDir("empty");
  setenv("OSTRAVIN_PLUGIN_PATH", empty.c_str(), 1);
  ToolRun none = Ostravin("plugins");
  EXPECT_EQ(1, none.status);
  EXPECT_EQ("ostravin plugins: no plug-in found in the plug-in folders\n", none.errors);
}

TEST_F(OstravinPlugins, ARelativePluginFolderIsReportedAsIgnored) {
  // The usable folder stands between two relative ones, which shows that an ignored entry does not
  // stop the reading of the list. Status 0 from "plugins" depends on that folder still being
  // searched.
  setenv("OSTRAVIN_PLUGIN_PATH", ("relative/plugins:" + mFolder.string() + ":./here").c_str(), 1);
  for (const char* command : {"info", "plugins"}) {
    SCOPED_TRACE(command);
    ToolRun run = Ostravin(command);
    EXPECT_EQ(0, run.status);
    // Compared as a whole: one warning for each ignored folder, in the order of the variable, and
    // nothing else. Both commands must give the same text.
    EXPECT_EQ(
        "ostravin: warning: OSTRAVIN_PLUGIN_PATH: the relative folder 'relative/plugins' is "
        "ignored\n"
        "ostravin: warning: OSTRAVIN_PLUGIN_PATH: the relative folder './here' is ignored\n",
        run.errors);
  }
}

// The registry is only a hint: whatever is wrong with it, the plug-ins are loaded and
// routed, and one warning names the file and the reason.
TEST_F(OstravinPlugins, ARegistryThatCannotBeUsedIsNamedOnceAndThePluginsStillWork) {
  fs::path dir = OstravinTest::MakeTempDir("registries");
  // The file must have contents, because SQLite takes an empty file for a new, empty database and
  // would not complain.
  std::ofstream(dir / "garbage.sqlite3") << std::string(4096, 'g');
  fs::create_directory(dir / "folder.sqlite3");
  std::ofstream(dir / "file") << "a file, not a folder";
  std::ofstream(dir / "sample.abc") << "media";
  // Three ways for the registry to be unusable: a file that is no database, a directory in place
  // of the file, and a path whose parent is a regular file. The last two give the same reason.
  const struct {
    std::string mRegistry;
    const char* mReason;
  } cases[] = {
      {(dir / "garbage.sqlite3").string(), "file is not a database"},
      {(dir / "folder.sqlite3").string(), "unable to open database file"},
      {(dir / "file" / "registry.sqlite3").string(), "unable to open database file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mRegistry);
    setenv("OSTRAVIN_REGISTRY", c.mRegistry.c_str(), 1);
    const std::string warning = "ostravin: warning: the registry " + c.mRegistry +
                                " cannot be used (" + c.mReason +
                                "); plug-ins are loaded without caching their descriptions\n";
    // The second round shows that nothing was remembered: the plug-in is loaded again instead of
    // coming from the cache, and the warning returns. Equality with the error stream also means
    // that it appears just once in each run.
    for (int round = 0; round < 2; ++round) {
      ToolRun plugins = Ostravin("plugins");
      EXPECT_EQ(0, plugins.status) << plugins.output;
      EXPECT_EQ(warning, plugins.errors);
      EXPECT_NE(std::string::npos,
                plugins.output.find("1 found, 0 from the registry cache, 1 loaded, 0 failed"))
          << plugins.output;
      EXPECT_NE(std::string::npos, plugins.output.find("described: loaded (not cached)\n"));
      EXPECT_NE(std::string::npos, plugins.output.find("'ABCD' (1145258561)  Alpha"));
    }
    // Routing needs the plug-in descriptions as well, so it must work from freshly loaded ones and
    // give the same single warning.
    ToolRun route = Ostravin("route '" + (dir / "sample.abc").string() + "'");
    EXPECT_EQ(0, route.status) << route.output;
    EXPECT_NE(std::string::npos, route.output.find("  1. Test Importer  match name: TestImporter"));
    EXPECT_EQ(warning, route.errors);
    // Here the reason is part of the ordinary report, in the place where a working registry shows
    // "(usable)".
    ToolRun info = Ostravin("info");
    EXPECT_NE(std::string::npos,
              info.output.find("registry: " + c.mRegistry + " (not usable: " + c.mReason + ")\n"))
        << info.output;
  }
  // After all these runs the damaged file must still hold its 4096 bytes: it is neither repaired
  // nor replaced by a new database.
  std::ifstream garbage(dir / "garbage.sqlite3");
  EXPECT_EQ(std::string(4096, 'g'), std::string(std::istreambuf_iterator<char>(garbage), {}));
}

TEST_F(OstravinPlugins, JSONGivesTheFoldersTheRegistryAndEachPlugin) {
  fs::copy_file(OstravinTest::PluginDir() / "BrokenNoManifest.so", mFolder / "BrokenNoManifest.so");
  // Round 0 loads the plug-in and round 1 takes it from the cache. All other fields must be equal
  // in both, so a reader of the JSON need not care where a description came from.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ToolRun run = Ostravin("plugins --json");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ("", run.errors);
    const auto document = nlohmann::json::parse(run.output);
    EXPECT_EQ(std::vector<std::string>({mFolder.string()}), document.at("folders"));
    EXPECT_TRUE(document.at("ignored_folders").empty());
    EXPECT_EQ(std::getenv("OSTRAVIN_REGISTRY"), document.at("registry").at("path"));
    EXPECT_TRUE(document.at("registry").at("usable"));
    const auto& plugins = document.at("plugins");
    // Stops the test on a wrong count, because indexing a constant JSON array past its end is
    // undefined.
    ASSERT_EQ(2u, plugins.size());
    // The broken plug-in is expected first in both rounds. It has an "error" text and no "formats"
    // key at all, whereas the working one keeps its "error" key with the value null.
    EXPECT_EQ("failed", plugins[0].at("outcome"));
    EXPECT_NE(std::string::npos, plugins[0].at("error").get<std::string>().find("no manifest"));
    EXPECT_FALSE(plugins[0].contains("formats"));
    const auto& importer = plugins[1];
    EXPECT_EQ((mFolder / "TestImporter.so").string(), importer.at("path"));
    EXPECT_EQ(round == 0 ? "loaded" : "from_cache", importer.at("outcome"));
    // True in round 0 too: "cached" says that the description is in the registry now, while
    // "outcome" says how this run obtained it.
    EXPECT_TRUE(importer.at("cached"));
    EXPECT_TRUE(importer.at("error").is_null());
    EXPECT_EQ(7, importer.at("priority"));
    ASSERT_EQ(1u, importer.at("formats").size());
    EXPECT_EQ(1145258561, importer.at("formats")[0].at("file_type"));
    EXPECT_EQ("*.ABC;*.DE", importer.at("formats")[0].at("filter"));
    EXPECT_EQ(16, importer.at("formats")[0].at("flags"));
  }
}

}  // namespace
