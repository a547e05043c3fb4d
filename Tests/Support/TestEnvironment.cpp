/*
 * Gives the process a scratch folder and points the host's settings at it.
 * PrepareProcessEnvironment must run first, because MakeTempDir builds on the path it stores. At
 * normal exit the folder goes, unless OSTRAVIN_KEEP_TEST_TMP is set.
 */
#include "Support/TestEnvironment.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <system_error>

namespace OstravinTest {
namespace {

std::filesystem::path& Scratch() {
  static std::filesystem::path sScratch;
  return sScratch;
}

void RemoveScratch() {
  // With an error code, a failed removal does not throw during exit.
  std::error_code ec;
  if (!Scratch().empty() && !std::getenv("OSTRAVIN_KEEP_TEST_TMP"))
    std::filesystem::remove_all(Scratch(), ec);
}

}  // namespace

void PrepareProcessEnvironment() {
  const char* base = std::getenv("OSTRAVIN_TEST_TMP");
  std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(root);
  std::string tmpl = (root / "ostravin-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl then holds the real folder name.
  if (!mkdtemp(tmpl.data())) std::abort();
  Scratch() = tmpl;
  // Registered after Scratch() has built its static path, so the handler runs before that path is
  // destroyed.
  std::atexit(RemoveScratch);
  setenv("OSTRAVIN_REGISTRY", (Scratch() / "registry.sqlite3").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (Scratch() / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (Scratch() / "cache").c_str(), 1);
  // Only tests see the test plug-ins; the host's default finds the real importers alone.
  setenv("OSTRAVIN_PLUGIN_PATH",
         (PluginDir().string() + ":" + ImporterPluginDir().string()).c_str(), 1);
}

const std::filesystem::path& ScratchDir() { return Scratch(); }

std::filesystem::path MakeTempDir(const std::string& inHint) {
  static std::atomic<int> sCounter{0};
  // The counter keeps folders with equal hints apart, as in cache-0 and cache-1.
  auto dir = Scratch() / (inHint + "-" + std::to_string(sCounter++));
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path PluginDir() { return OSTRAVIN_TEST_PLUGIN_DIR; }
std::filesystem::path ImporterPluginDir() { return OSTRAVIN_IMPORTER_PLUGIN_DIR; }
std::filesystem::path FixtureDir() { return OSTRAVIN_TEST_FIXTURE_DIR; }

}  // namespace OstravinTest
