// Plug-in objects: properties from the manifest (or the file name), loading by absolute path
// only, resources served from the manifest.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PluginSupport/PluginImpl.h"
#include "Support/TestEnvironment.h"

namespace {

using ML::PluginImpl;
using Pilvart::UTF16String;

// Joins the name to the folder of the test plug-ins, because Create accepts absolute paths only.
UTF16String PluginPath(const std::string& inName) {
  return Pilvart::UTF8to16((OstravinTest::PluginDir() / (inName + ".so")).string());
}

TEST(PluginImpl, OnlyAbsolutePathsMakePlugins) {
  EXPECT_FALSE(PluginImpl::Create(u"plugins/TestImporter.so"));
  EXPECT_FALSE(PluginImpl::Create(u""));
  // Create does not look for the file, so a missing library is noticed only when Load tries to
  // open it.
  EXPECT_TRUE(PluginImpl::Create(u"/nowhere/Missing.so"));
}

TEST(PluginImpl, PropertiesComeFromTheManifestWithoutOpeningTheLibrary) {
  auto plugin = PluginImpl::Create(PluginPath("TestImporterImpt6"));
  ASSERT_TRUE(plugin);
  EXPECT_EQ(PluginPath("TestImporterImpt6"), plugin->GetFullPath());
  EXPECT_EQ(u"Test Importer (6-byte type resource)", plugin->GetTitle());
  EXPECT_EQ("TestImporterImpt6", plugin->GetMatchName());
  EXPECT_EQ(1, plugin->GetVersion());
  EXPECT_EQ(u"Importers", plugin->GetCategory());
  EXPECT_EQ(0x494d5054u, plugin->GetType());  // 'IMPT'
  // Checked after the properties were read, to show that none of them opened the library.
  EXPECT_FALSE(plugin->IsLoaded());

  plugin->SetDrawType(0x36545354);
  EXPECT_EQ(0x36545354, plugin->GetDrawType());
  void* self = nullptr;
  // Asking for the class ID yields the object itself along with a new reference, which the Release
  // below gives back.
  ASSERT_EQ(0, plugin->QueryInterface(PluginImpl::kClassID, &self));
  EXPECT_EQ(plugin.Get(), self);
  plugin->Release();
}

TEST(PluginImpl, TheLibraryOpensOnceAndServesTheManifestsResources) {
  auto plugin = PluginImpl::Create(PluginPath("TestImporterImpt8"));
  auto library = plugin->Load();
  ASSERT_TRUE(library) << plugin->GetLoadError();
  EXPECT_TRUE(plugin->IsLoaded());
  // The second Load returns the library already open instead of opening another.
  EXPECT_EQ(library, plugin->Load());
  plugin->Free();  // libraries stay loaded
  EXPECT_TRUE(plugin->IsLoaded());

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(library->GetResource(u"IMPT", 1000, bytes));
  EXPECT_EQ(std::vector<uint8_t>({0, 0, 0x54, 0x53, 0x54, 0x38, 0, 0}), bytes);
  // The type exists but holds nothing under this number, so the lookup fails.
  EXPECT_FALSE(library->GetResource(u"IMPT", 1001, bytes));
  EXPECT_NE(nullptr, plugin->GetEntryPoint(u"xImportEntry"));
  EXPECT_EQ(nullptr, plugin->GetEntryPoint(u"NoSuchSymbol"));
  EXPECT_EQ(nullptr, library->GetSymbol(""));
}

TEST(PluginImpl, AMissingOrMalformedManifestLeavesAPluginWithoutResources) {
  for (const char* name : {"BrokenNoManifest", "BrokenManifest"}) {
    SCOPED_TRACE(name);
    auto plugin = PluginImpl::Create(PluginPath(name));
    EXPECT_FALSE(plugin->GetManifest());
    // Without a usable manifest the title and match name fall back to the file name without its
    // suffix, and the type is 0. A malformed manifest is treated like a missing one.
    EXPECT_EQ(Pilvart::UTF8to16(name), plugin->GetTitle());
    EXPECT_EQ(name, plugin->GetMatchName());
    EXPECT_EQ(0u, plugin->GetType());
    auto library = plugin->Load();
    ASSERT_TRUE(library);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(library->GetResource(u"IMPT", 1000, bytes));
    // Entry points come from the library and not from the manifest, so this one is still found.
    EXPECT_NE(nullptr, plugin->GetEntryPoint(u"xImportEntry"));
  }
}

TEST(PluginImpl, ALibraryThatCannotBeOpenedSaysWhy) {
  auto plugin = PluginImpl::Create(u"/nowhere/Missing.so");
  EXPECT_FALSE(plugin->Load());
  EXPECT_FALSE(plugin->IsLoaded());
  // Only the file name is looked for, so the test does not depend on the rest of the message.
  EXPECT_NE(std::string::npos, plugin->GetLoadError().find("Missing.so"));
  // With no library to search, the lookup gives null.
  EXPECT_EQ(nullptr, plugin->GetEntryPoint(u"xImportEntry"));
}

}  // namespace

TEST(PluginImpl, TheDefectOfEachBrokenPluginIsNamed) {
  const std::string folder = OstravinTest::PluginDir().string();
  const struct {
    const char* mName;
    // Empty for a plug-in that has no defect.
    std::string mDefect;  // once the library was loaded
  } cases[] = {
      {"TestImporter", ""},
      {"BrokenNoManifest", "no manifest: " + folder + "/BrokenNoManifest.plugin is missing"},
      {"BrokenManifest", "the manifest " + folder +
                             "/BrokenManifest.plugin is malformed: line 3: not \"key = value\""},
      {"BrokenNoEntry", "the library exports no entry point \"xImportEntry\""},
      {"BrokenShortResource",
       "the type resource IMPT 1000 is too short: 5 bytes, where a type takes 4, or 4 after a "
       "2-byte prefix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    auto plugin = PluginImpl::Create(PluginPath(c.mName));
    // The entry point is looked for only in a loaded library.
    if (std::string(c.mName) == "BrokenNoEntry") {
      // Before loading, this plug-in looks faultless; the same call after Load names the missing
      // entry point.
      EXPECT_EQ("", plugin->GetDefect());
    }
    // Neither Create nor GetDefect may open the library, or this would fail.
    EXPECT_FALSE(plugin->IsLoaded());
    ASSERT_TRUE(plugin->Load());
    EXPECT_EQ(c.mDefect, plugin->GetDefect());
  }

  auto missing = PluginImpl::Create(u"/nowhere/Missing.so");
  EXPECT_FALSE(missing->Load());
  // The library is missing too, but the manifest is what gets named. Its expected path is the
  // library's with .so replaced by .plugin.
  EXPECT_NE(std::string::npos, missing->GetDefect().find("no manifest: /nowhere/Missing.plugin"));

  // A good manifest beside a file that is no library.
  auto dir = OstravinTest::MakeTempDir();
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // Load reads it.
  std::ofstream(dir / "Garbage.so") << "not a library";
  std::filesystem::copy_file(OstravinTest::PluginDir() / "TestImporter.plugin",
                             dir / "Garbage.plugin");
  auto garbage = PluginImpl::Create(Pilvart::UTF8to16((dir / "Garbage.so").string()));
  EXPECT_FALSE(garbage->Load());
  // With the manifest in order, the defect is the load error behind a fixed introduction.
  EXPECT_EQ("the library cannot be loaded: " + garbage->GetLoadError(), garbage->GetDefect());
  EXPECT_NE(std::string::npos, garbage->GetDefect().find("Garbage.so"));
}
