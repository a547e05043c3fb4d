// Manifests: what a well-formed one gives, and every way one is rejected as a whole.

#include <gtest/gtest.h>

#include <fstream>

#include "PluginSupport/PluginManifest.h"
#include "Support/TestEnvironment.h"

namespace {

using ML::PluginManifest;

TEST(PluginManifest, AWellFormedManifestGivesItsPropertiesAndResources) {
  auto manifest = PluginManifest::Parse(
      "# written by the build\n"
      "kind = IMPT\n"
      "\n"
      "  title =  Test Importer  \r\n"
      "match_name = TestImporter\n"
      "version = 3\n"
      "category = Importers\n"
      "entry = xImportEntry\n"
      "resource.IMPT.1000 = 54 45 53 54\n"
      "resource.ABC.7 =\n"
      "future = whatever\n");
  ASSERT_TRUE(manifest);
  EXPECT_EQ("IMPT", manifest->mKind);
  EXPECT_EQ("Test Importer", manifest->mTitle);
  EXPECT_EQ("TestImporter", manifest->mMatchName);
  EXPECT_EQ(3, manifest->mVersion);
  EXPECT_EQ("Importers", manifest->mCategory);
  EXPECT_EQ("xImportEntry", manifest->mEntry);
  EXPECT_EQ(std::vector<uint8_t>({0x54, 0x45, 0x53, 0x54}),
            manifest->mResources.at({"IMPT", 1000}));
  EXPECT_TRUE(manifest->mResources.at({"ABC", 7}).empty());
  EXPECT_EQ(2u, manifest->mResources.size());
}

TEST(PluginManifest, AManifestThatBreaksARuleIsRejectedWhole) {
  const char* bad[] = {
      "kind = IMPT\nthis line has no equals sign\n",
      "kind = IMPT\n = value\n",
      "kind = IMPT\ntitle = a\ntitle = b\n",
      "title = no kind\n",
      "kind = IMP\n",
      "kind = IMPT\nversion = one\n",
      "kind = IMPT\nresource.IMPT = 00\n",
      "kind = IMPT\nresource.TOOLONG.1 = 00\n",
      "kind = IMPT\nresource.IMPT.x = 00\n",
      "kind = IMPT\nresource.IMPT.1000 = 54 4x 53\n",
      "kind = IMPT\nresource.IMPT.1000 = 545\n",
      "kind = IMPT\nresource.IMPT.1000 = 5\n",
      "kind = IMPT\ntitle = \xff\xfe\n",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(PluginManifest::Parse(text));
  }
  EXPECT_FALSE(PluginManifest::Parse(std::string("kind = IMPT\ntitle = a\0b\n", 22)));
  EXPECT_FALSE(
      PluginManifest::Parse("kind = IMPT\n# " + std::string(PluginManifest::kMaxBytes, 'x')));
}

TEST(PluginManifest, FilesAreReadWithABound) {
  EXPECT_TRUE(
      PluginManifest::ReadFile((OstravinTest::PluginDir() / "TestImporter.plugin").string()));
  EXPECT_FALSE(
      PluginManifest::ReadFile((OstravinTest::PluginDir() / "BrokenManifest.plugin").string()));
  EXPECT_FALSE(PluginManifest::ReadFile((OstravinTest::ScratchDir() / "missing.plugin").string()));

  auto large = OstravinTest::MakeTempDir() / "large.plugin";
  std::ofstream(large) << "kind = IMPT\n" << std::string(PluginManifest::kMaxBytes, '#') << "\n";
  EXPECT_FALSE(PluginManifest::ReadFile(large.string()));
}

}  // namespace
