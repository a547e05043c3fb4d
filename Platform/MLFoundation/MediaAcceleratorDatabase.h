#pragma once
// Accelerator handlers by name. A module registers its handler after every load, so the
// same registration arrives many times and changes nothing after the first.

#include <cstddef>
#include <vector>

#include "MLFoundation/IMediaAcceleratorCopy.h"
#include "Pilvart/Strings.h"
#include "ZNK/InterfaceRef.h"

namespace ML::MediaAcceleratorDatabase {

// Keeps a counted reference for the life of the process. A later handler under the same
// name replaces the earlier one. Fails for an empty name or a null handler.
ZNK::Result RegisterAcceleratorHandler(const Pilvart::UTF16String& inName,
                                       const ZNK::InterfaceRef<IMediaAcceleratorCopy>& inHandler);

// Empty for a name nobody registered.
ZNK::InterfaceRef<IMediaAcceleratorCopy> GetAcceleratorHandler(const Pilvart::UTF16String& inName);
// Sorted by name.
std::vector<Pilvart::UTF16String> GetHandlerNames();
// Every call of RegisterAcceleratorHandler, repeats and failures included.
size_t GetRegisterCallCount();

}  // namespace ML::MediaAcceleratorDatabase
