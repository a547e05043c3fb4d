/*
 * Translates between the codes in plug-in records and the host's enums, and between frame rates
 * and 32-bit time bases. The functions keep no state and take raw integers, so a code outside the
 * listed cases lands in a default branch instead of failing. Not every mapping can be reversed:
 * several plug-in codes may share one host code, and a rate may be rounded to fit.
 */
#include "PluginSupport/SDKConversions.h"

#include <cmath>
#include <limits>
#include <numeric>

#include "SDK/ImporterMediaTypes.h"

namespace ML {

// Reduces ticks per second over ticks per frame by their greatest common divisor: a frame lasting
// 1001/30000 of a second gives scale 30000 and sampleSize 1001. The early return for a zero tick
// count also protects the divisions below.
TDBTimeRecord ConvertFrameRateToTDB(const ZNK::FrameRate& inRate) {
  const int64_t ticksPerFrame = inRate.GetTicksPerFrame();
  if (ticksPerFrame <= 0) return {};
  const int64_t divisor = std::gcd(ZNK::kTicksPerSecond, ticksPerFrame);
  int64_t scale = ZNK::kTicksPerSecond / divisor;
  int64_t sampleSize = ticksPerFrame / divisor;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (scale > kMax || sampleSize > kMax) {
    // Not exact in 32 bits: keep the larger of the two at a fixed precision.
    const double fps = double(ZNK::kTicksPerSecond) / double(ticksPerFrame);
    // From one frame a second upwards the rate is kept to a thousandth: 23.9764 becomes 23976 /
    // 1000. If that scale still exceeds 32 bits, whole frames over 1 are used.
    if (fps >= 1.0) {
      sampleSize = 1000;
      scale = std::llround(fps * 1000.0);
      if (scale > kMax) {
        scale = std::llround(fps);
        sampleSize = 1;
      }
    } else {
      // Slower rates carry the rounding in sampleSize: 0.3 frames a second becomes 1000 / 3333.
      scale = 1000;
      sampleSize = std::llround(1000.0 / fps);
    }
    // An extremely slow rate can still overflow sampleSize. It ends as the zero record, so the
    // casts below stay in range.
    if (scale > kMax || sampleSize > kMax || scale <= 0 || sampleSize <= 0) return {};
  }
  return {0, static_cast<int32_t>(scale), static_cast<int32_t>(sampleSize)};
}

ZNK::FrameRate ConvertTDBToFrameRate(const TDBTimeRecord& inTimeBase) {
  if (inTimeBase.scale <= 0 || inTimeBase.sampleSize <= 0) return ZNK::kFrameRate_Zero;
  return ZNK::FrameRate::FromRatio(inTimeBase.scale, inTimeBase.sampleSize);
}

MF::FieldType SDKToBEFieldType(int32_t inSDKFieldType) {
  switch (inSDKFieldType) {
    case kSDKFieldType_Progressive:
      return MF::kFieldType_Progressive;
    case kSDKFieldType_UpperFirst:
      return MF::kFieldType_UpperFirst;
    case kSDKFieldType_LowerFirst:
      return MF::kFieldType_LowerFirst;
    default:
      return MF::kFieldType_Unknown;
  }
}

int8_t BEToSDKFieldType(int32_t inFieldType) {
  switch (inFieldType) {
    case MF::kFieldType_Progressive:
      return kSDKFieldType_Progressive;
    case MF::kFieldType_UpperFirst:
      return kSDKFieldType_UpperFirst;
    case MF::kFieldType_LowerFirst:
      return kSDKFieldType_LowerFirst;
    default:
      return kSDKFieldType_Unknown;
  }
}

BE::AlphaType SDKToBEAlphaType(int32_t inSDKAlphaType, bool* outStraight) {
  // Written for every input, so the flag is false for the other codes too. Pass it back to
  // BEToSDKAlphaType, or straight alpha returns as premultiplied.
  if (outStraight) *outStraight = inSDKAlphaType == kSDKAlphaType_Straight;
  switch (inSDKAlphaType) {
    case kSDKAlphaType_Premultiplied:
    case kSDKAlphaType_Straight:
      return BE::kAlphaType_Premultiplied;
    case kSDKAlphaType_BlackMatte:
      return BE::kAlphaType_BlackMatte;
    case kSDKAlphaType_WhiteMatte:
      return BE::kAlphaType_WhiteMatte;
    case kSDKAlphaType_ColorMatte:
      return BE::kAlphaType_ColorMatte;
    case kSDKAlphaType_Ignore:
      return BE::kAlphaType_Ignore;
    default:
      return BE::kAlphaType_None;
  }
}

uint8_t BEToSDKAlphaType(int32_t inAlphaType, bool inStraight) {
  switch (inAlphaType) {
    case BE::kAlphaType_Premultiplied:
      return inStraight ? kSDKAlphaType_Straight : kSDKAlphaType_Premultiplied;
    case BE::kAlphaType_Ignore:
      return kSDKAlphaType_Ignore;
    case BE::kAlphaType_BlackMatte:
      return kSDKAlphaType_BlackMatte;
    case BE::kAlphaType_WhiteMatte:
      return kSDKAlphaType_WhiteMatte;
    case BE::kAlphaType_ColorMatte:
      return kSDKAlphaType_ColorMatte;
    default:
      return kSDKAlphaType_None;
  }
}

BE::PulldownCadence SDKToBEPulldownCadence(int32_t inSDKCadence) {
  switch (inSDKCadence) {
    case kSDKPulldownCadence_2_3_3_2:
      return BE::kPulldownCadence_2_3_3_2;
    case kSDKPulldownCadence_2_2_2_4:
      return BE::kPulldownCadence_2_2_2_4;
    default:
      return BE::kPulldownCadence_3_2;
  }
}

MF::AudioSampleType SDKToBEAudioSampleType(int32_t inSDKSampleType) {
  switch (inSDKSampleType) {
    // A sample type that is not given counts as 16-bit integer, whereas an unlisted code becomes
    // Other.
    case kSDKAudioSampleType_NotGiven:
    case kSDKAudioSampleType_16BitInt:
      return MF::kAudioSampleType_16BitInt;
    case kSDKAudioSampleType_8BitInt:
      return MF::kAudioSampleType_8BitInt;
    case kSDKAudioSampleType_24BitInt:
      return MF::kAudioSampleType_24BitInt;
    case kSDKAudioSampleType_32BitInt:
      return MF::kAudioSampleType_32BitInt;
    case kSDKAudioSampleType_32BitFloat:
      return MF::kAudioSampleType_32BitFloat;
    case kSDKAudioSampleType_Compressed:
      return MF::kAudioSampleType_Compressed;
    case kSDKAudioSampleType_Packed:
      return MF::kAudioSampleType_Packed;
    default:
      return MF::kAudioSampleType_Other;
  }
}

}  // namespace ML
