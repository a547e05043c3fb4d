#pragma once
// Where importer modules register the formats they describe: the importer factory's two
// registration functions, which enter them in its file-type registry under its lock. The
// factory installs itself here; until something is installed registrations go nowhere.

#include <cstdint>
#include <functional>

#include "Importer/IMediaModule.h"
#include "Pilvart/Strings.h"
#include "ZNK/CriticalSection.h"

namespace ML {

class FileTypeServer;

struct ModuleFormatRegistrar {
  // A format's extensions, as its filter text ("*.avi;*.mov").
  std::function<void(int32_t inFileType, const Pilvart::UTF16String& inFilterText)>
      mRegisterExtensions;
  // A module that reads a file type.
  std::function<void(int32_t inFileType, int32_t inImporterID, int32_t inFlags,
                     const ZNK::InterfaceRef<IMediaModule>& inModule)>
      mAddCrossReference;
};

// Installs a registrar; returns the one it replaces.
ModuleFormatRegistrar SetModuleFormatRegistrar(ModuleFormatRegistrar inRegistrar);

// A registrar over a file-type registry guarded by inLock; both must outlive its use.
ModuleFormatRegistrar MakeModuleFormatRegistrar(FileTypeServer& ioServer,
                                                ZNK::CriticalSection& ioLock);

// What modules call.
void RegisterFormatExtensions(int32_t inFileType, const Pilvart::UTF16String& inFilterText);
void AddFormatCrossReference(int32_t inFileType, int32_t inImporterID, int32_t inFlags,
                             const ZNK::InterfaceRef<IMediaModule>& inModule);

}  // namespace ML
