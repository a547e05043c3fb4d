#pragma once
// Callback instance ids: small numbers under which plug-ins name host objects when they call
// back into the host's suites.

#include <cstdint>

#include "ZNK/InterfaceRef.h"

namespace ML {

// A new id for inObject (never 0). An object that offers weak references is held weakly,
// so the id does not keep it alive; any other object is held until its id is removed.
int32_t CreateUniqueCallbackInstanceID(const ZNK::InterfaceRef<ZNKUnknown>& inObject);

// The object of an id; empty for an unknown or removed id, or an object that is gone.
ZNK::InterfaceRef<ZNKUnknown> GetRefFromCallbackInstanceID(int32_t inID);

// Forgets an id; unknown ids are ignored.
void RemoveIDFromInstanceIDMap(int32_t inID);

}  // namespace ML
