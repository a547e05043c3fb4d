#pragma once
// The project model's view of one opened media source (an importer). Operations are added
// as the host's importers come to supply them.

#include "Pilvart/Strings.h"
#include "ZNK/InterfaceRef.h"

namespace BE {

struct IMediaInfo : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("44223F44-5A92-4FD9-8D08-2A9599CC5531");

  // The path of the media this source was opened from (for a file-less source, its
  // instance text).
  virtual Pilvart::UTF16String GetFilePath() = 0;
  // Whether the first video stream is a numbered still sequence of more than one file.
  // A source without video streams answers false, as here.
  virtual bool IsStillSequence() { return false; }
};

using MediaInfoRef = ZNK::InterfaceRef<IMediaInfo>;

}  // namespace BE
