#pragma once
// A sequence of the project model (a timeline). Operations are added as the host needs them.

#include "ZNK/InterfaceRef.h"

namespace BE {

struct ISequence : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("8418959C-08BE-41B7-B8F9-F54EAAFEB180");
};

using SequenceRef = ZNK::InterfaceRef<ISequence>;

}  // namespace BE
