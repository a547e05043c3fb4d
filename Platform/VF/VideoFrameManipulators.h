#pragma once
// Operations on the pixels of frames. Each checks its frames (known format, row bytes
// that hold a row, a buffer) and answers kVFResult_BadParameter rather than touch memory
// it was not given. Size and format changes go through libswscale.

#include <cstdint>

#include "VF/IVideoFrame.h"
#include "ZNK/Result.h"

namespace VF::VideoFrameManipulators {

// Copies the whole of inSource into the whole of inDest: rows as they are when format and
// size agree, else converted and scaled (quality 4 and up scales bicubic, lower bilinear).
// kVFResult_Failed for a pair of formats libswscale cannot convert.
ZNK::Result CopyFrame(MF::IVideoFrame* inSource, MF::IVideoFrame* inDest, int32_t inQuality);
// The same for a rectangle of each; both must lie inside their frames.
ZNK::Result CopyRect(MF::IVideoFrame* inSource, const ZNK::CRect& inSourceRect,
                     MF::IVideoFrame* inDest, const ZNK::CRect& inDestRect, int32_t inValue1,
                     int32_t inValue2);
// Keeps the upper field and makes each row of the lower field the mean of the rows above
// and below it (the last row repeats the one above).
ZNK::Result DeinterlaceVideoFrame(MF::IVideoFrame* ioFrame, int32_t inMode);
// A frame whose fields come from two source frames: the lower field (odd rows) of ioFrame
// is replaced by inOther's.
ZNK::Result MergePulldownFrames(MF::IVideoFrame* ioFrame, MF::IVideoFrame* inOther);
// Copies every second row, from inStartRow on, of inSource into ioDest (same format and
// size).
ZNK::Result InterleaveFields(MF::IVideoFrame* ioDest, MF::IVideoFrame* inSource,
                             int32_t inStartRow);
// Alpha made fully opaque, or inverted; a format without alpha is left as it is.
ZNK::Result OpaqueAlpha(MF::IVideoFrame* ioFrame);
ZNK::Result InvertAlpha(MF::IVideoFrame* ioFrame);
// The smallest rectangle holding every pixel whose alpha is not 0; {0, 0, 0, 0} when
// none is; the whole frame for a format without alpha.
ZNK::Result CalculateAlphaBounds(MF::IVideoFrame* inFrame, ZNK::CRect& outBounds);

}  // namespace VF::VideoFrameManipulators
