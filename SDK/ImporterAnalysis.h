#ifndef OSTRAVIN_SDK_IMPORTER_ANALYSIS_H
#define OSTRAVIN_SDK_IMPORTER_ANALYSIS_H
/*
 * The plug-in's own analysis of a stream group: its text (selector 12) and its data
 * entries (selector 13). The first parameter is the file reference, the second the record.
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

enum { kImporterAnalysisTextBytes = 32767 /* the text buffer the host offers first */ };

#pragma pack(push, 1)

/*
 * Selector 12. Narrow text, NUL-terminated unless it fills the buffer. A plug-in that needs
 * more writes the size it needs into bufferSize; the host asks again with that much.
 */
typedef struct ImporterStreamAnalysisRecord {
  void* privateData;
  const void* hostPrivateData; /* the caller's private data bytes, or null */
  int32_t bufferSize;
  char* buffer;
  int32_t timeFormat; /* the SDK time format of the host's video time display */
} ImporterStreamAnalysisRecord;
IMP_ASSERT_OFFSET(ImporterStreamAnalysisRecord, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterStreamAnalysisRecord, hostPrivateData, 4, 8);
IMP_ASSERT_OFFSET(ImporterStreamAnalysisRecord, bufferSize, 8, 16);
IMP_ASSERT_OFFSET(ImporterStreamAnalysisRecord, buffer, 12, 20);
IMP_ASSERT_OFFSET(ImporterStreamAnalysisRecord, timeFormat, 16, 28);
IMP_ASSERT_SIZE(ImporterStreamAnalysisRecord, 20, 32);

/* One 8-byte entry of selector 13's data. */
typedef struct ImporterAnalysisEntry {
  uint32_t lengthAndFlag; /* bits 0-30: a length in the video stream's units; bit 31: flag */
  int32_t value;
} ImporterAnalysisEntry;
IMP_ASSERT_SIZE(ImporterAnalysisEntry, 8, 8);

/* Selector 13: first with dataSize 0 and no buffer, then with a buffer of dataSize bytes. */
typedef struct ImporterAnalysisDataRecord {
  void* privateData;
  const void* hostPrivateData;
  int32_t dataSize; /* in: the buffer's size; out: the size the plug-in has */
  ImporterAnalysisEntry* data;
  int32_t value; /* out */
} ImporterAnalysisDataRecord;
IMP_ASSERT_OFFSET(ImporterAnalysisDataRecord, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterAnalysisDataRecord, hostPrivateData, 4, 8);
IMP_ASSERT_OFFSET(ImporterAnalysisDataRecord, dataSize, 8, 16);
IMP_ASSERT_OFFSET(ImporterAnalysisDataRecord, data, 12, 20);
IMP_ASSERT_OFFSET(ImporterAnalysisDataRecord, value, 16, 28);
IMP_ASSERT_SIZE(ImporterAnalysisDataRecord, 20, 32);

#pragma pack(pop)

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_ANALYSIS_H */
