/*
 * Makes frames that own their pixel memory, either newly allocated or taken over from a
 * memory-shell block, and gives checked access to the pixels of a frame. RowBytesFor holds the
 * size limits that both makers apply. GetPixelView is the step from a frame to raw rows, and
 * MakeWriteableVideoFrame uses it on the source and on the copy. In a frame made here, mStart
 * points into whichever of mPixels or mBlock owns the memory, so it is valid as long as the frame
 * lives.
 */
#include "VF/VideoFrame.h"

#include <cstring>
#include <new>
#include <utility>

#include "SDK/MemoryShell.h"

namespace VF {

int64_t VideoFrame::RowBytesFor(MF::PixelFormat inFormat, int32_t inWidth, int32_t inHeight) {
  const PixelFormatInfo* info = FindPixelFormat(inFormat);
  if (!info || inWidth <= 0 || inHeight <= 0 || inWidth > kMaxFrameDimension ||
      inHeight > kMaxFrameDimension || inWidth % info->widthMultiple != 0)
    return -1;
  // Rounds up to a multiple of 16: 101 pixels of 4 bytes need 404, and (404 + 15) / 16 * 16 gives
  // 416. Both dimensions are capped above and the width is widened first, so neither this nor the
  // product with the height can overflow.
  const int64_t rowBytes = (int64_t(inWidth) * info->bytesPerPixel + 15) / 16 * 16;
  if (rowBytes * inHeight > kMaxFrameBytes) return -1;
  return rowBytes;
}

ZNK::Result VideoFrame::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  // kClassID yields the concrete VideoFrame rather than one of its interfaces, with a reference
  // added for the caller. Other identifiers go to the base class.
  if (outInterface && inIID == kClassID) {
    *outInterface = this;
    AddRef();
    return ZNK::kSuccess;
  }
  return Object::QueryInterface(inIID, outInterface);
}

bool VideoFrame::HasAlpha() {
  const PixelFormatInfo* info = FindPixelFormat(mFormat);
  return info && info->alphaIndex >= 0;
}

void VideoFrame::GetSecondFrame(MF::VideoFrameRef& outFrame) {
  // Made on the first request and kept, so later calls hand out the same frame; its pixels start
  // uninitialised. If creation fails, mSecondFrame stays null, the caller gets null and the next
  // call tries again.
  if (!mSecondFrame)
    CreateVideoFrame(mFormat, mWidth, mHeight, mPixelAspectRatio, false, false, mSecondFrame);
  outFrame = mSecondFrame;
}

bool VideoFrame::GetAlphaBounds(ZNK::CRect& outBounds) {
  if (!mHasAlphaBounds) return false;
  outBounds = mAlphaBounds;
  return true;
}

int32_t VideoFrame::GetBytesPerPixel() {
  const PixelFormatInfo* info = FindPixelFormat(mFormat);
  return info ? info->bytesPerPixel : 0;
}

ZNK::Result CreateVideoFrame(MF::PixelFormat inFormat, int32_t inWidth, int32_t inHeight,
                             const MF::PixelAspectRatio& inPixelAspectRatio, bool, bool,
                             MF::VideoFrameRef& outFrame) {
  const int64_t rowBytes = VideoFrame::RowBytesFor(inFormat, inWidth, inHeight);
  if (rowBytes < 0) return kVFResult_BadParameter;
  // The nothrow form lets a failed allocation come back as a result code instead of an exception.
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size_t(rowBytes * inHeight)]);
  if (!pixels) return kVFResult_OutOfMemory;
  auto frame = ZNK::MakeObject<VideoFrame>();
  frame->mFormat = inFormat;
  frame->mWidth = inWidth;
  frame->mHeight = inHeight;
  frame->mRowBytes = rowBytes;
  // Must be read before the move below, which leaves pixels null.
  frame->mStart = pixels.get();
  frame->mPixels = std::move(pixels);
  frame->mPixelAspectRatio = inPixelAspectRatio;
  outFrame = MF::VideoFrameRef(static_cast<MF::IVideoFrame*>(frame.Get()));
  return ZNK::kSuccess;
}

void VideoFrame::BlockRelease::operator()(void* inBlock) const { DyDisposePtr(inBlock); }

ZNK::Result AdoptVideoFrame(void*& ioBlock, int64_t inOffset, MF::PixelFormat inFormat,
                            int32_t inWidth, int32_t inHeight, int64_t inRowBytes,
                            MF::VideoFrameRef& outFrame) {
  const PixelFormatInfo* info = FindPixelFormat(inFormat);
  // RowBytesFor serves here as the test of format and size; its answer is not used as the row
  // length, because the block may have wider rows.
  if (!ioBlock || !info || inOffset < 0 ||
      VideoFrame::RowBytesFor(inFormat, inWidth, inHeight) < 0 ||
      inRowBytes < int64_t(inWidth) * info->bytesPerPixel || inRowBytes * inHeight > kMaxFrameBytes)
    return kVFResult_BadParameter;
  // Rows keep the alignment of the frames made here.
  const auto start = reinterpret_cast<uintptr_t>(ioBlock) + uintptr_t(inOffset);
  if (start % 16 != 0 || inRowBytes % 16 != 0) return kVFResult_BadParameter;
  auto frame = ZNK::MakeObject<VideoFrame>();
  frame->mFormat = inFormat;
  frame->mWidth = inWidth;
  frame->mHeight = inHeight;
  frame->mRowBytes = inRowBytes;
  frame->mStart = static_cast<uint8_t*>(ioBlock) + inOffset;
  // Ownership passes after the last check and once the frame object exists, so each earlier return
  // leaves the block with the caller.
  frame->mBlock.reset(std::exchange(ioBlock, nullptr));
  outFrame = MF::VideoFrameRef(static_cast<MF::IVideoFrame*>(frame.Get()));
  return ZNK::kSuccess;
}

// The view holds plain pointers and no reference, so the frame must outlive it. outView is written
// on success alone.
bool GetPixelView(MF::IVideoFrame* inFrame, PixelView& outView) {
  if (!inFrame) return false;
  const PixelFormatInfo* info = FindPixelFormat(inFrame->GetPixelFormat());
  auto layout = ZNK::InterfaceRef<IVideoFrameLayout>::Query(inFrame);
  auto buffer = ZNK::InterfaceRef<IVideoFrameBuffer>::Query(inFrame);
  if (!info || !layout || !buffer) return false;
  const ZNK::CRect bounds = inFrame->GetBounds();
  PixelView view;
  view.pixels = buffer->GetPixels();
  view.rowBytes = layout->GetRowBytes();
  view.width = bounds.Width();
  view.height = bounds.Height();
  view.info = info;
  // RowLength reads view.info, so info has to be set before this test.
  if (!view.pixels || view.width <= 0 || view.height <= 0 || view.rowBytes < view.RowLength())
    return false;
  outView = view;
  return true;
}

ZNK::Result MakeWriteableVideoFrame(MF::VideoFrameRef& ioFrame) {
  if (!ioFrame) return kVFResult_BadParameter;
  if (!ioFrame->IsReadOnly()) return ZNK::kSuccess;
  PixelView source;
  if (!GetPixelView(ioFrame.Get(), source)) return kVFResult_Failed;
  MF::VideoFrameRef copy;
  const ZNK::Result created =
      CreateVideoFrame(ioFrame->GetPixelFormat(), source.width, source.height,
                       ioFrame->GetPixelAspectRatio(), false, false, copy);
  if (ZNK::Failed(created)) return created;
  PixelView target;
  if (!GetPixelView(copy.Get(), target)) return kVFResult_Failed;
  // Goes row by row because source rows may be further apart than those of the copy; padding is
  // not copied.
  for (int32_t row = 0; row < source.height; ++row)
    std::memcpy(target.Row(row), source.Row(row), size_t(source.RowLength()));
  copy->SetHostProcessed(ioFrame->GetHostProcessed());
  copy->SetFieldTypes(ioFrame->GetFieldType(), ioFrame->GetSecondFieldType());
  copy->SetAlphaType(ioFrame->GetAlphaType());
  ZNK::CRect alphaBounds;
  if (ioFrame->GetAlphaBounds(alphaBounds)) copy->SetAlphaBounds(alphaBounds);
  ioFrame = std::move(copy);
  return ZNK::kSuccess;
}

}  // namespace VF
