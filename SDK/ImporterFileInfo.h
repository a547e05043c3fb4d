#ifndef OSTRAVIN_SDK_IMPORTER_FILE_INFO_H
#define OSTRAVIN_SDK_IMPORTER_FILE_INFO_H
/*
 * Selector 37: the description of one stream group of a file. The host zeroes the record,
 * seeds some fields (marked "host"), and the plug-in fills the rest.
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

enum {
  kSDKFileInfoInstanceStringLength = 256,  /* UTF-16 units, NUL-terminated when shorter */
  kSDKFileInfoStreamGroupTextLength = 2048 /* UTF-16 units, NUL-terminated when shorter */
};

/* Bits of SDKFileInfoRecord.interpretationFlags. */
enum {
  kSDKFileInfoInterpretPixelAspectRatio = 0x1,
  kSDKFileInfoInterpretFieldType = 0x2,
  kSDKFileInfoInterpretAlpha = 0x4
};

#pragma pack(push, 1)

typedef struct SDKFileInfoRecord {
  uint8_t hasVideo;
  uint8_t hasAudio;
  int32_t imageWidth;  /* host seed: frame width */
  int32_t imageHeight; /* host seed: frame height */
  uint8_t reserved10[2];
  int16_t pixelDepth; /* bits; 32 or more: with alpha */
  int32_t subType;    /* host seed 'RAW ' */
  int8_t fieldType;   /* host seed 3 */
  uint8_t reserved19[3];
  uint8_t alphaType;     /* host seed 5 */
  uint8_t matteColor0_7; /* matte colour, bits 0-7 */
  uint8_t matteColor16_23;
  uint8_t matteColor8_15;
  uint8_t invertAlpha;
  uint8_t reserved27[4];
  uint8_t isStill;
  uint8_t durationMode; /* non-zero: open-ended; 2: no duration either */
  uint8_t reserved33;
  uint32_t pixelAspectNumerator;
  uint32_t pixelAspectDenominator;
  uint8_t isRollCrawl;
  uint8_t reserved43[3];
  int32_t callbackInstanceID; /* host */
  int32_t asyncFrames;
  int32_t syncSourceVideo;
  int32_t hasPulldown;
  int32_t pulldownCadence;
  int32_t startOffsetFrames;
  int32_t videoFlag3;
  int32_t interpretationFlags; /* kSDKFileInfoInterpret... */
  uint8_t reserved78[84];
  int32_t videoTimeScale;  /* host seed */
  int32_t videoSampleSize; /* host seed */
  int32_t videoDuration;
  int32_t audioChannelCount;
  float audioSampleRate; /* host seed */
  int32_t audioSampleType;
  int64_t audioDuration; /* sample frames */
  int32_t audioValue;
  void* privateData;     /* in: the instance's; out: its new value */
  void* privateSettings; /* host: a memory-shell copy of the caller's private data, or null */
  uint8_t hasAnalysisData;
  uint32_t streamGroupIndex; /* host */
  uint8_t multipleStreamGroups;
  ImpUTF16Char instanceString[kSDKFileInfoInstanceStringLength];
  int32_t sessionID; /* host */
  uint8_t streamFlagA;
  uint8_t canBeQuieted; /* host: 0 before the call */
  ImpUTF16Char streamGroupText[kSDKFileInfoStreamGroupTextLength];
} SDKFileInfoRecord;
IMP_ASSERT_OFFSET(SDKFileInfoRecord, hasVideo, 0, 0);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, hasAudio, 1, 1);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, imageWidth, 2, 2);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, imageHeight, 6, 6);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, pixelDepth, 12, 12);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, subType, 14, 14);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, fieldType, 18, 18);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, alphaType, 22, 22);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, matteColor0_7, 23, 23);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, matteColor16_23, 24, 24);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, matteColor8_15, 25, 25);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, invertAlpha, 26, 26);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, isStill, 31, 31);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, durationMode, 32, 32);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, pixelAspectNumerator, 34, 34);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, pixelAspectDenominator, 38, 38);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, isRollCrawl, 42, 42);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, callbackInstanceID, 46, 46);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, asyncFrames, 50, 50);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, syncSourceVideo, 54, 54);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, hasPulldown, 58, 58);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, pulldownCadence, 62, 62);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, startOffsetFrames, 66, 66);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, videoFlag3, 70, 70);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, interpretationFlags, 74, 74);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, videoTimeScale, 162, 162);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, videoSampleSize, 166, 166);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, videoDuration, 170, 170);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, audioChannelCount, 174, 174);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, audioSampleRate, 178, 178);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, audioSampleType, 182, 182);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, audioDuration, 186, 186);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, audioValue, 194, 194);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, privateData, 198, 198);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, privateSettings, 202, 206);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, hasAnalysisData, 206, 214);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, streamGroupIndex, 207, 215);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, multipleStreamGroups, 211, 219);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, instanceString, 212, 220);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, sessionID, 724, 732);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, streamFlagA, 728, 736);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, canBeQuieted, 729, 737);
IMP_ASSERT_OFFSET(SDKFileInfoRecord, streamGroupText, 730, 738);
IMP_ASSERT_SIZE(SDKFileInfoRecord, 4826, 4834);

#pragma pack(pop)

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_FILE_INFO_H */
