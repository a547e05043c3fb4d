/*
 * Translates fixed-offset metadata blobs into pixel aspect, field type and alpha values, and
 * builds the pixel-aspect record from a ratio. The small readers and writers hide byte order: the
 * pixel-aspect record is big-endian, while the 'Fiel' and 'FIEL' values are little-endian. Where a
 * decoder reads bytes it first compares the blob's size with the furthest offset it needs, and a
 * decoder that returns false has left its output untouched. The methods share no state and can be
 * called in any order.
 */
#include "Importer/FileImporterBlobs.h"

namespace ML {
namespace {

uint32_t ReadLE32(const uint8_t* inBytes) {
  return uint32_t(inBytes[0]) | uint32_t(inBytes[1]) << 8 | uint32_t(inBytes[2]) << 16 |
         uint32_t(inBytes[3]) << 24;
}

uint32_t ReadBE32(const uint8_t* inBytes) {
  return uint32_t(inBytes[0]) << 24 | uint32_t(inBytes[1]) << 16 | uint32_t(inBytes[2]) << 8 |
         uint32_t(inBytes[3]);
}

uint16_t ReadBE16(const uint8_t* inBytes) { return uint16_t(inBytes[0] << 8 | inBytes[1]); }

void WriteBE32(uint8_t* outBytes, uint32_t inValue) {
  for (int i = 0; i < 4; ++i) outBytes[i] = uint8_t(inValue >> (24 - 8 * i));
}

void WriteBE16(uint8_t* outBytes, uint16_t inValue) {
  outBytes[0] = uint8_t(inValue >> 8);
  outBytes[1] = uint8_t(inValue);
}

constexpr size_t kFielSize = 6;    // a value at offset 2
constexpr size_t kFIELSize = 18;   // values at offsets 6 and 10 of an 18-byte record
constexpr size_t kAlphaSize = 10;  // up to the kind at offset 9

}  // namespace

MF::BinaryData FileImporterBlobs::EncodePixelAspectRatio(const MF::PixelAspectRatio& inRatio) {
  uint8_t bytes[kPixelAspectRecordSize];
  WriteBE32(bytes, kPixelAspectType);
  // The record carries its own length, 20, at offset 4. The decoder goes by the blob's size and
  // doesn't compare this value.
  WriteBE32(bytes + 4, kPixelAspectRecordSize);
  WriteBE16(bytes + 8, 1);
  WriteBE16(bytes + 10, 0);
  WriteBE32(bytes + 12, inRatio.GetNumerator());
  WriteBE32(bytes + 16, inRatio.GetDenominator());
  return MF::BinaryData(bytes, sizeof bytes);
}

bool FileImporterBlobs::DecodePixelAspectRatio(const MF::BinaryData& inBlob,
                                               MF::PixelAspectRatio& outRatio) {
  if (inBlob.Size() < kPixelAspectRecordSize) return false;
  const uint8_t* bytes = inBlob.Data();
  if (ReadBE32(bytes) != kPixelAspectType || ReadBE16(bytes + 8) != 1) return false;
  const MF::PixelAspectRatio ratio(ReadBE32(bytes + 12), ReadBE32(bytes + 16));
  // A zero part is no ratio at all; the host's own answer stands.
  if (ratio.IsUnknown()) return false;
  outRatio = ratio;
  return true;
}

bool FileImporterBlobs::DecodeFieldType(uint32_t inKey, const MF::BinaryData& inBlob,
                                        int32_t& outFieldType) {
  const uint8_t* bytes = inBlob.Data();
  switch (inKey) {
    case kKeyFiel: {
      if (inBlob.Size() < kFielSize) return false;
      const uint32_t value = ReadLE32(bytes + 2);
      // Values 0 and 1 pass through and anything else becomes 2, so a stored 7 reads as lower
      // first.
      outFieldType = value == 0 ? 0 : value == 1 ? 1 : 2;
      return true;
    }
    case kKeyFIEL: {
      if (inBlob.Size() < kFIELSize) return false;
      // The value at offset 10 counts only when the one at offset 6 is exactly 1: 1 then 0 gives
      // 1, 1 then 5 gives 2, and 2 then 5 gives 0.
      if (ReadLE32(bytes + 6) == 1)
        outFieldType = ReadLE32(bytes + 10) != 0 ? 2 : 1;
      else
        outFieldType = 0;
      return true;
    }
    case kKeySVLC:
      outFieldType = 0;
      return true;
    default:
      return false;
  }
}

bool FileImporterBlobs::DecodeAlpha(const MF::BinaryData& inBlob, AlphaInfo& outInfo) {
  if (inBlob.Size() < kAlphaSize) return false;
  const uint8_t* bytes = inBlob.Data();
  switch (bytes[9]) {
    case 1: {
      outInfo.mHasMatte = true;
      // Byte 6 lands in the low bits, so bytes 0x11, 0x22, 0x33 become 0x332211.
      outInfo.mMatteColor = uint32_t(bytes[6]) | uint32_t(bytes[7]) << 8 | uint32_t(bytes[8]) << 16;
      const bool black = bytes[6] == 0 && bytes[7] == 0 && bytes[8] == 0;
      const bool white = bytes[6] == 0xFF && bytes[7] == 0xFF && bytes[8] == 0xFF;
      outInfo.mHasType = true;
      outInfo.mAlphaType = black ? 3 : white ? 4 : 5;
      break;
    }
    case 0:
      outInfo.mHasType = true;
      outInfo.mAlphaType = 1;
      break;
    case 2:
      outInfo.mHasType = true;
      outInfo.mAlphaType = 0;
      outInfo.mStraight = true;
      break;
    case 3:
      outInfo.mHasType = true;
      outInfo.mAlphaType = 0;
      break;
    // An unlisted kind still returns true, with mHasType as the caller left it. Callers must test
    // mHasType before using mAlphaType.
    default:
      break;
  }
  if (bytes[2] & 0x2) outInfo.mAlphaFlag = true;
  return true;
}

}  // namespace ML
