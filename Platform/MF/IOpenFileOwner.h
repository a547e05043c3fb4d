#pragma once
// An object that keeps files open and can give them up when the open-file manager asks.

#include <cstdint>

#include "ZNK/Unknown.h"

namespace MF {

struct IOpenFileOwner : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("33F8BC1F-92D1-4545-94D0-CC7FDBE32328");

  // Closes the file registered under inIndex when the owner is idle, without waiting for
  // any lock; a negative answer means the file is still open. May be called on any thread,
  // and the owner may unregister (or register again) from inside it.
  virtual int32_t CloseIfIdle(uint32_t inIndex) = 0;
};

}  // namespace MF
