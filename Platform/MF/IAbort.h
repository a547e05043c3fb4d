#pragma once
// Lets a long operation ask its caller whether to give up.

#include "ZNK/Unknown.h"

namespace MF {

struct IAbort : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("C1F0E5A2-7B3D-4E8C-9A61-2D4F8B0E3C57");
  virtual bool IsAborted() = 0;
};

}  // namespace MF
