#include "Importer/SDKFileInfoRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Importer/ResultCodes.h"
#include "PluginSupport/SDKConversions.h"
#include "SDK/ImporterMediaTypes.h"

namespace ML {
namespace {

constexpr int32_t kSubtypeRaw = 0x52415720;  // 'RAW '

// The field may sit at any address inside a packed record: copy it out unit by unit.
Pilvart::UTF16String ReadBoundedText(const void* inField, size_t inCapacity) {
  Pilvart::UTF16String text;
  const auto* bytes = static_cast<const unsigned char*>(inField);
  for (size_t i = 0; i < inCapacity; ++i) {
    char16_t unit;
    std::memcpy(&unit, bytes + i * sizeof unit, sizeof unit);
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

const unsigned char* FieldBytes(const SDKFileInfoRecord& inRecord, size_t inOffset) {
  return reinterpret_cast<const unsigned char*>(&inRecord) + inOffset;
}

}  // namespace

void SeedFileInfoRecord(SDKFileInfoRecord& outRecord, const ZNK::FrameRate& inVideoRate,
                        const ZNK::FrameRate& inAudioRate,
                        const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
                        const MF::PixelAspectRatio& inRequestedPixelAspectRatio,
                        bool inSeedPixelAspectRatio) {
  std::memset(&outRecord, 0, sizeof outRecord);
  if (inVideoRate != ZNK::kFrameRate_Zero) {
    const TDBTimeRecord timeBase = ConvertFrameRateToTDB(inVideoRate);
    outRecord.videoTimeScale = timeBase.scale;
    outRecord.videoSampleSize = timeBase.sampleSize;
  }
  outRecord.audioSampleRate = static_cast<float>(inAudioRate.GetValue());
  outRecord.imageWidth = inFrameBounds.Width();
  outRecord.imageHeight = inFrameBounds.Height();
  outRecord.subType = kSubtypeRaw;
  outRecord.fieldType = kSDKFieldType_Unknown;
  outRecord.alphaType = kSDKAlphaType_None;
  if (inSeedPixelAspectRatio) {
    outRecord.pixelAspectNumerator = inRequestedPixelAspectRatio.GetNumerator();
    outRecord.pixelAspectDenominator = inRequestedPixelAspectRatio.GetDenominator();
  }
}

ZNK::Result CheckFileInfoImageSize(const SDKFileInfoRecord& inRecord) {
  // Without video the size is only the seeded project frame: it limits nothing.
  if (!inRecord.hasVideo) return kMLResult_Success;
  const int64_t width = inRecord.imageWidth;
  const int64_t height = inRecord.imageHeight;
  if (width > 0 && height > 0 && width * height > kMaxFileInfoPixels)
    return kMLResult_ImporterFrameTooLarge;
  return kMLResult_Success;
}

ZNK::Result ValidateFileInfoRecord(const SDKFileInfoRecord& inRecord) {
  if (!inRecord.hasVideo) return 0;
  // A negative size is as unusable as a zero one.
  if (inRecord.imageWidth <= 0 || inRecord.imageHeight <= 0) return kMLResult_ImporterBadImageSize;
  if (inRecord.durationMode == 2 || inRecord.isStill || inRecord.videoDuration > 0) return 0;
  return kMLResult_UnsupportedFileType;
}

Pilvart::UTF16String GetFileInfoInstanceString(const SDKFileInfoRecord& inRecord) {
  return ReadBoundedText(FieldBytes(inRecord, offsetof(SDKFileInfoRecord, instanceString)),
                         kSDKFileInfoInstanceStringLength);
}

Pilvart::UTF16String GetFileInfoStreamGroupText(const SDKFileInfoRecord& inRecord) {
  return ReadBoundedText(FieldBytes(inRecord, offsetof(SDKFileInfoRecord, streamGroupText)),
                         kSDKFileInfoStreamGroupTextLength);
}

void SetFileInfoInstanceString(SDKFileInfoRecord& ioRecord, const Pilvart::UTF16String& inText) {
  const size_t count = std::min<size_t>(inText.size(), kSDKFileInfoInstanceStringLength);
  auto* field =
      reinterpret_cast<unsigned char*>(&ioRecord) + offsetof(SDKFileInfoRecord, instanceString);
  std::memcpy(field, inText.data(), count * sizeof(char16_t));
  if (count < kSDKFileInfoInstanceStringLength)
    std::memset(field + count * sizeof(char16_t), 0, sizeof(char16_t));
}

}  // namespace ML
