#include "Importer/ModuleFormatRegistration.h"

#include "Importer/FileTypeServer.h"
#include "Importer/FilterExtensions.h"
#include "Importer/InstalledHook.h"

namespace ML {
namespace {

InstalledHook<ModuleFormatRegistrar>& Registrar() {
  return InstalledHook<ModuleFormatRegistrar>::Instance();
}

}  // namespace

ModuleFormatRegistrar SetModuleFormatRegistrar(ModuleFormatRegistrar inRegistrar) {
  return Registrar().Exchange(std::move(inRegistrar));
}

ModuleFormatRegistrar MakeModuleFormatRegistrar(FileTypeServer& ioServer,
                                                ZNK::CriticalSection& ioLock) {
  ModuleFormatRegistrar registrar;
  registrar.mRegisterExtensions = [&ioServer, &ioLock](int32_t inFileType,
                                                       const Pilvart::UTF16String& inFilter) {
    ZNK::CriticalSectionLock lock(ioLock, "ModuleFormatRegistration::RegisterExtensions");
    for (const auto& extension : ExtensionsFromFilterText(inFilter))
      ioServer.AddExtension(inFileType, extension);
  };
  registrar.mAddCrossReference = [&ioServer, &ioLock](
                                     int32_t inFileType, int32_t inImporterID, int32_t inFlags,
                                     const ZNK::InterfaceRef<IMediaModule>& inModule) {
    ZNK::CriticalSectionLock lock(ioLock, "ModuleFormatRegistration::AddCrossReference");
    ioServer.AddCrossReference(inFileType, inImporterID, inFlags, inModule);
  };
  return registrar;
}

void RegisterFormatExtensions(int32_t inFileType, const Pilvart::UTF16String& inFilterText) {
  ModuleFormatRegistrar registrar = Registrar().Get();
  if (registrar.mRegisterExtensions) registrar.mRegisterExtensions(inFileType, inFilterText);
}

void AddFormatCrossReference(int32_t inFileType, int32_t inImporterID, int32_t inFlags,
                             const ZNK::InterfaceRef<IMediaModule>& inModule) {
  ModuleFormatRegistrar registrar = Registrar().Get();
  if (registrar.mAddCrossReference)
    registrar.mAddCrossReference(inFileType, inImporterID, inFlags, inModule);
}

}  // namespace ML
