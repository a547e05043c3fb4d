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

TEST(PluginManifest, AManifestThatBreaksARuleIsRejectedWholeAndTheErrorNamesTheLine) {
  const struct {
    std::string mText;
    const char* mError;
  } bad[] = {
      {"kind = IMPT\nthis line has no equals sign\n", "line 2: not \"key = value\""},
      {"kind = IMPT\n = value\n", "line 2: no key before '='"},
      {"kind = IMPT\ntitle = a\n\n# note\ntitle = b\n", "line 5: \"title\" given again"},
      {"title = no kind\n", "no \"kind\" line"},
      {"kind = IMP\n", "line 1: the kind is not four characters"},
      {"kind = IMPT\nversion = one\n", "line 2: the version is not a number"},
      {"kind = IMPT\nresource.IMPT = 00\n", "line 2: not \"resource.TYPE.ID\""},
      {"kind = IMPT\nresource.TOOLONG.1 = 00\n", "line 2: not \"resource.TYPE.ID\""},
      {"kind = IMPT\nresource.IMPT.x = 00\n", "line 2: not \"resource.TYPE.ID\""},
      {"kind = IMPT\nresource.IMPT.1000 = 54 4x 53\n",
       "line 2: the resource is not hexadecimal bytes"},
      {"kind = IMPT\nresource.IMPT.1000 = 545\n", "line 2: the resource is not hexadecimal bytes"},
      {"kind = IMPT\nresource.IMPT.1000 = 5\n", "line 2: the resource is not hexadecimal bytes"},
      {"kind = IMPT\ntitle = \xff\xfe\n", "not UTF-8 text"},
      {std::string("kind = IMPT\ntitle = a\0b\n", 22), "it holds a NUL byte"},
      {"kind = IMPT\n# " + std::string(PluginManifest::kMaxBytes, 'x'), "longer than 65536 bytes"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.mText.substr(0, 40));
    std::string error;
    EXPECT_FALSE(PluginManifest::Parse(c.mText, &error));
    EXPECT_EQ(c.mError, error);
    EXPECT_FALSE(PluginManifest::Parse(c.mText));
  }
  std::string error = "untouched";
  EXPECT_TRUE(PluginManifest::Parse("kind = IMPT\n", &error));
  EXPECT_EQ("untouched", error);
}

TEST(PluginManifest, FilesAreReadWithABound) {
  EXPECT_TRUE(
      PluginManifest::ReadFile((OstravinTest::PluginDir() / "TestImporter.plugin").string()));
  EXPECT_FALSE(
      PluginManifest::ReadFile((OstravinTest::PluginDir() / "BrokenManifest.plugin").string()));
  std::string error;
  EXPECT_FALSE(
      PluginManifest::ReadFile((OstravinTest::ScratchDir() / "missing.plugin").string(), &error));
  EXPECT_EQ(PluginManifest::kMissing, error);
  EXPECT_FALSE(PluginManifest::ReadFile(
      (OstravinTest::PluginDir() / "BrokenManifest.plugin").string(), &error));
  EXPECT_EQ("line 3: not \"key = value\"", error);

  auto large = OstravinTest::MakeTempDir() / "large.plugin";
  std::ofstream(large) << "kind = IMPT\n" << std::string(PluginManifest::kMaxBytes, '#') << "\n";
  EXPECT_FALSE(PluginManifest::ReadFile(large.string()));
}

}  // namespace
