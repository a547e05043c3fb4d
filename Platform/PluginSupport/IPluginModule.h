#pragma once
// What a module factory makes for a plug-in: the object that describes the plug-in to the
// host, from the registry cache or by loading it.

#include "Pilvart/Strings.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/RegistryKey.h"

namespace ML {

struct IPluginModule : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("93A4108C-A51F-4E6B-AECE-45FA4751BADD");

  virtual Pilvart::UTF16String GetTypeName() = 0;
  // Loads the plug-in, describes it and writes the description into ioKey.
  virtual ZNK::Result WriteCache(ZNK::RegistryKey& ioKey, bool* outResult) = 0;
  // Describes the plug-in from what WriteCache left in inKey, without loading it.
  virtual ZNK::Result ReadCache(ZNK::RegistryKey& inKey) = 0;
  virtual ZNK::Result GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) = 0;
  virtual void Unused(intptr_t inValue) = 0;
};

}  // namespace ML
