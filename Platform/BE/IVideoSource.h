#pragma once
// The project model's view of a video stream: what the video is (size, rate, fields, alpha,
// pixel aspect ratio, pulldown, start offset), the pixel formats and frame sizes it offers,
// and its frames, read or rendered into the caller's frame. Any thread may call; the
// descriptive getters answer values fixed when the stream was set up.

#include <array>
#include <cstdint>
#include <vector>

#include "BE/FrameFormat.h"
#include "MF/BinaryData.h"
#include "MF/PixelAspectRatio.h"
#include "VF/IVideoFrame.h"
#include "ZNK/FrameRate.h"
#include "ZNK/ParamRect.h"
#include "ZNK/Time.h"
#include "ZNK/Unknown.h"

namespace BE {

struct IVideoSource : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("43AE9645-7D91-46A0-89D5-D740809F53C3");

  using FrameRect = ZNK::ParamRect<ZNK::CRect>;
  using Matrix = std::array<float, 9>;

  virtual ZNK::FrameRate GetFrameRate() = 0;
  // {0, 0, width, height}.
  virtual FrameRect GetFrameRect() = 0;
  // A format the stream does not offer, or an index past its list, is a contract violation.
  virtual uint32_t GetPreferredFrameRectCount(MF::PixelFormat inFormat) = 0;
  virtual FrameRect GetPreferredFrameRect(MF::PixelFormat inFormat, uint32_t inIndex) = 0;
  virtual MF::PixelAspectRatio GetPixelAspectRatio() = 0;
  virtual bool GetFormatFlag0() = 0;
  virtual int32_t GetFieldType() = 0;
  virtual bool GetFormatFlag1() = 0;
  // BE::AlphaType.
  virtual int32_t GetAlphaType() = 0;
  virtual bool GetInvertAlpha() = 0;
  virtual bool GetStraightAlphaFlag() = 0;
  // 24-bit colour in the low three bytes.
  virtual uint32_t GetMatteColor() = 0;
  virtual bool GetFormatFlag2() = 0;
  // Append, in the stream's order, the formats that are not custom (not standard).
  virtual void GetNonCustomPixelFormats(std::vector<MF::PixelFormat>& outFormats) = 0;
  virtual void GetNonStandardPixelFormats(std::vector<MF::PixelFormat>& outFormats) = 0;
  virtual bool IsNumberedStillSequence() = 0;
  virtual uint32_t GetSubtype() = 0;
  virtual bool CanDoContinuousTime() = 0;

  // Renders the time into the caller's frame, with pulldown, field rendering, host
  // deinterlacing and the alpha options.
  virtual ZNK::Result RenderFrame(const ZNK::Time& inTime, const MF::BinaryData& inPrivateData,
                                  const ZNK::Time& inInTime, const ZNK::Time& inOutTime,
                                  MF::VideoFrameRef inDestination, int32_t inQuality,
                                  bool inDeinterlace, bool inOpaqueAlpha, bool inInvertAlpha,
                                  bool inPulldown, double inSpeed) = 0;
  virtual bool GetFormatFlag3() = 0;
  // RenderFrame, with a 3 x 3 matrix (in the caller's order) and a rectangle for the plug-in.
  virtual ZNK::Result RenderFrameTransformed(const ZNK::Time& inTime,
                                             const MF::BinaryData& inPrivateData,
                                             const ZNK::Time& inInTime, const ZNK::Time& inOutTime,
                                             MF::VideoFrameRef inDestination, int32_t inQuality,
                                             bool inDeinterlace, bool inOpaqueAlpha,
                                             bool inInvertAlpha, bool inPulldown, double inSpeed,
                                             const Matrix& inMatrix, const ZNK::CRect& inRect) = 0;
  // A frame of the time in one of the formats ('badf' any format, an empty rectangle any
  // size). Quality and field type are only passed on.
  virtual ZNK::Result GetFrame(const ZNK::Time& inTime, const FrameFormatList& inFormats,
                               int32_t inQuality, int32_t inFieldType,
                               const MF::BinaryData& inPrivateData, bool inSkipSyncRead,
                               MF::VideoFrameRef& outFrame) = 0;
  // Reads or renders the frame into the stream's cache; failures are dropped.
  virtual void PrefetchFrame(const ZNK::Time& inTime, const MF::BinaryData& inPrivateData,
                             const FrameFormat& inFormat, int32_t inQuality,
                             int32_t inFieldType) = 0;
  // Whether the host rather than the plug-in removes interlacing.
  virtual bool HostDeinterlaces() = 0;
  virtual bool HasPulldown() = 0;
  // BE::PulldownCadence; meaningful only with pulldown.
  virtual int32_t GetPulldownCadence() = 0;
  virtual ZNK::Time GetStartOffset() = 0;
  virtual bool IsRawCameraFile() = 0;
};

using VideoSourceRef = ZNK::InterfaceRef<IVideoSource>;

}  // namespace BE
