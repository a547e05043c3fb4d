#pragma once
// What the media accelerator database keeps of a module that names an accelerator handler:
// the way to move a file's accelerator along with the file.

#include "Pilvart/Strings.h"
#include "ZNK/InterfaceRef.h"

namespace ML {

struct IMediaAcceleratorCopy : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("B18E1B56-36C4-4F21-B3C4-70154FF9810D");

  virtual ZNK::Result ReattachAccelerator(const Pilvart::UTF16String& inSourcePath,
                                          const Pilvart::UTF16String& inDestinationPath) = 0;
};

}  // namespace ML
