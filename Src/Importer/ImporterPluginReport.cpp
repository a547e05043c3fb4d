/*
 * Gathers what a user can be told about importer plug-ins: the folders searched, the state of the
 * plug-in registry and one entry per plug-in described. DescribeImporterPlugins starts from the
 * settings, searches their folders and turns each description into a report entry.
 */
#include "Importer/ImporterPluginReport.h"

#include "Importer/IImporterModulePrivate.h"
#include "Importer/IMediaModule.h"
#include "PluginSupport/PluginDiscovery.h"

namespace ML {
namespace {

using Outcome = ImporterPluginReport::Outcome;

// Needs a description with a plug-in, which DescribeImporterPlugins checks first. Priority and
// formats are filled only for a plug-in that came from the cache or was loaded and whose module
// did not refuse to initialise; the early returns leave them at their defaults.
ImporterPluginReport::Plugin Describe(const PluginDescription& inDescription) {
  ImporterPluginReport::Plugin plugin;
  PluginImpl& impl = *inDescription.mPlugin;
  plugin.mPath = impl.GetFullPath();
  plugin.mTitle = impl.GetTitle();
  plugin.mMatchName = impl.GetMatchName();
  plugin.mError = inDescription.mError;
  switch (inDescription.mOutcome) {
    case PluginDescription::Outcome::kFromCache:
      plugin.mOutcome = Outcome::kFromCache;
      break;
    case PluginDescription::Outcome::kLoaded:
      plugin.mOutcome = Outcome::kLoaded;
      break;
    case PluginDescription::Outcome::kFailed:
      plugin.mOutcome = Outcome::kFailed;
      return plugin;
    case PluginDescription::Outcome::kNoModule:
      plugin.mOutcome = Outcome::kNotImporter;
      return plugin;
  }
  ZNK::InterfaceRef<IMediaModule> module(inDescription.mModule);
  // Empty when the module does not offer the private interface; such a module is not counted as
  // refused.
  ZNK::InterfaceRef<IImporterModulePrivate> privateModule(module);
  if (!module || (privateModule && privateModule->GetInitFailed())) {
    // Loaded, but the factory does not list it: it is no more use than one that failed.
    plugin.mOutcome = Outcome::kFailed;
    // The plug-in's own defect text replaces the description's error, with a general sentence when
    // it has none.
    plugin.mError = impl.GetDefect();
    if (plugin.mError.empty())
      plugin.mError =
          "initialisation refused: the plug-in did not start, or supports neither SDK version 7 "
          "nor 8";
    return plugin;
  }
  plugin.mPriority = module->GetPriority();
  module->GetSupportedFileTypes(plugin.mFormats);
  return plugin;
}

}  // namespace

// Describes no plug-ins, so mPlugins stays empty here.
ImporterPluginReport GetImporterPluginSettings() {
  ImporterPluginReport report;
  report.mFolders = PluginDiscovery::GetPluginFolders(&report.mIgnoredFolders);
  const PluginRegistryState registry = PluginDiscovery::CheckRegistry();
  report.mRegistryPath = registry.mPath;
  report.mRegistryUsable = registry.mUsable;
  report.mRegistryError = registry.mReason;
  return report;
}

ImporterPluginReport DescribeImporterPlugins(bool inRescan) {
  ImporterPluginReport report = GetImporterPluginSettings();
  for (const PluginDescription& description :
       PluginDiscovery::DescribePlugins(PluginDiscovery::FindPlugins(report.mFolders), inRescan))
    if (description.mPlugin) report.mPlugins.push_back(Describe(description));
  return report;
}

}  // namespace ML
