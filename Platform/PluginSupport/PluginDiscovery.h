#pragma once
// Finding plug-ins and having them described. Plug-ins are the libraries ("*.so") of the
// plug-in folders: OSTRAVIN_PLUGIN_PATH (colon-separated absolute folders), or else the
// build's and the install's plug-in folders. For each plug-in a registered module factory
// makes a module, which reads the plug-in's description from the registry cache when
// that is current, or loads the plug-in and writes the cache; the module then goes back to
// the factory. The cache is only a hint: while the registry cannot be used, every plug-in
// is loaded and its description kept in the registry's scratch store for this process.

#include <string>
#include <vector>

#include "PluginSupport/IPluginModuleFactory.h"
#include "PluginSupport/PluginImpl.h"

namespace ML {

// Adds a module factory for importer plug-ins; registering one twice adds it once.
void RegisterPluginModuleFactory(const ZNK::InterfaceRef<IPluginModuleFactory>& inFactory);
// Test seam: removes a factory again.
void UnregisterPluginModuleFactory(const ZNK::InterfaceRef<IPluginModuleFactory>& inFactory);
std::vector<ZNK::InterfaceRef<IPluginModuleFactory>> GetPluginModuleFactories();

struct PluginDescription {
  enum class Outcome {
    kFromCache,  // described from the registry cache; the library was not opened
    kLoaded,     // loaded and described; the cache was written
    kFailed,     // no description (the module threw or failed); see mError
    kNoModule    // not an importer plug-in, or no factory made a module for it
  };

  ZNK::InterfaceRef<PluginImpl> mPlugin;
  ZNK::InterfaceRef<IPluginModule> mModule;  // empty for kNoModule
  Outcome mOutcome = Outcome::kNoModule;
  ZNK::Result mResult = ZNK::kSuccess;
  std::string mError;  // what keeps the plug-in from being described (see PluginImpl::GetDefect)
};

// The registry that keeps the plug-ins' descriptions.
struct PluginRegistryState {
  std::string mPath;
  bool mUsable = false;
  std::string mReason;  // why it cannot be used
};

class PluginDiscovery {
 public:
  // Most plug-ins taken from one folder.
  static constexpr uint32_t kMaxPluginsPerFolder = 4096;

  // The configured folders in order; relative entries are left out (and given in
  // outIgnored as they stand), so that no plug-in is ever loaded from a path that depends
  // on the working folder.
  static std::vector<Pilvart::UTF16String> GetPluginFolders(
      std::vector<std::string>* outIgnored = nullptr);

  // Opens the registry unless it is open and says whether descriptions can be cached.
  static PluginRegistryState CheckRegistry();

  // The plug-ins of the folders, in folder order and by name within a folder; a name met
  // again in a later folder is left out.
  static std::vector<ZNK::InterfaceRef<PluginImpl>> FindPlugins(
      const std::vector<Pilvart::UTF16String>& inFolders);

  // Describes the plug-ins through the registered factories. With inIgnoreCache every
  // plug-in is loaded and its cache written anew.
  static std::vector<PluginDescription> DescribePlugins(
      const std::vector<ZNK::InterfaceRef<PluginImpl>>& inPlugins, bool inIgnoreCache);
  // The same for the plug-ins of the configured folders.
  static std::vector<PluginDescription> DescribePlugins(bool inIgnoreCache = false);
};

}  // namespace ML
