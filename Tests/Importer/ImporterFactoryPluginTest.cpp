// The importer factory as the plug-in support library's module factory: the plug-ins found
// become modules whose formats it registers, and an import of a file goes to them highest
// priority first.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Importer/ImporterCreation.h"
#include "Importer/ImporterFactory.h"
#include "Importer/ImporterPool.h"
#include "PluginSupport/PluginDiscovery.h"
#include "Support/StubImporter.h"
#include "Support/TestEnvironment.h"
#include "Support/TestImporterClient.h"

namespace {

namespace fs = std::filesystem;
using OstravinTest::StubImporter;
using OstravinTest::TestImporterClient;
using Pilvart::UTF16String;

// What the importer creation hook makes: a stub importer whose initialisation answers as
// the test decides for the module's title.
class StubUnderConstruction final : public ML::ImporterUnderConstruction {
 public:
  // The answer is fixed here but given out by Initialize, so a test can make an attempt fail after
  // the object was built, as a module that cannot open the file does.
  explicit StubUnderConstruction(ZNK::Result inAnswer) : mAnswer(inAnswer) {}
  bool IsFileImporter() const override { return true; }
  void SetFirstInstanceFilePath(const UTF16String&) override {}
  ZNK::Result EditSettings(MF::BinaryData&, ML::ImporterPreferences&, int32_t, intptr_t, ZNK::Time,
                           UTF16String&) override {
    return 0;
  }
  // The stub is made before the answer is returned, so it exists even when the answer is a failure
  // such as -5. The caller has to go by the result, not by whether an importer is there.
  ZNK::Result Initialize(const UTF16String& inPath, bool&, MF::BinaryData&,
                         ML::ImporterPreferences&, bool) override {
    mImporter = StubImporter::Create(inPath);
    return mAnswer;
  }
  // Needs a prior Initialize: until then mImporter is null and this would dereference it.
  BE::MediaInfoRef GetMediaInfo() override { return mImporter->AsMediaInfo(); }

 private:
  ZNK::Result mAnswer;
  ZNK::InterfaceRef<StubImporter> mImporter;
};

// Connects three things for each test: two scripted plug-in libraries, a folder where discovery
// finds them, and the factory registered to receive the modules. A test scripts the plug-ins first
// and calls Describe afterwards, since their formats are read when they are described.
class ImporterFactoryPlugins : public testing::Test {
 protected:
  void SetUp() override {
    for (const TestImporterClient* plugin : {&mLow, &mHigh}) {
      ASSERT_TRUE(plugin->IsLoaded()) << plugin->LoadError();
      plugin->Reset();
    }
    // The build's libraries under a folder of their own: the same libraries once loaded.
    mFolder = OstravinTest::MakeTempDir("plugins");
    for (const char* name : {"TestImporter", "TestImporterImpt6"}) {
      fs::create_symlink(OstravinTest::PluginDir() / (std::string(name) + ".so"),
                         mFolder / (std::string(name) + ".so"));
      fs::copy_file(OstravinTest::PluginDir() / (std::string(name) + ".plugin"),
                    mFolder / (std::string(name) + ".plugin"));
    }
    mPool = ML::GetImporterPool();  // held as start-up holds it
    mFactory = ML::ImporterFactory::Create();
    // The same object seen through the interface that discovery uses. It is kept as a member so
    // that TearDown unregisters exactly the reference registered here.
    mModuleFactory = ZNK::InterfaceRef<ML::IPluginModuleFactory>(mFactory);
    ML::RegisterPluginModuleFactory(mModuleFactory);
  }
  // The creation hook captures locals of the test body by reference, so it must not stay set once
  // the test is over; an empty hooks object replaces it.
  void TearDown() override {
    ML::UnregisterPluginModuleFactory(mModuleFactory);
    ML::SetImporterCreationHooks({});
  }

  // Searches just the fixture's folder and describes what is there. The factory is registered by
  // then, so the modules arrive in it as a side effect, while the returned descriptions tell how
  // each plug-in fared.
  std::vector<ML::PluginDescription> Describe() {
    return ML::PluginDiscovery::DescribePlugins(
        ML::PluginDiscovery::FindPlugins({Pilvart::UTF8to16(mFolder.string())}), false);
  }

  static UTF16String TitleOf(const ML::MediaModuleRef& inModule) {
    UTF16String title;
    inModule->GetTitle(title);
    return title;
  }

  TestImporterClient mLow{"TestImporter"};
  TestImporterClient mHigh{"TestImporterImpt6"};
  fs::path mFolder;
  ZNK::InterfaceRef<ML::ImporterPool> mPool;
  ZNK::InterfaceRef<ML::ImporterFactory> mFactory;
  ZNK::InterfaceRef<ML::IPluginModuleFactory> mModuleFactory;
};

TEST_F(ImporterFactoryPlugins, PluginsFoundBecomeModulesAndAnImportTriesTheHigherPriorityFirst) {
  // Both plug-ins claim abc, with priorities 3 and 8, so the order of the candidates can come from
  // the priority. The second format of the higher one, xyz, plays no part in the choice.
  ASSERT_EQ(0, mLow.Script("info.priority = 3\nformat = ABCD\nformat.name = Low\n"
                           "format.extensions = abc\n"));
  ASSERT_EQ(0, mHigh.Script("info.priority = 8\nformat = WXYZ\nformat.name = High\n"
                            "format.extensions = abc,xyz\n"));
  for (const auto& description : Describe())
    ASSERT_EQ(ML::PluginDescription::Outcome::kLoaded, description.mOutcome) << description.mError;

  ML::MediaModuleList modules;
  mFactory->GetModules(modules);
  ASSERT_EQ(2u, modules.size());
  std::vector<ML::ImporterFactory::TypedModule> candidates;
  // The path has its extension in capitals while the scripts give it in small letters, so two
  // candidates also prove a match without regard to case.
  mFactory->GetPriorityOrderedModulesByFilePath(u"/media/clip.ABC", candidates);
  ASSERT_EQ(2u, candidates.size());
  EXPECT_EQ(u"Test Importer (6-byte type resource)", TitleOf(candidates[0].second));
  EXPECT_EQ(u"Test Importer", TitleOf(candidates[1].second));
  // The number holds the bytes of WXYZ in memory order, the higher plug-in's type. Its extensions
  // are abc and xyz; the first is returned, with a dot and in capitals.
  EXPECT_EQ(u".ABC", mFactory->FindExtensionFromFileType(0x5A595857));

  // The higher one fails to open the file; the lower one makes the importer.
  std::vector<UTF16String> asked;
  ML::ImporterCreationHooks hooks;
  hooks.mCreateFileImporter = [&](const ML::MediaModuleRef& inModule, int32_t, ZNK::FrameRate,
                                  ZNK::FrameRate, const ZNK::ParamRect<ZNK::CRect>&,
                                  const MF::PixelAspectRatio&, bool) {
    asked.push_back(TitleOf(inModule));
    // The title just recorded decides the answer: the higher module gets -5 and the lower one 0.
    // The search therefore has to go past a failure to reach a success.
    return std::make_unique<StubUnderConstruction>(asked.back() == u"Test Importer" ? 0 : -5);
  };
  ML::SetImporterCreationHooks(hooks);

  bool flag = false;
  BE::MediaInfoRef importer;
  MF::BinaryData privateData;
  ML::ImporterPreferences preferences;
  // The -5 of the first attempt must not show in the result once a later module succeeds.
  EXPECT_EQ(ZNK::kSuccess, mFactory->CreateMediaInfo(u"/media/clip.abc", ZNK::kFrameRate_VideoPAL,
                                                     ZNK::FrameRate(48000.0), {0, 0, 640, 480},
                                                     MF::kPixelAspectRatio_Square, false, flag,
                                                     importer, privateData, preferences, false));
  EXPECT_EQ((std::vector<UTF16String>{u"Test Importer (6-byte type resource)", u"Test Importer"}),
            asked);
  ASSERT_TRUE(importer);
  // The id is 1 although two modules were asked, so the failed attempt used up no id.
  EXPECT_EQ(1, ML::ImporterPrivateRef(importer)->GetUniqueID());
  EXPECT_EQ(importer.Get(), mPool->FindImporterByUniqueID(1).Get());
}

}  // namespace
