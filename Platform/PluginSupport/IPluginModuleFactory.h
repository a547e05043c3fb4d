#pragma once
// A module factory: registered with the plug-in support library, it makes the modules of
// the plug-ins it handles and receives them once they are described.

#include <cstdint>

#include "PluginSupport/IPluginModule.h"

namespace ML {

struct IPluginModuleFactory : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("04ACE1E9-EDAA-454D-A2CA-E0D3552F784F");

  // A module for any plug-in; empty when the factory makes none.
  virtual ZNK::InterfaceRef<IPluginModule> CreatePluginModule(
      const ZNK::InterfaceRef<ZNKUnknown>& inPlugin) = 0;
  // A module only for a plug-in the factory recognises (outKind tells which kind).
  virtual ZNK::InterfaceRef<IPluginModule> CreatePluginModuleIfImporter(
      const ZNK::InterfaceRef<ZNKUnknown>& inPlugin, intptr_t inUnused, int32_t& outKind) = 0;
  // A module that has been described.
  virtual void AddPluginModule(const ZNK::InterfaceRef<IPluginModule>& inModule) = 0;
  virtual ZNK::Result GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) = 0;
  virtual bool ImporterCanWriteMetaData(int32_t inFileType) = 0;
};

}  // namespace ML
