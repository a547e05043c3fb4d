#ifndef OSTRAVIN_SDK_IMPORTER_DELETE_FILE_H
#define OSTRAVIN_SDK_IMPORTER_DELETE_FILE_H
/*
 * Selector 41 (a static selector): the plug-in deletes a media file it handles. The record
 * is the first parameter, the second is null. The path is valid for the call only.
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

#pragma pack(push, 1)

typedef struct ImporterDeleteFileRecord {
  int32_t fileType;             /* the importer's file type */
  const ImpUTF16Char* filePath; /* normalised, zero-terminated */
} ImporterDeleteFileRecord;
IMP_ASSERT_OFFSET(ImporterDeleteFileRecord, fileType, 0, 0);
IMP_ASSERT_OFFSET(ImporterDeleteFileRecord, filePath, 4, 4);
IMP_ASSERT_SIZE(ImporterDeleteFileRecord, 8, 12);

#pragma pack(pop)

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_DELETE_FILE_H */
