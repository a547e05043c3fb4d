#pragma once
// A video stream of rolling or crawling titles: the plug-in describes the title and draws
// its pages into the caller's frame. The values are the plug-in's; they are passed through.

#include <cstdint>

#include "MF/BinaryData.h"
#include "VF/IVideoFrame.h"
#include "ZNK/Unknown.h"

namespace BE {

struct IRollCrawlVideoSource : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("D8D32C65-DAE4-4E11-8E7F-5113641A2C18");

  virtual bool IsRollCrawl() = 0;
  // The flags' bits 0, 3, 1, 2 and the five values, in this order. Fails for a stream
  // without roll/crawl or when the plug-in does.
  virtual ZNK::Result GetRollCrawlInfo(const MF::BinaryData& inPrivateData, bool& outFlag0,
                                       bool& outFlag3, bool& outFlag1, bool& outFlag2,
                                       int32_t& outValue0, int32_t& outValue1, int32_t& outValue2,
                                       int32_t& outValue3, int32_t& outValue4) = 0;
  // The plug-in draws the page into the frame's pixels. ZNK::NullInterfaceException for a
  // frame without pixels.
  virtual ZNK::Result GetRollCrawlPage(const MF::BinaryData& inPrivateData,
                                       MF::VideoFrameRef& ioFrame, int32_t inPage) = 0;
};

}  // namespace BE
