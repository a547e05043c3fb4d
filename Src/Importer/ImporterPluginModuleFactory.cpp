/*
 * Makes importer modules for plug-ins and keeps the list of those that initialised. A module is
 * created with its plug-in attached, and joins the list only when it is later handed to
 * AddPluginModule. GetImporterPluginModules takes a general factory reference, recognises this
 * class by its class id and returns a copy of the list.
 */
#include "Importer/ImporterPluginModuleFactory.h"

#include <mutex>

#include "Importer/LocalImporterModule.h"
#include "Importer/Ostravin.h"
#include "Importer/ResultCodes.h"
#include "ZNK/Object.h"

namespace ML {
namespace {

class ImporterPluginModuleFactory final : public ZNK::Object<IPluginModuleFactory> {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("3D9F2A61-7C84-4E1B-A5D2-8F06B4C9E713");

  // A query for kClassID yields the address of this very class, so the caller may cast the void
  // pointer straight back and must release it.
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override {
    if (outInterface && inIID == kClassID) {
      *outInterface = this;
      AddRef();
      return ZNK::kSuccess;
    }
    return Object::QueryInterface(inIID, outInterface);
  }

  ZNK::InterfaceRef<IPluginModule> CreatePluginModule(
      const ZNK::InterfaceRef<ZNKUnknown>& inPlugin) override {
    // Plug-ins of a separate importer process get no module here.
    if (Ostravin::GetLoadImportersInSeparateProcess()) return {};
    ZNK::InterfaceRef<LocalImporterModule> module = LocalImporterModule::Create();
    module->AttachPlugin(inPlugin);
    return ZNK::InterfaceRef<IPluginModule>(module);
  }

  // outKind becomes 2 only when the plug-in exports the importer entry point; in every other case
  // it stays 0 and the result is empty.
  ZNK::InterfaceRef<IPluginModule> CreatePluginModuleIfImporter(
      const ZNK::InterfaceRef<ZNKUnknown>& inPlugin, intptr_t, int32_t& outKind) override {
    outKind = 0;
    if (Ostravin::GetLoadImportersInSeparateProcess()) return {};
    ZNK::InterfaceRef<IPlugin> plugin(inPlugin);
    if (!plugin || !plugin->GetEntryPoint(Pilvart::UTF8to16("xImportEntry"))) return {};
    outKind = 2;
    return CreatePluginModule(inPlugin);
  }

  void AddPluginModule(const ZNK::InterfaceRef<IPluginModule>& inModule) override {
    // Only local modules whose plug-in initialised.
    void* local = nullptr;
    if (!inModule || inModule->QueryInterface(LocalImporterModule::kClassID, &local) < 0 || !local)
      return;
    // For this class id the module stores its IPluginModule base, so the cast must go through that
    // type to reach the right address. Adopt takes over the reference the query added.
    ZNK::InterfaceRef<LocalImporterModule> module = ZNK::InterfaceRef<LocalImporterModule>::Adopt(
        static_cast<LocalImporterModule*>(static_cast<IPluginModule*>(local)));
    if (module->GetInitFailed()) return;
    std::lock_guard lock(mMutex);
    mModules.emplace_back(static_cast<IMediaModule*>(module.Get()));
  }

  ZNK::Result GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override {
    outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
    return kMLResult_Success;
  }

  bool ImporterCanWriteMetaData(int32_t) override { return false; }

  // Returns a copy, so the caller can walk it without holding the lock.
  std::vector<ZNK::InterfaceRef<IMediaModule>> GetModules() {
    std::lock_guard lock(mMutex);
    return mModules;
  }

 private:
  std::mutex mMutex;
  std::vector<ZNK::InterfaceRef<IMediaModule>> mModules;
};

}  // namespace

ZNK::InterfaceRef<IPluginModuleFactory> CreateImporterPluginModuleFactory() {
  return ZNK::MakeObject<ImporterPluginModuleFactory>();
}

std::vector<ZNK::InterfaceRef<IMediaModule>> GetImporterPluginModules(
    const ZNK::InterfaceRef<IPluginModuleFactory>& inFactory) {
  void* factory = nullptr;
  if (!inFactory ||
      inFactory->QueryInterface(ImporterPluginModuleFactory::kClassID, &factory) < 0 || !factory)
    return {};
  auto* impl = static_cast<ImporterPluginModuleFactory*>(factory);
  std::vector<ZNK::InterfaceRef<IMediaModule>> modules = impl->GetModules();
  // Gives back the reference that the class id query added.
  impl->Release();
  return modules;
}

}  // namespace ML
