#pragma once
// A module factory for importer plug-ins that a host registers with the plug-in support
// library (ML::RegisterPluginModuleFactory) so that discovery describes importer plug-ins:
// it makes a local importer module for every plug-in and keeps the modules it is handed
// back, except those whose plug-in failed to initialise.

#include <vector>

#include "Importer/IMediaModule.h"
#include "PluginSupport/IPluginModuleFactory.h"

namespace ML {

ZNK::InterfaceRef<IPluginModuleFactory> CreateImporterPluginModuleFactory();

// The modules a factory made by CreateImporterPluginModuleFactory was handed back, in order.
std::vector<ZNK::InterfaceRef<IMediaModule>> GetImporterPluginModules(
    const ZNK::InterfaceRef<IPluginModuleFactory>& inFactory);

}  // namespace ML
