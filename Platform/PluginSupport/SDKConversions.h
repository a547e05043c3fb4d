#pragma once
// Conversions between the values that importer plug-ins write into their records and the
// host's own codes: rates as time bases, field types, alpha types, pulldown cadences and
// audio sample types. Values a plug-in invents map to the "unknown" or default code.

#include <cstdint>

#include "BE/VideoTypes.h"
#include "MF/MediaTypes.h"
#include "ZNK/FrameRate.h"

namespace ML {

// A rate as plug-ins see it: scale units per second, sampleSize units per frame, so the
// rate is scale / sampleSize frames per second. value is a time in these units.
struct TDBTimeRecord {
  int32_t value = 0;
  int32_t scale = 0;
  int32_t sampleSize = 0;
};

// The smallest {scale, sampleSize} that gives the rate exactly, when both fit in 32 bits;
// otherwise the nearest ratio that fits. The zero rate (and a negative one) gives {0, 0, 0}.
TDBTimeRecord ConvertFrameRateToTDB(const ZNK::FrameRate& inRate);
// scale / sampleSize frames per second; the zero rate when either is 0 or negative.
ZNK::FrameRate ConvertTDBToFrameRate(const TDBTimeRecord& inTimeBase);

MF::FieldType SDKToBEFieldType(int32_t inSDKFieldType);
int8_t BEToSDKFieldType(int32_t inFieldType);

// inStraight distinguishes straight from premultiplied alpha, which share one host code.
BE::AlphaType SDKToBEAlphaType(int32_t inSDKAlphaType, bool* outStraight = nullptr);
uint8_t BEToSDKAlphaType(int32_t inAlphaType, bool inStraight);

BE::PulldownCadence SDKToBEPulldownCadence(int32_t inSDKCadence);

MF::AudioSampleType SDKToBEAudioSampleType(int32_t inSDKSampleType);

}  // namespace ML
