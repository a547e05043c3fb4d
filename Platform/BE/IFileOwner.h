#pragma once
// An object that owns files the project model tracks: it lets them go on request, takes
// them up again, or deletes them.

#include "Pilvart/Strings.h"
#include "ZNK/Unknown.h"

namespace BE {

struct IFileOwner : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("89FA00B4-630B-4E42-AFD6-1D0171A9C259");
  // Closes everything the owner holds open of its files.
  virtual void ReleaseFiles(const Pilvart::UTF16String& inPath) = 0;
  virtual ZNK::Result ReacquireFiles() = 0;
  virtual ZNK::Result DeleteFiles() = 0;
};

}  // namespace BE
