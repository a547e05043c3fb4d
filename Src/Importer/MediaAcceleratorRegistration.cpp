#include "Importer/MediaAcceleratorRegistration.h"

#include "Importer/InstalledHook.h"

namespace ML {

AcceleratorHandlerRegistrar SetAcceleratorHandlerRegistrar(
    AcceleratorHandlerRegistrar inRegistrar) {
  return InstalledHook<AcceleratorHandlerRegistrar>::Instance().Exchange(std::move(inRegistrar));
}

void RegisterAcceleratorHandlerWithDatabase(
    const Pilvart::UTF16String& inHandlerName,
    const ZNK::InterfaceRef<IMediaAcceleratorCopy>& inCopier) {
  if (auto registrar = InstalledHook<AcceleratorHandlerRegistrar>::Instance().Get())
    registrar(inHandlerName, inCopier);
}

}  // namespace ML
