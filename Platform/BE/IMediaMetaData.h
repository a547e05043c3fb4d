#pragma once
// The metadata of an opened media file as the project model sees it. Operations are added
// as the host's importers come to supply them.

#include <cstdint>

#include "MF/PixelAspectRatio.h"
#include "ZNK/InterfaceRef.h"

namespace BE {

struct IMediaMetaData : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("3DFB9242-8F68-485C-B136-6D308E733F1C");

  // What the file's metadata says; MF::kPixelAspectRatio_Unknown when it says nothing.
  virtual MF::PixelAspectRatio GetPixelAspectRatio() = 0;
  // An MF::FieldType; MF::kFieldType_Unknown when the metadata says nothing.
  virtual int32_t GetFieldOrder() = 0;
  // Whether the host may write the file's metadata now.
  virtual bool CanWriteMetaData() { return false; }
};

using MediaMetaDataRef = ZNK::InterfaceRef<IMediaMetaData>;

}  // namespace BE
