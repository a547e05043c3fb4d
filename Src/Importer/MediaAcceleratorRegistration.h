#pragma once
// The media accelerator database's registration of accelerator handlers, as modules reach
// it. The database keeps a counted reference to every module registered and removes none.

#include <functional>

#include "Importer/IMediaAcceleratorCopy.h"

namespace ML {

using AcceleratorHandlerRegistrar =
    std::function<void(const Pilvart::UTF16String& inHandlerName,
                       const ZNK::InterfaceRef<IMediaAcceleratorCopy>& inCopier)>;

// Installs the registrar (the database's, or a test's); returns the one it replaces. Until
// one is installed, registrations are dropped.
AcceleratorHandlerRegistrar SetAcceleratorHandlerRegistrar(AcceleratorHandlerRegistrar inRegistrar);

void RegisterAcceleratorHandlerWithDatabase(
    const Pilvart::UTF16String& inHandlerName,
    const ZNK::InterfaceRef<IMediaAcceleratorCopy>& inCopier);

}  // namespace ML
