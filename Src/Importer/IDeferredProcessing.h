#pragma once
// What the deferred-processing suite asks of the importer a plug-in's callback id names.

#include <cstdint>

#include "ZNK/InterfaceRef.h"

namespace ML {

struct IDeferredProcessing : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("E65E9A03-2447-435F-AE77-9A0E24E57CC2");

  // Work on stream group inIndex after the import; inValue is not used. The first call on
  // an importer only makes the second importer of the file that will run the work; later
  // calls queue the work on it.
  virtual void QueueDeferredProcessing(int32_t inIndex, int32_t inValue) = 0;
};

}  // namespace ML
