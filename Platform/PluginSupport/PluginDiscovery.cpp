/*
 * Turns a list of folders into plug-in objects and then into descriptions. GetPluginFolders
 * supplies the folders, FindPlugins makes one PluginImpl for each library name, and
 * DescribePlugins offers each importer to the registered factories. The module that a factory
 * makes is filled by ReadFromCache or, failing that, by LoadAndCache, and both reach the same
 * registry key through PluginCache. The factory list is the state shared between calls, and a
 * mutex guards it.
 */
#include "PluginSupport/PluginDiscovery.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "PluginSupport/PluginCache.h"
#include "ZNK/Directory.h"
#include "ZNK/PathUtils.h"

#ifndef OSTRAVIN_BUILD_PLUGIN_DIR
#define OSTRAVIN_BUILD_PLUGIN_DIR ""
#endif
#ifndef OSTRAVIN_INSTALL_PLUGIN_DIR
#define OSTRAVIN_INSTALL_PLUGIN_DIR ""
#endif

namespace ML {
namespace {

using Pilvart::UTF16String;
using Outcome = PluginDescription::Outcome;

// The mutex must be held for every use of the list.
struct Factories {
  std::mutex mutex;
  std::vector<ZNK::InterfaceRef<IPluginModuleFactory>> list;
};

Factories& GetFactories() {
  // Created on first use and never deleted, so code that runs during process exit, such as a
  // static object's destructor, can still unregister its factory.
  static Factories* sFactories = new Factories;
  return *sFactories;
}

// Rethrows the stored exception because its type can only be told apart in a catch clause. inError
// must hold an exception.
std::string Describe(const std::exception_ptr& inError) {
  try {
    std::rethrow_exception(inError);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

std::string ResultText(ZNK::Result inResult) {
  // The text needs 11 bytes: "0x", eight digits and the closing NUL. A negative result shows its
  // two's complement bits, so -1 reads 0xffffffff.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", unsigned(inResult));
  return text;
}

// Loads the plug-in through ioModule and writes its cache anew in inStore; false when it
// could not be described.
bool LoadAndCache(PluginImpl& inPlugin, IPluginModule& ioModule, ZNK::RegistryKey::Store inStore,
                  PluginDescription& ioDescription) {
  const UTF16String keyPath = PluginCache::GetKeyPath(inPlugin.GetFullPath());
  // Taken before loading: a library replaced meanwhile then fails the check next time.
  auto stamp = PluginCache::GetStamp(inPlugin.GetFullPath(), inPlugin.GetManifestPath());
  // Starts from an empty key, so that neither values nor a stamp of an earlier description remain
  // among the new ones.
  ZNK::RegistryKey::DeleteKey(keyPath, inStore);
  ZNK::RegistryKey key;
  ZNK::Result result = key.Create(keyPath, inStore);
  bool thrown = false;
  if (result >= 0) {
    bool answer = false;
    try {
      // An exception from the module must not end the whole run, so it is turned into a failed
      // result and its text is kept for the description.
      result = ioModule.WriteCache(key, &answer);
    } catch (...) {
      ioDescription.mError = Describe(std::current_exception());
      result = ZNK::kGenericFailure;
      thrown = true;
    }
  }
  // Without a stamp the call still succeeds, but the key stays unmarked and ReadFromCache will
  // refuse it next time.
  if (result >= 0 && stamp) result = PluginCache::MarkCurrent(key, inPlugin.GetFullPath(), *stamp);
  ioDescription.mResult = result;
  if (result < 0) {
    // Removes whatever the module wrote before the failure.
    ZNK::RegistryKey::DeleteKey(keyPath, inStore);
    // The defect its files show says more than the loader's exception.
    if (std::string defect = inPlugin.GetDefect(); !defect.empty())
      ioDescription.mError = defect;
    else if (!thrown)
      ioDescription.mError =
          "the registry could not keep its description (error " + ResultText(result) + ")";
    return false;
  }
  return true;
}

// Any obstacle counts as a miss: no stamp, no key, a stale key, a failed read or an exception. The
// caller then goes on to LoadAndCache, so no error text is kept here.
bool ReadFromCache(PluginImpl& inPlugin, IPluginModule& ioModule, ZNK::RegistryKey::Store inStore) {
  auto stamp = PluginCache::GetStamp(inPlugin.GetFullPath(), inPlugin.GetManifestPath());
  ZNK::RegistryKey key;
  if (!stamp || key.Open(PluginCache::GetKeyPath(inPlugin.GetFullPath()), inStore) < 0 ||
      !PluginCache::IsCurrent(key, inPlugin.GetFullPath(), *stamp))
    return false;
  try {
    return ioModule.ReadCache(key) >= 0;
  } catch (...) {
    return false;
  }
}

}  // namespace

void RegisterPluginModuleFactory(const ZNK::InterfaceRef<IPluginModuleFactory>& inFactory) {
  if (!inFactory) return;
  Factories& factories = GetFactories();
  std::lock_guard lock(factories.mutex);
  for (const auto& factory : factories.list)
    if (factory == inFactory) return;
  factories.list.push_back(inFactory);
}

void UnregisterPluginModuleFactory(const ZNK::InterfaceRef<IPluginModuleFactory>& inFactory) {
  Factories& factories = GetFactories();
  std::lock_guard lock(factories.mutex);
  std::erase(factories.list, inFactory);
}

std::vector<ZNK::InterfaceRef<IPluginModuleFactory>> GetPluginModuleFactories() {
  Factories& factories = GetFactories();
  std::lock_guard lock(factories.mutex);
  // Hands out a copy, so DescribePlugins can call the factories without holding the lock, and a
  // factory may register another one meanwhile.
  return factories.list;
}

std::vector<UTF16String> PluginDiscovery::GetPluginFolders(std::vector<std::string>* outIgnored) {
  const char* setting = std::getenv("OSTRAVIN_PLUGIN_PATH");
  // A variable that is set but empty counts as unset and gives the two built-in folders.
  std::string path = setting && *setting ? std::string(setting)
                                         : std::string(OSTRAVIN_BUILD_PLUGIN_DIR) + ":" +
                                               OSTRAVIN_INSTALL_PLUGIN_DIR;
  std::vector<UTF16String> folders;
  size_t start = 0;
  // Each pass takes the text up to the next colon, and the last one sets start past the end to
  // stop the loop. "/a::b" gives "/a", an empty entry that is skipped, and "b", which is reported
  // as ignored.
  while (start <= path.size()) {
    size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    std::string folder = path.substr(start, colon - start);
    start = colon + 1;
    if (folder.empty()) continue;
    if (folder.front() != '/') {
      if (outIgnored) outIgnored->push_back(folder);
      continue;
    }
    folders.push_back(ZNK::PathUtils::ToNormalizedPath(ZNK::PathUtils::FromOSPath(folder)));
  }
  return folders;
}

PluginRegistryState PluginDiscovery::CheckRegistry() {
  PluginRegistryState state;
  state.mPath = ZNK::RegistryKey::GetDatabaseFilePath();
  state.mUsable = ZNK::RegistryKey::CheckDatabase(state.mReason) >= 0;
  return state;
}

std::vector<ZNK::InterfaceRef<PluginImpl>> PluginDiscovery::FindPlugins(
    const std::vector<UTF16String>& inFolders) {
  std::vector<ZNK::InterfaceRef<PluginImpl>> plugins;
  // Shared by all the folders, so the earlier folder wins: of /a/X.so and /b/X.so, searched in
  // that order, only the first is kept.
  std::set<UTF16String> names;
  for (const UTF16String& folder : inFolders) {
    if (folder.empty() || folder.front() != u'/') continue;
    std::vector<UTF16String> paths;
    ZNK::Directory::GetContainedFilePaths(ZNK::PathUtils::ToNormalizedPath(folder), u".so", paths,
                                          false, kMaxPluginsPerFolder);
    for (const UTF16String& path : paths) {
      if (!names.insert(ZNK::PathUtils::GetFullFilePart(path)).second) continue;
      if (auto plugin = PluginImpl::Create(path)) plugins.push_back(plugin);
    }
  }
  return plugins;
}

std::vector<PluginDescription> PluginDiscovery::DescribePlugins(
    const std::vector<ZNK::InterfaceRef<PluginImpl>>& inPlugins, bool inIgnoreCache) {
  // Packed with the first character in the highest byte, as PluginImpl::GetType does; the two must
  // agree. The value is 0x494D5054.
  constexpr uint32_t kImporterKind =
      uint32_t('I') << 24 | uint32_t('M') << 16 | uint32_t('P') << 8 | uint32_t('T');
  const auto factories = GetPluginModuleFactories();
  // Chosen once, so that all plug-ins of this call use the same store for reading and writing.
  const auto store =
      CheckRegistry().mUsable ? ZNK::RegistryKey::Store::kUser : ZNK::RegistryKey::Store::kScratch;
  std::vector<PluginDescription> descriptions;
  for (const auto& plugin : inPlugins) {
    PluginDescription description;
    description.mPlugin = plugin;
    // A plug-in whose manifest cannot be read may still be one; its module finds out.
    if (!plugin || (plugin->GetManifest() && plugin->GetType() != kImporterKind)) {
      // The entry keeps its default outcome, kNoModule. Every plug-in passed in, even an empty
      // reference, gets one entry, so results match the input by position.
      descriptions.push_back(std::move(description));
      continue;
    }
    ZNK::InterfaceRef<ZNKUnknown> asUnknown(plugin->GetUnknown());
    // The first factory that makes a module decides the outcome. If that module fails, later
    // factories are not tried.
    for (const auto& factory : factories) {
      ZNK::InterfaceRef<IPluginModule> module = factory->CreatePluginModule(asUnknown);
      if (!module) continue;
      description.mModule = module;
      if (!inIgnoreCache && ReadFromCache(*plugin, *module, store)) {
        description.mOutcome = Outcome::kFromCache;
      } else if (LoadAndCache(*plugin, *module, store, description)) {
        description.mOutcome = Outcome::kLoaded;
      } else {
        description.mOutcome = Outcome::kFailed;
        // Leaves before AddPluginModule, so a factory gets back only modules that hold a
        // description. The failed module stays reachable through mModule.
        break;
      }
      factory->AddPluginModule(module);
      break;
    }
    descriptions.push_back(std::move(description));
  }
  return descriptions;
}

std::vector<PluginDescription> PluginDiscovery::DescribePlugins(bool inIgnoreCache) {
  return DescribePlugins(FindPlugins(GetPluginFolders()), inIgnoreCache);
}

}  // namespace ML
