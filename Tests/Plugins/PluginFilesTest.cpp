// What the plug-in build leaves in the plug-in folder: manifests with the expected
// resources, libraries that export only their entry (and control functions) and link
// nothing of the host but the memory shell, and the broken plug-ins with their one defect.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "SDK/ImporterEntry.h"
#include "Support/CommandRun.h"
#include "Support/TestEnvironment.h"

namespace {

using OstravinTest::PluginDir;
using OstravinTest::RunCommand;

std::map<std::string, std::string> ReadManifest(const std::string& inName) {
  std::map<std::string, std::string> values;
  std::ifstream file(PluginDir() / (inName + ".plugin"));
  std::string line;
  while (std::getline(file, line)) {
    auto equals = line.find(" = ");
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 3);
  }
  return values;
}

std::string Run(const std::string& inCommand) { return RunCommand(inCommand).output; }

// Dynamic symbols a library defines, and the libraries it needs.
std::set<std::string> DefinedSymbols(const std::string& inName) {
  std::string lines = Run("nm -D --defined-only --format=posix '" +
                          (PluginDir() / (inName + ".so")).string() + "'");
  std::set<std::string> symbols;
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(start, end - start);
    if (!line.empty()) symbols.insert(line.substr(0, line.find(' ')));
    start = end + 1;
  }
  return symbols;
}

std::string Needed(const std::string& inName) {
  return Run("readelf -d '" + (PluginDir() / (inName + ".so")).string() + "' | grep NEEDED");
}

TEST(PluginFiles, ManifestsCarryTheImporterTypeInEachResourceForm) {
  struct Case {
    const char* plugin;
    const char* title;
    const char* resource;
  };
  const Case cases[] = {
      {"TestImporter", "Test Importer", "54 45 53 54"},
      {"TestImporterImpt6", "Test Importer (6-byte type resource)", "00 00 54 53 54 36"},
      {"TestImporterImpt8", "Test Importer (8-byte type resource)", "00 00 54 53 54 38 00 00"},
      {"BrokenShortResource", "BrokenShortResource", "00 00 42 53 52"},
      {"BrokenNoEntry", "BrokenNoEntry", "42 4e 4f 45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plugin);
    auto manifest = ReadManifest(c.plugin);
    EXPECT_EQ("IMPT", manifest["kind"]);
    EXPECT_EQ(c.title, manifest["title"]);
    EXPECT_EQ(c.plugin, manifest["match_name"]);
    EXPECT_EQ("1", manifest["version"]);
    EXPECT_EQ("Importers", manifest["category"]);
    EXPECT_EQ("xImportEntry", manifest["entry"]);
    EXPECT_EQ(c.resource, manifest["resource.IMPT.1000"]);
    EXPECT_EQ(7u, manifest.size());
  }
}

TEST(PluginFiles, BrokenPluginsHaveExactlyTheirDefect) {
  // No manifest beside a working library.
  EXPECT_TRUE(std::filesystem::exists(PluginDir() / "BrokenNoManifest.so"));
  EXPECT_FALSE(std::filesystem::exists(PluginDir() / "BrokenNoManifest.plugin"));

  // A manifest with a line that is not "key = value" and a resource that is not hex.
  std::ifstream broken(PluginDir() / "BrokenManifest.plugin");
  std::string text((std::istreambuf_iterator<char>(broken)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("\nthis line has no equals sign\n"));
  EXPECT_EQ("54 4x 53", ReadManifest("BrokenManifest")["resource.IMPT.1000"]);

  // Every library opens; only the one without an entry lacks it, and the others answer like a
  // minimal working importer.
  for (const char* name :
       {"BrokenNoManifest", "BrokenManifest", "BrokenNoEntry", "BrokenShortResource"}) {
    SCOPED_TRACE(name);
    void* library =
        dlopen((PluginDir() / (std::string(name) + ".so")).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    auto entry = reinterpret_cast<ImporterEntryFunc>(dlsym(library, "xImportEntry"));
    if (std::string(name) == "BrokenNoEntry") {
      EXPECT_EQ(nullptr, entry);
      continue;
    }
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(0, entry(kImporterSelectorInit, nullptr, nullptr, nullptr));
    EXPECT_EQ(101, entry(kImporterSelectorQueryVersion8, nullptr, nullptr, nullptr));
    EXPECT_EQ(301, entry(kImporterSelectorGetIndexedFileType, nullptr, nullptr, nullptr));
  }
}

TEST(PluginFiles, LibrariesExportOnlyTheirEntryAndLinkOnlyTheMemoryShell) {
  const std::set<std::string> entryOnly = {"xImportEntry"};
  const std::set<std::string> testImporter = {"xImportEntry", "TestImporter_Script",
                                              "TestImporter_Query", "TestImporter_Reset",
                                              "TestImporter_Video"};
  const std::map<std::string, std::set<std::string>> expected = {
      {"TestImporter", testImporter},
      {"TestImporterImpt6", testImporter},
      {"TestImporterImpt8", testImporter},
      {"BrokenNoManifest", entryOnly},
      {"BrokenManifest", entryOnly},
      {"BrokenShortResource", entryOnly},
      {"BrokenNoEntry", {}}};
  for (const auto& [name, symbols] : expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(symbols, DefinedSymbols(name));
    std::string needed = Needed(name);
    EXPECT_EQ(std::string::npos, needed.find("libOstravin.so")) << needed;
    EXPECT_EQ(std::string::npos, needed.find("libOstravinPlatform.so")) << needed;
  }
  EXPECT_NE(std::string::npos, Needed("TestImporter").find("libOstravinMemoryShell.so"));
}

}  // namespace
