#pragma once
// The metadata blobs a plug-in hands the file importer, read at fixed offsets. A blob too
// short for the offsets it is read at counts as absent, so no read leaves the blob.

#include <cstdint>

#include "MF/BinaryData.h"
#include "MF/PixelAspectRatio.h"

namespace ML {

class FileImporterBlobs {
 public:
  static constexpr uint32_t kKeyPixelAspect = 0x44796D41;   // 'DymA'
  static constexpr uint32_t kKeyFiel = 0x4669656C;          // 'Fiel'
  static constexpr uint32_t kKeyFIEL = 0x4649454C;          // 'FIEL'
  static constexpr uint32_t kKeySVLC = 0x53564C43;          // 'SVLC'
  static constexpr uint32_t kKeyAlpha = 0x414C4641;         // 'ALFA'
  static constexpr uint32_t kPixelAspectType = 0x50415266;  // 'PARf'
  static constexpr size_t kPixelAspectRecordSize = 20;

  // The 20-byte pixel-aspect record as the plug-in gets it (every field big-endian).
  static MF::BinaryData EncodePixelAspectRatio(const MF::PixelAspectRatio& inRatio);
  // True for a 'PARf' record of major version 1 whose ratio has no zero part.
  static bool DecodePixelAspectRatio(const MF::BinaryData& inBlob, MF::PixelAspectRatio& outRatio);

  // A field type (0 progressive, 1 upper first, 2 lower first) from a 'Fiel', 'FIEL' or
  // 'SVLC' blob; false for a blob that is absent or too short for its key.
  static bool DecodeFieldType(uint32_t inKey, const MF::BinaryData& inBlob, int32_t& outFieldType);

  struct AlphaInfo {
    bool mHasType = false;  // the blob's kind gave an alpha type
    int32_t mAlphaType = 0;
    bool mHasMatte = false;
    uint32_t mMatteColor = 0;
    bool mStraight = false;  // set to true by kind 2, else left alone
    bool mAlphaFlag = false;
  };
  // False for an empty or short 'ALFA' blob.
  static bool DecodeAlpha(const MF::BinaryData& inBlob, AlphaInfo& outInfo);
};

}  // namespace ML
