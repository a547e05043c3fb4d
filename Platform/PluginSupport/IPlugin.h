#pragma once
// Plug-in objects of the plug-in support library: one per plug-in library found, and the
// loaded library they hand out.

#include <cstdint>
#include <vector>

#include "Pilvart/Strings.h"
#include "ZNK/InterfaceRef.h"

namespace ML {

// A loaded plug-in library. Libraries are never unloaded, so releasing the last reference
// unloads nothing.
struct IPluginLibrary : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("6C1E0B52-3F0D-4C8E-9A61-2D7F4B9E0A13");

  // The bytes of a typed, numbered resource; false when the plug-in has no such resource
  // or its resources cannot be read.
  virtual bool GetResource(const Pilvart::UTF16String& inType, int32_t inID,
                           std::vector<uint8_t>& outData) = 0;
  // An exported symbol, or null.
  virtual void* GetSymbol(const Pilvart::UTF8String& inName) = 0;
};

struct IPlugin : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("0B7A9D44-8E21-4F5C-B3D6-71C2E5A8F940");

  // Opens the library when it is not open yet; an empty reference when it cannot be opened.
  virtual ZNK::InterfaceRef<IPluginLibrary> Load() = 0;
  // Does nothing: plug-in libraries stay loaded for the life of the process.
  virtual void Free() = 0;
  virtual Pilvart::UTF16String GetFullPath() = 0;
  virtual Pilvart::UTF16String GetTitle() = 0;
  // The four-character code of the plug-in's kind ('IMPT' for importers); 0 when the
  // plug-in's description cannot be read.
  virtual uint32_t GetType() = 0;
  virtual int32_t GetDrawType() = 0;
  virtual int32_t GetVersion() = 0;
  virtual Pilvart::UTF8String GetMatchName() = 0;
  virtual Pilvart::UTF16String GetCategory() = 0;
  // An exported function of the library (opened when it is not open yet), or null.
  virtual void* GetEntryPoint(const Pilvart::UTF16String& inName) = 0;
};

}  // namespace ML
