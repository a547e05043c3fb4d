#pragma once
// Local importer modules over the build's test importer plug-ins, with the test importer
// scripted and its calls read back in the same process, and formats registered into a
// file-type registry the test owns.

#include <filesystem>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Importer/FileTypeServer.h"
#include "Importer/LocalImporterModule.h"
#include "Importer/ModuleFormatRegistration.h"
#include "PluginSupport/PluginImpl.h"
#include "Support/TestEnvironment.h"
#include "Support/TestImporterClient.h"
#include "ZNK/RegistryKey.h"

namespace ML {
inline void PrintTo(const FileDesc& inFormat, std::ostream* outStream) {
  *outStream << "{" << inFormat.mFileType << ", \"" << Pilvart::UTF16to8(inFormat.mDescription)
             << "\", \"" << Pilvart::UTF16to8(inFormat.mFilter) << "\", " << inFormat.mFlags << ", "
             << inFormat.mSubTypes.size() << " subtypes}";
}
}  // namespace ML

namespace OstravinTest {

// A module for the plug-in NAME.so of the build's test plug-in folder, or else of its
// folder of real importers.
inline ZNK::InterfaceRef<ML::LocalImporterModule> MakeModule(const std::string& inName) {
  auto module = ML::LocalImporterModule::Create();
  std::filesystem::path library = PluginDir() / (inName + ".so");
  if (!std::filesystem::exists(library)) library = ImporterPluginDir() / (inName + ".so");
  auto plugin = ML::PluginImpl::Create(Pilvart::UTF8to16(library.string()));
  module->AttachPlugin(ZNK::InterfaceRef<ZNKUnknown>(plugin->GetUnknown()));
  return module;
}

class ModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mPlugin.IsLoaded()) << mPlugin.LoadError();
    mPlugin.Reset();
    mPreviousRegistrar =
        ML::SetModuleFormatRegistrar(ML::MakeModuleFormatRegistrar(mServer, mServerLock));
  }
  void TearDown() override { ML::SetModuleFormatRegistrar(mPreviousRegistrar); }

  void Script(const std::string& inText) { ASSERT_EQ(0, mPlugin.Script(inText)) << inText; }

  // A fresh, empty registry key for this test.
  ZNK::RegistryKey FreshKey(const std::string& inName = "Cache") {
    const Pilvart::UTF16String path = u"Tests/Modules/" + Pilvart::UTF8to16(inName);
    ZNK::RegistryKey::DeleteKey(path);
    ZNK::RegistryKey key;
    EXPECT_GE(key.Create(path), 0);
    return key;
  }

  TestImporterClient mPlugin;
  ML::FileTypeServer mServer;
  ZNK::CriticalSection mServerLock;
  ML::ModuleFormatRegistrar mPreviousRegistrar;
};

}  // namespace OstravinTest
