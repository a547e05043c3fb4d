#pragma once
// A video frame as the media libraries hand it around: bounds, pixel format, pixel aspect
// ratio, the field types of its two fields, alpha, and the pixels behind two optional
// interfaces (layout and buffer). Frames in a shared cache are read-only: whoever must
// change one first takes a writable one (VF::MakeWriteableVideoFrame).

#include <cstdint>

#include "MF/PixelAspectRatio.h"
#include "VF/PixelFormatMaps.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/ParamRect.h"

namespace MF {

struct IVideoFrame : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("6C4E3F0B-2D1A-4B7E-9C55-0F3A8D2E71B4");

  virtual ZNK::CRect GetBounds() = 0;
  virtual PixelAspectRatio GetPixelAspectRatio() = 0;
  virtual void SetPixelAspectRatio(const PixelAspectRatio& inRatio) = 0;
  virtual PixelFormat GetPixelFormat() = 0;
  virtual bool GetHostProcessed() = 0;
  virtual void SetHostProcessed(bool inProcessed) = 0;
  virtual int32_t GetFieldType() = 0;
  virtual void SetFieldTypes(int32_t inFirst, int32_t inSecond) = 0;
  virtual int32_t GetSecondFieldType() = 0;
  virtual int32_t GetAlphaType() = 0;
  virtual void SetAlphaType(int32_t inAlphaType) = 0;
  virtual bool HasAlpha() = 0;
  // A frame of the same format and size for the other field; null when none can be made.
  virtual void GetSecondFrame(ZNK::InterfaceRef<IVideoFrame>& outFrame) = 0;
  // False when the frame knows no alpha bounds.
  virtual bool GetAlphaBounds(ZNK::CRect& outBounds) = 0;
  virtual void SetAlphaBounds(const ZNK::CRect& inBounds) = 0;
  // Set once the frame is in a shared cache; never cleared.
  virtual bool IsReadOnly() = 0;
  virtual void SetReadOnly() = 0;
};

using VideoFrameRef = ZNK::InterfaceRef<IVideoFrame>;

}  // namespace MF

namespace VF {

// How the pixels of a frame lie in memory.
struct IVideoFrameLayout : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("282D21CF-D8DA-4E4F-82BE-6E9C176CA796");
  virtual int32_t GetBytesPerPixel() = 0;
  virtual int64_t GetRowBytes() = 0;
};

struct IVideoFrameBuffer : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("58D1D4D6-E9FB-4FE0-A8BC-3A3C7634EB3B");
  // The first pixel of the top row.
  virtual uint8_t* GetPixels() = 0;
};

// Told when a render into the frame failed, so that it can drop what it half holds.
struct IRenderFailureSink : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("A1489635-6B6B-47A6-8FB6-576F3E25BE56");
  virtual void RenderFailed() = 0;
};

// A block of memory in a plug-in's own layout (raw frames).
struct IVideoFrameMemoryAccess : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("B7E2C9A4-5F13-4D86-A0E1-3C9B7D45F208");
  virtual const uint8_t* GetData() = 0;
  virtual uint64_t GetSize() = 0;
};

using VideoFrameMemoryRef = ZNK::InterfaceRef<IVideoFrameMemoryAccess>;

}  // namespace VF
