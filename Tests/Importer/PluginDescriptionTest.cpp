// Discovery with importer modules: a plug-in is described by loading it once, then from
// the registry cache without a call into it, and loaded again when the cache is damaged.

#include <gtest/gtest.h>

#include <filesystem>

#include "Importer/ImporterFactory.h"
#include "Importer/Ostravin.h"
#include "ModuleFixture.h"
#include "PluginSupport/PluginCache.h"
#include "PluginSupport/PluginDiscovery.h"

namespace {

namespace fs = std::filesystem;
using Outcome = ML::PluginDescription::Outcome;
using OstravinTest::ModuleTest;

class ImporterDiscovery : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // The build's library under another folder: the same library once loaded.
    mFolder = OstravinTest::MakeTempDir("plugins");
    fs::create_symlink(OstravinTest::PluginDir() / "TestImporter.so", mFolder / "TestImporter.so");
    fs::copy_file(OstravinTest::PluginDir() / "TestImporter.plugin",
                  mFolder / "TestImporter.plugin");
    mLibrary = Pilvart::UTF8to16((mFolder / "TestImporter.so").string());
    // The factory takes the format registrations from here on.
    mImporterFactory = ML::ImporterFactory::Create();
    mFactory = ZNK::InterfaceRef<ML::IPluginModuleFactory>(mImporterFactory);
    ML::RegisterPluginModuleFactory(mFactory);
    ScriptFormats();
  }
  // The plug-in's answers (a reset of its log forgets them).
  void ScriptFormats() {
    Script("info.priority = 3\nformat = ABCD\nformat.name = Alpha\nformat.extensions = abc\n");
  }
  void TearDown() override {
    ML::UnregisterPluginModuleFactory(mFactory);
    ModuleTest::TearDown();
  }

  ML::PluginDescription DescribeOne() {
    auto descriptions = ML::PluginDiscovery::DescribePlugins(
        ML::PluginDiscovery::FindPlugins({Pilvart::UTF8to16(mFolder.string())}), false);
    EXPECT_EQ(1u, descriptions.size());
    return descriptions.at(0);
  }

  std::vector<ML::FileDesc> FormatsOf(const ML::PluginDescription& inDescription) {
    std::vector<ML::FileDesc> formats;
    ZNK::InterfaceRef<ML::IMediaModule>(inDescription.mModule)->GetSupportedFileTypes(formats);
    return formats;
  }

  fs::path mFolder;
  Pilvart::UTF16String mLibrary;
  ML::MediaModuleList Modules() {
    ML::MediaModuleList modules;
    mImporterFactory->GetModules(modules);
    return modules;
  }

  ZNK::InterfaceRef<ML::ImporterFactory> mImporterFactory;
  ZNK::InterfaceRef<ML::IPluginModuleFactory> mFactory;
};

TEST_F(ImporterDiscovery, DescribedOnceByLoadingThenFromTheCacheWithoutACall) {
  auto loaded = DescribeOne();
  EXPECT_EQ(Outcome::kLoaded, loaded.mOutcome) << loaded.mError;
  EXPECT_EQ("0,36,14,54,14", mPlugin.Query("selectors"));
  const std::vector<ML::FileDesc> expected = {{0x44434241, u"Alpha (*.abc)", u"*.ABC", 0, {}}};
  EXPECT_EQ(expected, FormatsOf(loaded));

  mPlugin.Reset();
  auto cached = DescribeOne();
  EXPECT_EQ(Outcome::kFromCache, cached.mOutcome);
  EXPECT_EQ("", mPlugin.Query("selectors"));
  EXPECT_EQ(expected, FormatsOf(cached));
  EXPECT_EQ(3, ZNK::InterfaceRef<ML::IMediaModule>(cached.mModule)->GetPriority());

  // Both modules reached the factory, and the cached one is registered for its extension.
  EXPECT_EQ(2u, Modules().size());
  std::vector<ML::FileTypeServer::TypedModule> candidates;
  mImporterFactory->GetPriorityOrderedModulesByFilePath(u"/media/x.ABC", candidates);
  ASSERT_EQ(2u, candidates.size());
  EXPECT_EQ(static_cast<ML::IPluginModule*>(
                static_cast<ML::LocalImporterModule*>(candidates[0].second.Get())),
            cached.mModule.Get());
}

TEST_F(ImporterDiscovery, ADamagedCacheCountsAsAbsentAndIsWrittenAgain) {
  ASSERT_EQ(Outcome::kLoaded, DescribeOne().mOutcome);
  ZNK::RegistryKey key;
  ASSERT_EQ(0, key.Open(ML::PluginCache::GetKeyPath(mLibrary)));
  ASSERT_EQ(0, key.WriteBinary(u"ImpDesc", "\x31", 1));  // half a UTF-16 unit

  mPlugin.Reset();
  ScriptFormats();
  auto reloaded = DescribeOne();
  EXPECT_EQ(Outcome::kLoaded, reloaded.mOutcome);
  EXPECT_EQ("0,36,14,54,14", mPlugin.Query("selectors"));
  EXPECT_EQ(1u, FormatsOf(reloaded).size());

  mPlugin.Reset();
  EXPECT_EQ(Outcome::kFromCache, DescribeOne().mOutcome);
  EXPECT_EQ("", mPlugin.Query("selectors"));
}

TEST_F(ImporterDiscovery, APluginThatFailsToInitialiseIsDescribedButNotKept) {
  Script("version = none\n");
  auto description = DescribeOne();
  EXPECT_EQ(Outcome::kLoaded, description.mOutcome);
  EXPECT_TRUE(ZNK::InterfaceRef<ML::IImporterModulePrivate>(description.mModule)->GetInitFailed());
  EXPECT_TRUE(Modules().empty());
}

TEST_F(ImporterDiscovery, OnlyPluginsWithTheEntryGetAModuleWhenTheFactoryMustRecognise) {
  for (const char* name : {"TestImporter", "BrokenNoEntry"}) {
    SCOPED_TRACE(name);
    auto plugin = ML::PluginImpl::Create(
        Pilvart::UTF8to16((OstravinTest::PluginDir() / (std::string(name) + ".so")).string()));
    int32_t kind = -1;
    auto module = mFactory->CreatePluginModuleIfImporter(
        ZNK::InterfaceRef<ZNKUnknown>(plugin->GetUnknown()), 0, kind);
    const bool importer = std::string(name) == "TestImporter";
    EXPECT_EQ(importer, bool(module));
    EXPECT_EQ(importer ? 2 : 0, kind);
  }
}

TEST_F(ImporterDiscovery, ImportersOfASeparateProcessGetNoModuleHere) {
  ML::Ostravin::SetLoadImportersInSeparateProcess();
  EXPECT_EQ(Outcome::kNoModule, DescribeOne().mOutcome);
  int32_t kind = -1;
  auto plugin = ML::PluginImpl::Create(mLibrary);
  EXPECT_FALSE(mFactory->CreatePluginModuleIfImporter(
      ZNK::InterfaceRef<ZNKUnknown>(plugin->GetUnknown()), 0, kind));
  EXPECT_EQ(0, kind);
  EXPECT_EQ("", mPlugin.Query("selectors"));
}

}  // namespace
