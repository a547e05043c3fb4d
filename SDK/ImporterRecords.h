#ifndef OSTRAVIN_SDK_IMPORTER_RECORDS_H
#define OSTRAVIN_SDK_IMPORTER_RECORDS_H
/*
 * Records the host's importer instance hands to a plug-in for one file. Paths are the
 * instance's normalised path, NUL-terminated UTF-16, valid for the call only.
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

/* No file reference yet. */
#define kImporterNoFileRef ((intptr_t)-1)

#pragma pack(push, 1)

/* Selectors 37, 38, 42, 43 and 44. */
typedef struct ImporterFileAccessRecord {
  void* importerID; /* the host's instance; opaque to the plug-in */
  int32_t fileType; /* the instance's file type for selector 37, else 0 */
  const ImpUTF16Char* filePath;
  intptr_t fileRef;          /* kImporterNoFileRef when none */
  ImpUTF16Char* newFilePath; /* out (selector 38): a path allocated with DyNewPtr */
} ImporterFileAccessRecord;
IMP_ASSERT_OFFSET(ImporterFileAccessRecord, importerID, 0, 0);
IMP_ASSERT_OFFSET(ImporterFileAccessRecord, fileType, 4, 8);
IMP_ASSERT_OFFSET(ImporterFileAccessRecord, filePath, 8, 12);
IMP_ASSERT_OFFSET(ImporterFileAccessRecord, fileRef, 12, 20);
IMP_ASSERT_OFFSET(ImporterFileAccessRecord, newFilePath, 16, 28);
IMP_ASSERT_SIZE(ImporterFileAccessRecord, 20, 36);

/* Selector 39: open and reopen. */
typedef struct ImporterOpenRecord {
  void* importerID;
  int32_t fileType;
  const ImpUTF16Char* filePath;
  intptr_t fileRef;      /* as known before the call */
  int32_t reserved16;    /* 0 */
  void* privateData;     /* in/out: kept by the host after a successful call */
  int32_t reserved24;    /* 0 */
  int32_t reopen;        /* 1 when a reopen asked for it, else 0 */
  int32_t creationValue; /* the value the instance was initialised with */
} ImporterOpenRecord;
IMP_ASSERT_OFFSET(ImporterOpenRecord, importerID, 0, 0);
IMP_ASSERT_OFFSET(ImporterOpenRecord, fileType, 4, 8);
IMP_ASSERT_OFFSET(ImporterOpenRecord, filePath, 8, 12);
IMP_ASSERT_OFFSET(ImporterOpenRecord, fileRef, 12, 20);
IMP_ASSERT_OFFSET(ImporterOpenRecord, reserved16, 16, 28);
IMP_ASSERT_OFFSET(ImporterOpenRecord, privateData, 20, 32);
IMP_ASSERT_OFFSET(ImporterOpenRecord, reserved24, 24, 40);
IMP_ASSERT_OFFSET(ImporterOpenRecord, reopen, 28, 44);
IMP_ASSERT_OFFSET(ImporterOpenRecord, creationValue, 32, 48);
IMP_ASSERT_SIZE(ImporterOpenRecord, 36, 52);

/* Selector 55: the file's recording date and time of day; zero-filled by the host. */
typedef struct ImporterTimeInfoRecord {
  int32_t day;   /* 1-31 */
  int32_t month; /* 1-12 */
  int32_t year;
  int32_t hours;   /* 0-23 */
  int32_t minutes; /* 0-59 */
  double seconds;
  char reserved[160];
} ImporterTimeInfoRecord;
IMP_ASSERT_OFFSET(ImporterTimeInfoRecord, day, 0, 0);
IMP_ASSERT_OFFSET(ImporterTimeInfoRecord, month, 4, 4);
IMP_ASSERT_OFFSET(ImporterTimeInfoRecord, year, 8, 8);
IMP_ASSERT_OFFSET(ImporterTimeInfoRecord, hours, 12, 12);
IMP_ASSERT_OFFSET(ImporterTimeInfoRecord, minutes, 16, 16);
IMP_ASSERT_OFFSET(ImporterTimeInfoRecord, seconds, 20, 20);
IMP_ASSERT_OFFSET(ImporterTimeInfoRecord, reserved, 28, 28);
IMP_ASSERT_SIZE(ImporterTimeInfoRecord, 188, 188);

#pragma pack(pop)

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_RECORDS_H */
