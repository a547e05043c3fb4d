/*
 * Copies, scales, converts and edits frame pixels in place. Each operation first turns its frames
 * into PixelViews, directly or through the function it forwards to, and then works on rows using
 * the format's component type, alpha position and pixel size. Copies meet in CopyRectViews, which
 * moves bytes when nothing has to change and otherwise hands over to Convert and libswscale. The
 * alpha operations share ForEachAlpha, apart from the 8-bit case of OpaqueAlpha. The read-only
 * mark is not consulted here, so a read-only frame has to go through MakeWriteableVideoFrame
 * before it is passed as a destination.
 */
#include "VF/VideoFrameManipulators.h"

#include <algorithm>
#include <cstring>

#include "VF/VideoFrame.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace VF::VideoFrameManipulators {
namespace {

// Translates to the libswscale name for the same byte layout. AV_PIX_FMT_NONE makes Convert answer
// kVFResult_Failed, so such a format can still be copied unscaled but not resized or converted.
AVPixelFormat ToAV(MF::PixelFormat inFormat) {
  switch (inFormat) {
    case kPixelFormat_BGRA_4444_8u:
      return AV_PIX_FMT_BGRA;
    case kPixelFormat_ARGB_4444_8u:
      return AV_PIX_FMT_ARGB;
    case kPixelFormat_YUYV_422_8u:
      return AV_PIX_FMT_YUYV422;
    case kPixelFormat_BGRA_4444_16u:
      return AV_PIX_FMT_BGRA64LE;
    default:
      return AV_PIX_FMT_NONE;  // no packed equivalent (VUYA, float, custom)
  }
}

// Right and bottom are exclusive, so they may equal the width and height: {0, 0, 1920, 1080} lies
// inside a 1920 by 1080 view. An empty rectangle is refused.
bool Inside(const ZNK::CRect& inRect, const PixelView& inView) {
  return inRect.left >= 0 && inRect.top >= 0 && inRect.right <= inView.width &&
         inRect.bottom <= inView.height && !inRect.IsEmpty();
}

// Scales one rectangle into the other with a context made for this call alone. Both rectangles
// must already have passed Inside, since the pointers below are computed from them without another
// check.
ZNK::Result Convert(const PixelView& inSource, const ZNK::CRect& inSourceRect,
                    const PixelView& inDest, const ZNK::CRect& inDestRect, int inFlags) {
  const AVPixelFormat from = ToAV(inSource.info->format);
  const AVPixelFormat to = ToAV(inDest.info->format);
  if (from == AV_PIX_FMT_NONE || to == AV_PIX_FMT_NONE || !sws_isSupportedInput(from) ||
      !sws_isSupportedOutput(to))
    return kVFResult_Failed;
  // 4:2:2 rectangles start on a pixel pair and hold whole pairs.
  if (inSourceRect.left % inSource.info->widthMultiple ||
      inSourceRect.Width() % inSource.info->widthMultiple ||
      inDestRect.left % inDest.info->widthMultiple ||
      inDestRect.Width() % inDest.info->widthMultiple)
    return kVFResult_BadParameter;
  // libswscale takes strides as int, so larger row bytes are refused before the casts below.
  if (inSource.rowBytes > INT32_MAX || inDest.rowBytes > INT32_MAX) return kVFResult_BadParameter;
  SwsContext* context =
      sws_getContext(inSourceRect.Width(), inSourceRect.Height(), from, inDestRect.Width(),
                     inDestRect.Height(), to, inFlags, nullptr, nullptr, nullptr);
  if (!context) return kVFResult_Failed;
  // The formats ToAV knows are packed, so one plane is filled and the other three stay null. The
  // pointer goes to the rectangle's first pixel while the stride stays that of the whole frame:
  // left 10 and top 2 with 4-byte pixels start at 2 * rowBytes + 40.
  const uint8_t* source[4] = {
      inSource.Row(inSourceRect.top) + int64_t(inSourceRect.left) * inSource.info->bytesPerPixel,
      nullptr, nullptr, nullptr};
  uint8_t* dest[4] = {
      inDest.Row(inDestRect.top) + int64_t(inDestRect.left) * inDest.info->bytesPerPixel, nullptr,
      nullptr, nullptr};
  const int sourceStride[4] = {int(inSource.rowBytes), 0, 0, 0};
  const int destStride[4] = {int(inDest.rowBytes), 0, 0, 0};
  const int rows =
      sws_scale(context, source, sourceStride, 0, inSourceRect.Height(), dest, destStride);
  sws_freeContext(context);
  // sws_scale answers the number of rows it wrote; fewer than the destination height counts as a
  // failure.
  return rows == inDestRect.Height() ? ZNK::kSuccess : kVFResult_Failed;
}

ZNK::Result CopyRectViews(const PixelView& inSource, const ZNK::CRect& inSourceRect,
                          const PixelView& inDest, const ZNK::CRect& inDestRect, int inFlags) {
  if (!Inside(inSourceRect, inSource) || !Inside(inDestRect, inDest)) return kVFResult_BadParameter;
  // Same format, same size and whole pixel groups mean the bytes can be moved as they are, which
  // also serves formats libswscale has no name for. A 4:2:2 rectangle starting on an odd column
  // does not qualify, and Convert then refuses it.
  if (inSource.info->format == inDest.info->format && inSourceRect.Width() == inDestRect.Width() &&
      inSourceRect.Height() == inDestRect.Height() &&
      inSourceRect.left % inSource.info->widthMultiple == 0 &&
      inSourceRect.Width() % inSource.info->widthMultiple == 0 &&
      inDestRect.left % inDest.info->widthMultiple == 0) {
    const int32_t bpp = inSource.info->bytesPerPixel;
    // Covers the rectangle's pixels alone, so destination pixels beside it and row padding keep
    // their values.
    const size_t length = size_t(inSourceRect.Width()) * bpp;
    for (int32_t row = 0; row < inSourceRect.Height(); ++row)
      std::memmove(inDest.Row(inDestRect.top + row) + int64_t(inDestRect.left) * bpp,
                   inSource.Row(inSourceRect.top + row) + int64_t(inSourceRect.left) * bpp, length);
    return ZNK::kSuccess;
  }
  return Convert(inSource, inSourceRect, inDest, inDestRect, inFlags);
}

ZNK::CRect Whole(const PixelView& inView) { return {0, 0, inView.width, inView.height}; }

// Averages two rows component by component, whatever the components mean, since both rows have the
// same layout. Values pass through memcpy, so the pointers need no particular alignment for T.
template <class T>
void AverageRow(uint8_t* outRow, const uint8_t* inAbove, const uint8_t* inBelow, int64_t inBytes) {
  const int64_t count = inBytes / int64_t(sizeof(T));
  for (int64_t i = 0; i < count; ++i) {
    T a, b;
    std::memcpy(&a, inAbove + i * sizeof(T), sizeof(T));
    std::memcpy(&b, inBelow + i * sizeof(T), sizeof(T));
    T mean;
    if constexpr (std::is_floating_point_v<T>)
      mean = (a + b) / 2;
    else
      mean = T((uint32_t(a) + uint32_t(b) + 1) / 2);
    std::memcpy(outRow + i * sizeof(T), &mean, sizeof(T));
  }
}

// Calls inFunction with a pointer to the alpha component of every pixel, as its type.
template <class Function>
void ForEachAlpha(const PixelView& inView, Function inFunction) {
  // The caller must have ruled out a negative alphaIndex. The index counts components, not bytes:
  // with 8 bytes per pixel, 4 components and index 3, alpha starts at byte 6.
  const int32_t index = inView.info->alphaIndex;
  const int32_t bpp = inView.info->bytesPerPixel;
  const int32_t componentBytes = bpp / inView.info->componentCount;
  for (int32_t row = 0; row < inView.height; ++row) {
    uint8_t* pixel = inView.Row(row) + index * componentBytes;
    for (int32_t x = 0; x < inView.width; ++x, pixel += bpp) inFunction(pixel, x, row);
  }
}

template <class T>
T Load(const uint8_t* inAt) {
  T value;
  std::memcpy(&value, inAt, sizeof value);
  return value;
}

template <class T>
void Store(uint8_t* inAt, T inValue) {
  std::memcpy(inAt, &inValue, sizeof inValue);
}

}  // namespace

ZNK::Result CopyFrame(MF::IVideoFrame* inSource, MF::IVideoFrame* inDest, int32_t inQuality) {
  PixelView source, dest;
  if (!GetPixelView(inSource, source) || !GetPixelView(inDest, dest)) return kVFResult_BadParameter;
  // The quality matters only when CopyRectViews has to convert or scale; a plain copy ignores it.
  return CopyRectViews(source, Whole(source), dest, Whole(dest),
                       inQuality >= 4 ? SWS_BICUBIC : SWS_BILINEAR);
}

ZNK::Result CopyRect(MF::IVideoFrame* inSource, const ZNK::CRect& inSourceRect,
                     MF::IVideoFrame* inDest, const ZNK::CRect& inDestRect, int32_t, int32_t) {
  PixelView source, dest;
  if (!GetPixelView(inSource, source) || !GetPixelView(inDest, dest)) return kVFResult_BadParameter;
  // Scaling is bicubic here whatever the caller passes, as the two integer arguments are unused.
  return CopyRectViews(source, inSourceRect, dest, inDestRect, SWS_BICUBIC);
}

ZNK::Result DeinterlaceVideoFrame(MF::IVideoFrame* ioFrame, int32_t) {
  PixelView view;
  if (!GetPixelView(ioFrame, view)) return kVFResult_BadParameter;
  const int64_t length = view.RowLength();
  // Writes odd rows and reads even ones, so working in place never feeds a computed row into the
  // next. A frame of one row is left as it is.
  for (int32_t row = 1; row < view.height; row += 2) {
    const uint8_t* above = view.Row(row - 1);
    // With an even height the last row has none below it; averaging the row above with itself
    // gives that row back unchanged.
    const uint8_t* below = row + 1 < view.height ? view.Row(row + 1) : above;
    switch (view.info->componentType) {
      case ComponentType::kUInt8:
        AverageRow<uint8_t>(view.Row(row), above, below, length);
        break;
      case ComponentType::kUInt16:
        AverageRow<uint16_t>(view.Row(row), above, below, length);
        break;
      case ComponentType::kFloat32:
        AverageRow<float>(view.Row(row), above, below, length);
        break;
    }
  }
  return ZNK::kSuccess;
}

ZNK::Result InterleaveFields(MF::IVideoFrame* ioDest, MF::IVideoFrame* inSource,
                             int32_t inStartRow) {
  PixelView dest, source;
  // Comparing the info pointers requires both frames to use the same format entry. Row bytes may
  // differ, because the loop copies RowLength from each row.
  if (!GetPixelView(ioDest, dest) || !GetPixelView(inSource, source) || dest.info != source.info ||
      dest.width != source.width || dest.height != source.height || inStartRow < 0)
    return kVFResult_BadParameter;
  // A start row at or past the height copies nothing and still succeeds. Start 1 in a frame of 6
  // rows copies rows 1, 3 and 5.
  for (int32_t row = inStartRow; row < dest.height; row += 2)
    std::memcpy(dest.Row(row), source.Row(row), size_t(dest.RowLength()));
  return ZNK::kSuccess;
}

ZNK::Result MergePulldownFrames(MF::IVideoFrame* ioFrame, MF::IVideoFrame* inOther) {
  return InterleaveFields(ioFrame, inOther, 1);
}

ZNK::Result OpaqueAlpha(MF::IVideoFrame* ioFrame) {
  PixelView view;
  if (!GetPixelView(ioFrame, view)) return kVFResult_BadParameter;
  if (view.info->alphaIndex < 0) return ZNK::kSuccess;
  switch (view.info->componentType) {
    case ComponentType::kUInt8:
      // Most frames arrive opaque already: a row is only written when it needs it, so
      // the frame's memory is read, not dirtied.
      for (int32_t row = 0; row < view.height; ++row) {
        const int32_t bpp = view.info->bytesPerPixel;
        uint8_t* const first =
            view.Row(row) + view.info->alphaIndex * (bpp / view.info->componentCount);
        uint8_t opaque = 0xff;
        // ANDing keeps 0xff only if every alpha in the row is 0xff; a single 0xfe clears a bit and
        // causes the row to be written.
        for (int32_t x = 0; x < view.width; ++x) opaque &= first[int64_t(x) * bpp];
        if (opaque != 0xff)
          for (int32_t x = 0; x < view.width; ++x) first[int64_t(x) * bpp] = 0xff;
      }
      break;
    case ComponentType::kUInt16:
      ForEachAlpha(view, [](uint8_t* a, int32_t, int32_t) { Store<uint16_t>(a, 0xffff); });
      break;
    case ComponentType::kFloat32:
      ForEachAlpha(view, [](uint8_t* a, int32_t, int32_t) { Store<float>(a, 1.0f); });
      break;
  }
  return ZNK::kSuccess;
}

ZNK::Result InvertAlpha(MF::IVideoFrame* ioFrame) {
  PixelView view;
  if (!GetPixelView(ioFrame, view)) return kVFResult_BadParameter;
  if (view.info->alphaIndex < 0) return ZNK::kSuccess;
  switch (view.info->componentType) {
    case ComponentType::kUInt8:
      // Integer alpha is subtracted from its maximum, so 0x40 becomes 0xbf and a second call
      // restores it. The float case subtracts from 1.0 and does not clamp.
      ForEachAlpha(view, [](uint8_t* a, int32_t, int32_t) { *a = uint8_t(0xff - *a); });
      break;
    case ComponentType::kUInt16:
      ForEachAlpha(view, [](uint8_t* a, int32_t, int32_t) {
        Store<uint16_t>(a, uint16_t(0xffff - Load<uint16_t>(a)));
      });
      break;
    case ComponentType::kFloat32:
      ForEachAlpha(view,
                   [](uint8_t* a, int32_t, int32_t) { Store<float>(a, 1.0f - Load<float>(a)); });
      break;
  }
  return ZNK::kSuccess;
}

ZNK::Result CalculateAlphaBounds(MF::IVideoFrame* inFrame, ZNK::CRect& outBounds) {
  PixelView view;
  if (!GetPixelView(inFrame, view)) return kVFResult_BadParameter;
  if (view.info->alphaIndex < 0) {
    outBounds = Whole(view);
    return ZNK::kSuccess;
  }
  const int32_t componentBytes = view.info->bytesPerPixel / view.info->componentCount;
  // Starts inside out, so the first hit sets all four edges. Right and bottom are exclusive: hits
  // at (2, 3) and (5, 3) give {2, 3, 6, 4}.
  int32_t left = view.width, top = view.height, right = 0, bottom = 0;
  ForEachAlpha(view, [&](uint8_t* a, int32_t x, int32_t y) {
    bool any = false;
    // Looking for a nonzero byte serves each component type without loading the value.
    for (int32_t i = 0; i < componentBytes; ++i) any = any || a[i] != 0;
    if (!any) return;
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x + 1);
    bottom = std::max(bottom, y + 1);
  });
  // A hit makes right at least 1, so 0 means that none was found.
  outBounds = right == 0 ? ZNK::CRect{} : ZNK::CRect{left, top, right, bottom};
  return ZNK::kSuccess;
}

}  // namespace VF::VideoFrameManipulators
