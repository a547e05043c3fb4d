#pragma once
// The project model's view of a media file's analysis: lines of text for people, and the
// importer's own data entries of a stream group.

#include <cstdint>
#include <vector>

#include "MF/BinaryData.h"
#include "MF/PixelAspectRatio.h"
#include "Pilvart/Strings.h"
#include "ZNK/Guid.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Time.h"

namespace BE {

struct AnalysisEntry {
  ZNK::Time mStart;
  ZNK::Time mDuration;
  int32_t mFlag = 0;
  int32_t mValue = 0;
};

struct IMediaAnalysis : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("9B3A39FF-8253-46DC-A3BF-B5F88B2B94F0");

  // inUnused is not read. The display formats are ZNK::Timecode's.
  virtual ZNK::Result GetAnalysisLines(const MF::BinaryData& inPrivateData, int32_t inStreamGroup,
                                       int32_t inUnused, double inProjectAudioRate,
                                       std::vector<Pilvart::UTF16String>& outLines,
                                       bool inShowProjectRatio,
                                       const MF::PixelAspectRatio& inProjectRatio,
                                       int32_t inVideoDisplayFormat, int32_t inAudioDisplayFormat,
                                       bool in24p) = 0;
  virtual bool HasAnalysisData() = 0;
  virtual ZNK::Result GetAnalysisData(const MF::BinaryData& inPrivateData, int32_t inStreamGroup,
                                      std::vector<AnalysisEntry>& outEntries,
                                      int32_t& outValue) = 0;
};

}  // namespace BE
