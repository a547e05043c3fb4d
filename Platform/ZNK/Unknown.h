#pragma once
// The root interface of every framework object.

#include <cstdint>

#include "ZNK/Guid.h"
#include "ZNK/Result.h"

struct ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("4F9CB3F7-C5DF-4F33-B5A5-784CDF9C3FB9");

  // Answer the count after the change.
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual ~ZNKUnknown() = default;
  // On success *outInterface holds one added reference; on failure it is null and the
  // answer is ZNK::kInterfaceNotSupported.
  virtual ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) = 0;
};
