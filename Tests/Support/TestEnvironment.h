#pragma once
// What every test process shares: a private scratch folder, and the host's stores
// (registry, plug-in path) pointed into it so no test touches the user's files.

#include <filesystem>
#include <string>

namespace OstravinTest {

// Called once by the test main before any test runs: creates the process's scratch
// folder and sets OSTRAVIN_REGISTRY, XDG_CONFIG_HOME and XDG_CACHE_HOME inside it.
void PrepareProcessEnvironment();

// The scratch folder of this test process (removed at exit).
const std::filesystem::path& ScratchDir();

// A new empty folder inside the scratch folder.
std::filesystem::path MakeTempDir(const std::string& inHint = "dir");

// The folder the build puts plug-ins in, and the committed fixtures.
std::filesystem::path PluginDir();
std::filesystem::path FixtureDir();

}  // namespace OstravinTest
