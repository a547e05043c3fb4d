#pragma once
// The frame library's own video frames over memory it allocates, their creation with
// checked sizes, and the writable copy of a read-only frame.

#include <cstdint>
#include <memory>

#include "VF/IVideoFrame.h"
#include "ZNK/Object.h"
#include "ZNK/Result.h"

namespace VF {

inline constexpr ZNK::Result kVFResult_Failed = static_cast<ZNK::Result>(0xa00f0001u);
inline constexpr ZNK::Result kVFResult_OutOfMemory = static_cast<ZNK::Result>(0xa00f0006u);
inline constexpr ZNK::Result kVFResult_BadParameter = static_cast<ZNK::Result>(0xa00f0002u);

// Limits of a frame the library makes: larger requests are refused, never wrapped.
inline constexpr int32_t kMaxFrameDimension = 32768;
inline constexpr int64_t kMaxFrameBytes = int64_t(1) << 30;

class VideoFrame final : public ZNK::Object<MF::IVideoFrame, IVideoFrameLayout, IVideoFrameBuffer> {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("0E5A3B71-9F42-4C1D-8B6E-2A7D51C93F06");

  // Row bytes of a frame the library makes (whole pixels, rows 16-byte aligned); -1 when
  // the format is unknown or the size is outside the limits.
  static int64_t RowBytesFor(MF::PixelFormat inFormat, int32_t inWidth, int32_t inHeight);

  VideoFrame() = default;

  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  ZNK::CRect GetBounds() override { return {0, 0, mWidth, mHeight}; }
  MF::PixelAspectRatio GetPixelAspectRatio() override { return mPixelAspectRatio; }
  void SetPixelAspectRatio(const MF::PixelAspectRatio& inRatio) override {
    mPixelAspectRatio = inRatio;
  }
  MF::PixelFormat GetPixelFormat() override { return mFormat; }
  bool GetHostProcessed() override { return mHostProcessed; }
  void SetHostProcessed(bool inProcessed) override { mHostProcessed = inProcessed; }
  int32_t GetFieldType() override { return mFieldType; }
  void SetFieldTypes(int32_t inFirst, int32_t inSecond) override {
    mFieldType = inFirst;
    mSecondFieldType = inSecond;
  }
  int32_t GetSecondFieldType() override { return mSecondFieldType; }
  int32_t GetAlphaType() override { return mAlphaType; }
  void SetAlphaType(int32_t inAlphaType) override { mAlphaType = inAlphaType; }
  bool HasAlpha() override;
  void GetSecondFrame(MF::VideoFrameRef& outFrame) override;
  bool GetAlphaBounds(ZNK::CRect& outBounds) override;
  void SetAlphaBounds(const ZNK::CRect& inBounds) override {
    mAlphaBounds = inBounds;
    mHasAlphaBounds = true;
  }
  bool IsReadOnly() override { return mReadOnly; }
  void SetReadOnly() override { mReadOnly = true; }

  int32_t GetBytesPerPixel() override;
  int64_t GetRowBytes() override { return mRowBytes; }
  uint8_t* GetPixels() override { return mStart; }

 private:
  friend ZNK::Result CreateVideoFrame(MF::PixelFormat, int32_t, int32_t,
                                      const MF::PixelAspectRatio&, bool, bool, MF::VideoFrameRef&);
  friend ZNK::Result AdoptVideoFrame(void*&, int64_t, MF::PixelFormat, int32_t, int32_t, int64_t,
                                     MF::VideoFrameRef&);

  struct BlockRelease {
    void operator()(void* inBlock) const;
  };

  MF::PixelFormat mFormat = kPixelFormat_Invalid;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int64_t mRowBytes = 0;
  std::unique_ptr<uint8_t[]> mPixels;
  std::unique_ptr<void, BlockRelease> mBlock;  // a memory-shell block taken over whole
  uint8_t* mStart = nullptr;
  MF::PixelAspectRatio mPixelAspectRatio;
  bool mHostProcessed = false;
  int32_t mFieldType = 0;
  int32_t mSecondFieldType = 0;
  int32_t mAlphaType = 0;
  bool mHasAlphaBounds = false;
  ZNK::CRect mAlphaBounds;
  bool mReadOnly = false;
  MF::VideoFrameRef mSecondFrame;
};

// A frame of the format and size with uninitialised pixels. kVFResult_BadParameter for an
// unknown format, a size outside the limits or a width the format cannot hold;
// kVFResult_OutOfMemory when the pixels cannot be had. The two flags are not used.
ZNK::Result CreateVideoFrame(MF::PixelFormat inFormat, int32_t inWidth, int32_t inHeight,
                             const MF::PixelAspectRatio& inPixelAspectRatio, bool inFlag1,
                             bool inFlag2, MF::VideoFrameRef& outFrame);

// A frame over a memory-shell block's pixels, without a copy: the frame takes the block
// over (ioBlock becomes null) and frees it when it goes. inOffset is where the first row
// starts; the caller has checked that inRowBytes * inHeight fits in the block.
// kVFResult_BadParameter, with the block left to the caller, when the format, the size or
// the row bytes do not make a frame, or the rows are not 16-byte aligned.
ZNK::Result AdoptVideoFrame(void*& ioBlock, int64_t inOffset, MF::PixelFormat inFormat,
                            int32_t inWidth, int32_t inHeight, int64_t inRowBytes,
                            MF::VideoFrameRef& outFrame);

// Leaves a writable frame as it is; replaces a read-only one by a copy with the same
// pixels and attributes. A failure leaves ioFrame unchanged.
ZNK::Result MakeWriteableVideoFrame(MF::VideoFrameRef& ioFrame);

// The pixels of a frame, checked: a known format, row bytes that hold a row, a buffer.
struct PixelView {
  uint8_t* pixels = nullptr;
  int64_t rowBytes = 0;
  int32_t width = 0;
  int32_t height = 0;
  const PixelFormatInfo* info = nullptr;

  uint8_t* Row(int32_t inRow) const { return pixels + int64_t(inRow) * rowBytes; }
  int64_t RowLength() const { return int64_t(width) * info->bytesPerPixel; }
};
bool GetPixelView(MF::IVideoFrame* inFrame, PixelView& outView);

}  // namespace VF
