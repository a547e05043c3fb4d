/*
 * Neither parameter has a name because neither is read or written.
 */
#include "Pelluna/ActiveSequence.h"

namespace ML {

bool GetActiveSequenceAndTime(ZNK::InterfaceRef<BE::ISequence>&, ZNK::Time&) { return false; }

}  // namespace ML
