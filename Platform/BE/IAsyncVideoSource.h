#pragma once
// A video stream whose plug-in reads frames in the background: requests are sent ahead and
// the frames are taken later through IVideoSource::GetFrame.

#include <cstdint>

#include "BE/FrameFormat.h"
#include "MF/BinaryData.h"
#include "ZNK/Guid.h"
#include "ZNK/Time.h"
#include "ZNK/Unknown.h"

namespace BE {

struct IAsyncVideoSource : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("41B7A3D3-1B0F-4317-AC0A-93CE19CF2AD5");

  virtual bool SupportsAsyncIO() = 0;
  // Contract for the two requests: SupportsAsyncIO. inValue1 and inValue2 are not used.
  virtual ZNK::Result RequestFrameAsync(const ZNK::Time& inTime, const FrameFormatList& inFormats,
                                        int32_t inValue1, int32_t inValue2,
                                        const MF::BinaryData& inPrivateData) = 0;
  virtual ZNK::Result CancelFrameRequestAsync(const ZNK::Time& inTime,
                                              const FrameFormatList& inFormats, int32_t inValue1,
                                              int32_t inValue2,
                                              const MF::BinaryData& inPrivateData) = 0;
  // The identity of the plug-in operation that reads that frame.
  virtual ZNK::Guid GetFrameRequestOperationGuid(const ZNK::Time& inTime,
                                                 const FrameFormatList& inFormats, int32_t inValue1,
                                                 int32_t inValue2,
                                                 const MF::BinaryData& inData) = 0;
};

}  // namespace BE
