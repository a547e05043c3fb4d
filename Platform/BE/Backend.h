#pragma once
// The project model's backend: the one object through which the import host reaches the
// host application's project model. Operations are added as the host comes to need them.

#include "Pilvart/Strings.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Result.h"

namespace BE {

// Keeps track of the media files the project model has in use. The import host hands it
// a file it is about to rewrite, or has scheduled for rewriting, so that the project model
// lets go of the file and takes note of the change.
struct IMediaFileManager : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("E2508875-DFB5-4A23-9D89-6533CB8C3DF5");

  // outReleased tells whether the project model held the file and let it go.
  virtual ZNK::Result ReleaseMediaFile(const Pilvart::UTF16String& inPath, bool& outReleased) = 0;
};

struct IBackend : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("5625B7F9-B92E-487B-AA79-348F1CD74E79");

  virtual ZNK::InterfaceRef<IMediaFileManager> GetMediaFileManager() = 0;
};

using BackendRef = ZNK::InterfaceRef<IBackend>;

// The backend that the host application set; empty until it sets one. Any thread.
BackendRef GetBackend();
// Replaces the backend; an empty reference removes it.
void SetBackend(BackendRef inBackend);

}  // namespace BE
