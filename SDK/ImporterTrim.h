#ifndef OSTRAVIN_SDK_IMPORTER_TRIM_H
#define OSTRAVIN_SDK_IMPORTER_TRIM_H
/*
 * Sizes, copies, save-as and trims of a media file by its plug-in (selectors 40, 42, 43, 44
 * and 51). Times are in the units of a time base {scale, sampleSize}: with video, a frame
 * number at the first video stream's rate times sampleSize (scale = rate x sampleSize);
 * audio only, a sample number (scale / sampleSize = the sample rate). Paths are normalised,
 * zero-terminated and valid for the call only.
 *
 * Selectors 42 and 43: the record is the first parameter, the file-access record the
 * second. Selector 44: the file-access record first, the trim record second. Selectors 40
 * and 51: the record first.
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

/* Progress of a long operation: non-zero to go on, 0 to stop it. */
typedef int32_t (*ImporterProgressFunc)(int32_t inCurrent, int32_t inTotal, void* inUser);

enum {
  kImporterCopyPathLength = 1024, /* UTF-16 units of the copy record's destination buffer */

  /* What a plug-in answers to selectors 43 and 44 besides 0. */
  kImporterTrimErrorCannotCheck = 20,      /* 43: the range cannot be trimmed (as 3) */
  kImporterTrimErrorNotPossible = 4,       /* 44 */
  kImporterTrimErrorUnsupportedFormat = 21, /* 44 */
  kImporterTrimErrorFailed = 22            /* 44 */
};

#pragma pack(push, 1)

/* Selector 42. inPoint and duration 0: the whole file. */
typedef struct ImporterCalcSizeRecord {
  void* privateData;           /* the instance's */
  const void* hostPrivateData; /* the importer's private data bytes, or null */
  int32_t inPoint;
  int32_t duration;
  int64_t size; /* out: bytes; preset to -1 */
  int32_t scale;
  int32_t sampleSize;
} ImporterCalcSizeRecord;
IMP_ASSERT_OFFSET(ImporterCalcSizeRecord, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterCalcSizeRecord, hostPrivateData, 4, 8);
IMP_ASSERT_OFFSET(ImporterCalcSizeRecord, inPoint, 8, 16);
IMP_ASSERT_OFFSET(ImporterCalcSizeRecord, duration, 12, 20);
IMP_ASSERT_OFFSET(ImporterCalcSizeRecord, size, 16, 24);
IMP_ASSERT_OFFSET(ImporterCalcSizeRecord, scale, 24, 32);
IMP_ASSERT_OFFSET(ImporterCalcSizeRecord, sampleSize, 28, 36);
IMP_ASSERT_SIZE(ImporterCalcSizeRecord, 32, 40);

/* Selector 51. The plug-in may write another destination into the buffer. */
typedef struct ImporterCopyFileRecord {
  void* privateData;
  const void* hostPrivateData;
  const ImpUTF16Char* sourcePath;
  ImpUTF16Char* destinationPath; /* kImporterCopyPathLength units */
  ImporterProgressFunc progress;
  void* progressUser;
} ImporterCopyFileRecord;
IMP_ASSERT_OFFSET(ImporterCopyFileRecord, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterCopyFileRecord, hostPrivateData, 4, 8);
IMP_ASSERT_OFFSET(ImporterCopyFileRecord, sourcePath, 8, 16);
IMP_ASSERT_OFFSET(ImporterCopyFileRecord, destinationPath, 12, 24);
IMP_ASSERT_OFFSET(ImporterCopyFileRecord, progress, 16, 32);
IMP_ASSERT_OFFSET(ImporterCopyFileRecord, progressUser, 20, 40);
IMP_ASSERT_SIZE(ImporterCopyFileRecord, 24, 48);

/* Selector 40: save the file under a new name. */
typedef struct ImporterSaveAsRecord {
  void* privateData;
  const void* hostPrivateData;
  const ImpUTF16Char* firstPath;
  const ImpUTF16Char* secondPath;
  uint8_t flag; /* the caller's, 0 or 1 */
  ImporterProgressFunc progress;
  void* progressUser;
} ImporterSaveAsRecord;
IMP_ASSERT_OFFSET(ImporterSaveAsRecord, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterSaveAsRecord, hostPrivateData, 4, 8);
IMP_ASSERT_OFFSET(ImporterSaveAsRecord, firstPath, 8, 16);
IMP_ASSERT_OFFSET(ImporterSaveAsRecord, secondPath, 12, 24);
IMP_ASSERT_OFFSET(ImporterSaveAsRecord, flag, 16, 32);
IMP_ASSERT_OFFSET(ImporterSaveAsRecord, progress, 17, 33);
IMP_ASSERT_OFFSET(ImporterSaveAsRecord, progressUser, 21, 41);
IMP_ASSERT_SIZE(ImporterSaveAsRecord, 25, 49);

/* Selector 43. The plug-in writes the range it can do; preset to the requested one. */
typedef struct ImporterCheckTrimRecord {
  void* privateData;
  const void* hostPrivateData;
  int32_t inPoint;
  int32_t duration;
  int32_t secondFlag; /* the caller's flags are the plug-in's to read */
  int32_t firstFlag;
  int32_t newInPoint;
  int32_t newDuration;
  int32_t scale;
  int32_t sampleSize;
} ImporterCheckTrimRecord;
IMP_ASSERT_OFFSET(ImporterCheckTrimRecord, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterCheckTrimRecord, hostPrivateData, 4, 8);
IMP_ASSERT_OFFSET(ImporterCheckTrimRecord, inPoint, 8, 16);
IMP_ASSERT_OFFSET(ImporterCheckTrimRecord, duration, 12, 20);
IMP_ASSERT_OFFSET(ImporterCheckTrimRecord, secondFlag, 16, 24);
IMP_ASSERT_OFFSET(ImporterCheckTrimRecord, firstFlag, 20, 28);
IMP_ASSERT_OFFSET(ImporterCheckTrimRecord, newInPoint, 24, 32);
IMP_ASSERT_OFFSET(ImporterCheckTrimRecord, newDuration, 28, 36);
IMP_ASSERT_OFFSET(ImporterCheckTrimRecord, scale, 32, 40);
IMP_ASSERT_OFFSET(ImporterCheckTrimRecord, sampleSize, 36, 44);
IMP_ASSERT_SIZE(ImporterCheckTrimRecord, 40, 48);

/* Selector 44: the range into a new file at destinationPath. */
typedef struct ImporterTrimFileRecord {
  const void* hostPrivateData;
  int32_t inPoint;
  int32_t duration;
  int32_t secondFlag;
  int32_t firstFlag;
  const ImpUTF16Char* destinationPath;
  int32_t scale;
  int32_t sampleSize;
  ImporterProgressFunc progress;
  void* progressUser;
} ImporterTrimFileRecord;
IMP_ASSERT_OFFSET(ImporterTrimFileRecord, hostPrivateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterTrimFileRecord, inPoint, 4, 8);
IMP_ASSERT_OFFSET(ImporterTrimFileRecord, duration, 8, 12);
IMP_ASSERT_OFFSET(ImporterTrimFileRecord, secondFlag, 12, 16);
IMP_ASSERT_OFFSET(ImporterTrimFileRecord, firstFlag, 16, 20);
IMP_ASSERT_OFFSET(ImporterTrimFileRecord, destinationPath, 20, 24);
IMP_ASSERT_OFFSET(ImporterTrimFileRecord, scale, 24, 32);
IMP_ASSERT_OFFSET(ImporterTrimFileRecord, sampleSize, 28, 36);
IMP_ASSERT_OFFSET(ImporterTrimFileRecord, progress, 32, 40);
IMP_ASSERT_OFFSET(ImporterTrimFileRecord, progressUser, 36, 48);
IMP_ASSERT_SIZE(ImporterTrimFileRecord, 40, 56);

#pragma pack(pop)

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_TRIM_H */
