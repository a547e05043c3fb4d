#pragma once
// What every test process shares: a private scratch folder, the host's stores pointed
// into it so no test touches the user's files, and the plug-in path set to the build's
// test plug-ins and then its real importers.

#include <filesystem>
#include <string>

namespace OstravinTest {

// Called once by the test main before any test runs: creates the process's scratch
// folder, sets OSTRAVIN_REGISTRY, XDG_CONFIG_HOME and XDG_CACHE_HOME inside it, and sets
// OSTRAVIN_PLUGIN_PATH to PluginDir() and ImporterPluginDir().
void PrepareProcessEnvironment();

// The scratch folder of this test process (removed at exit).
const std::filesystem::path& ScratchDir();

// A new empty folder inside the scratch folder.
std::filesystem::path MakeTempDir(const std::string& inHint = "dir");

// The folder of the build's test plug-ins (the test importer, the broken plug-ins).
std::filesystem::path PluginDir();
// The folder of the build's real importers: the host's default plug-in folder.
std::filesystem::path ImporterPluginDir();
// The committed fixtures.
std::filesystem::path FixtureDir();

}  // namespace OstravinTest
