#ifndef OSTRAVIN_SDK_IMPORTER_METADATA_H
#define OSTRAVIN_SDK_IMPORTER_METADATA_H
/*
 * Metadata exchanged with a plug-in: the blob record of selectors 23 (get) and 24 (set),
 * the logging record of selector 52, and the fixed atom records handed over as blobs under
 * the keys 'Cr8r', 'DymL' and 'DymA'. The atom records hold no pointers: their layout is the
 * same on every build, and the host hands them over byte-swapped.
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

#pragma pack(push, 1)

/* Selectors 23 and 24, first parameter. For a get the host first asks with byteCount 0 and
 * no buffer; the plug-in answers the size in byteCount, and a second call gets a buffer of
 * that size. */
typedef struct ImporterMetaDataRecord {
  void* privateData;           /* the instance's private data */
  void* privateInstanceBytes;  /* the importer's private instance bytes, null when empty */
  uint32_t key;                /* four-character code, first character most significant */
  uint32_t byteCount;
  void* buffer;
} ImporterMetaDataRecord;
IMP_ASSERT_OFFSET(ImporterMetaDataRecord, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterMetaDataRecord, privateInstanceBytes, 4, 8);
IMP_ASSERT_OFFSET(ImporterMetaDataRecord, key, 8, 16);
IMP_ASSERT_OFFSET(ImporterMetaDataRecord, byteCount, 12, 20);
IMP_ASSERT_OFFSET(ImporterMetaDataRecord, buffer, 16, 24);
IMP_ASSERT_SIZE(ImporterMetaDataRecord, 20, 32);

/* Selector 52; zero-filled by the host. Texts are NUL-terminated multibyte (UTF-8). */
typedef struct ImporterLoggingRecord {
  void* privateData;
  void* privateInstanceBytes;
  char startTimecode[18];
  int32_t startTimeScale;
  uint32_t startSampleSize;
  char altTimecode[18];
  int32_t altTimeScale;
  uint32_t altSampleSize;
  char tapeName[40];
  char altTapeName[40];
  char logComment[256];
  int32_t hostSetsOne; /* 1 before the call */
} ImporterLoggingRecord;
IMP_ASSERT_OFFSET(ImporterLoggingRecord, startTimecode, 8, 16);
IMP_ASSERT_OFFSET(ImporterLoggingRecord, startTimeScale, 26, 34);
IMP_ASSERT_OFFSET(ImporterLoggingRecord, altTimecode, 34, 42);
IMP_ASSERT_OFFSET(ImporterLoggingRecord, tapeName, 60, 68);
IMP_ASSERT_OFFSET(ImporterLoggingRecord, altTapeName, 100, 108);
IMP_ASSERT_OFFSET(ImporterLoggingRecord, logComment, 140, 148);
IMP_ASSERT_OFFSET(ImporterLoggingRecord, hostSetsOne, 396, 404);
IMP_ASSERT_SIZE(ImporterLoggingRecord, 400, 408);

enum {
  kImporterMetaDataKeyCreatorAtom = 0x43723872,     /* 'Cr8r' */
  kImporterMetaDataKeyProjectLink = 0x44796D4C,     /* 'DymL' */
  kImporterMetaDataKeyPixelAspect = 0x44796D41,     /* 'DymA' */
  kImporterMetaDataKeyTimeRanges = 0x51447363       /* 'QDsc' */
};

#define kCreatorAtomMagic ((int32_t)0xBEEFCAFEu)
#define kProjectLinkAtomMagic ((int32_t)0x600DF00D)
#define kPixelAspectRatioAtomType ((int32_t)0x50415266) /* 'PARf' */

/* Which application made a file and how to start it on a document. */
typedef struct CreatorAtomRecord {
  int32_t magic; /* kCreatorAtomMagic */
  int32_t size;  /* 84 */
  int16_t majorVersion;
  int16_t minorVersion;
  int32_t macApplicationCode;
  int32_t invocationAppleEvent;
  char extension[16];       /* NUL-terminated, with the leading dot */
  char invocationFlags[16]; /* NUL-terminated */
  char creatorTool[32];     /* NUL-terminated when shorter than the field */
} CreatorAtomRecord;
IMP_ASSERT_OFFSET(CreatorAtomRecord, size, 4, 4);
IMP_ASSERT_OFFSET(CreatorAtomRecord, majorVersion, 8, 8);
IMP_ASSERT_OFFSET(CreatorAtomRecord, macApplicationCode, 12, 12);
IMP_ASSERT_OFFSET(CreatorAtomRecord, invocationAppleEvent, 16, 16);
IMP_ASSERT_OFFSET(CreatorAtomRecord, extension, 20, 20);
IMP_ASSERT_OFFSET(CreatorAtomRecord, invocationFlags, 36, 36);
IMP_ASSERT_OFFSET(CreatorAtomRecord, creatorTool, 52, 52);
IMP_ASSERT_SIZE(CreatorAtomRecord, 84, 84);

/* The project a file was rendered from. */
typedef struct ProjectLinkAtomRecord {
  int32_t magic; /* kProjectLinkAtomMagic */
  int32_t size;  /* 282 */
  int16_t majorVersion;
  int16_t minorVersion;
  int32_t projectType; /* 0 movie, 1 still, 2 audio, 3 custom; never swapped */
  int16_t reserved16;
  int32_t reserved32;
  char projectPath[260]; /* NUL-terminated when shorter than the field */
} ProjectLinkAtomRecord;
IMP_ASSERT_OFFSET(ProjectLinkAtomRecord, projectType, 12, 12);
IMP_ASSERT_OFFSET(ProjectLinkAtomRecord, reserved16, 16, 16);
IMP_ASSERT_OFFSET(ProjectLinkAtomRecord, reserved32, 18, 18);
IMP_ASSERT_OFFSET(ProjectLinkAtomRecord, projectPath, 22, 22);
IMP_ASSERT_SIZE(ProjectLinkAtomRecord, 282, 282);

typedef struct PixelAspectRatioAtomRecord {
  int32_t type; /* kPixelAspectRatioAtomType */
  int32_t size; /* 20 */
  int16_t majorVersion;
  int16_t minorVersion;
  int32_t numerator;
  int32_t denominator;
} PixelAspectRatioAtomRecord;
IMP_ASSERT_OFFSET(PixelAspectRatioAtomRecord, numerator, 12, 12);
IMP_ASSERT_OFFSET(PixelAspectRatioAtomRecord, denominator, 16, 16);
IMP_ASSERT_SIZE(PixelAspectRatioAtomRecord, 20, 20);

#pragma pack(pop)

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_METADATA_H */
