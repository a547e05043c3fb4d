#pragma once
// A source of media: one stream of an importer, or anything else that has a duration.

#include <cstdint>

#include "ZNK/InterfaceRef.h"
#include "ZNK/Time.h"

namespace MF {

// Kinds of media a source reports.
enum MediaKind : int32_t {
  kMediaKind_Ordinary = 0,
  kMediaKind_Still = 1,      // a single still image
  kMediaKind_OpenEnded = 5,  // media still being produced, or of no fixed length
};

struct ISource : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("AE9C4047-8A9C-479E-A8B7-DFCC8E97538C");

  virtual ZNK::Time GetDuration() = 0;
  virtual int32_t GetMediaKind() = 0;
  virtual void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) = 0;
};

using SourceRef = ZNK::InterfaceRef<ISource>;

}  // namespace MF
