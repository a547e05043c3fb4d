#pragma once
// A handler that can carry a media file's accelerator (its cached companion data) over to
// a copy of the file.

#include "Pilvart/Strings.h"
#include "ZNK/Unknown.h"

namespace ML {

struct IMediaAcceleratorCopy : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("B18E1B56-36C4-4F21-B3C4-70154FF9810D");

  virtual ZNK::Result ReattachAccelerator(const Pilvart::UTF16String& inSourcePath,
                                          const Pilvart::UTF16String& inDestinationPath) = 0;
};

}  // namespace ML
