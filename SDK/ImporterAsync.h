#ifndef OSTRAVIN_SDK_IMPORTER_ASYNC_H
#define OSTRAVIN_SDK_IMPORTER_ASYNC_H
/*
 * The plug-in's asynchronous importer: created once per instance with selector 46, then
 * called through its own entry with a request code and a record.
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

/* Request codes of the asynchronous entry. */
enum {
  kImporterAsyncRequestFrame = 0,       /* ImporterAsyncFrameRequest */
  kImporterAsyncCancelFrameRequest = 1, /* ImporterAsyncFrameRequest */
  kImporterAsyncStop = 2,               /* the asynchronous importer itself */
  kImporterAsyncSourceVideo = 3,        /* ImporterSourceVideoRequest */
  kImporterAsyncDispose = 4             /* the asynchronous importer itself; last call */
};

/* Answers of the asynchronous entry (the host maps them to plug-in error numbers). */
enum {
  kImporterAsyncAnswerNone = 0,
  kImporterAsyncAnswerUnsupported = 1,
  kImporterAsyncAnswerException = 2,
  kImporterAsyncAnswerFrameCacheMiss = 3
};

typedef int32_t (*ImporterAsyncEntryFunc)(int32_t inCode, void* inRecord);

#pragma pack(push, 1)

/* Selector 46. */
typedef struct ImporterAsyncCreateRecord {
  void* privateData;            /* the instance's private data */
  const void* privateSettings;  /* the caller's private data bytes, null when empty */
  ImporterAsyncEntryFunc entry; /* out */
  void* asyncPrivate;           /* out: passed back with every request */
} ImporterAsyncCreateRecord;
IMP_ASSERT_OFFSET(ImporterAsyncCreateRecord, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterAsyncCreateRecord, privateSettings, 4, 8);
IMP_ASSERT_OFFSET(ImporterAsyncCreateRecord, entry, 8, 16);
IMP_ASSERT_OFFSET(ImporterAsyncCreateRecord, asyncPrivate, 12, 24);
IMP_ASSERT_SIZE(ImporterAsyncCreateRecord, 16, 32);

/* One acceptable frame format of a request. */
typedef struct ImporterFrameFormatEntry {
  int32_t width;
  int32_t height;
  int32_t pixelFormat; /* SDK pixel format; 0 for any */
} ImporterFrameFormatEntry;
IMP_ASSERT_OFFSET(ImporterFrameFormatEntry, width, 0, 0);
IMP_ASSERT_OFFSET(ImporterFrameFormatEntry, height, 4, 4);
IMP_ASSERT_OFFSET(ImporterFrameFormatEntry, pixelFormat, 8, 8);
IMP_ASSERT_SIZE(ImporterFrameFormatEntry, 12, 12);

/*
 * Asynchronous codes 0 and 1. The host's instance fills asyncPrivate, privateSettings and
 * privateSettingsSize before the call.
 */
typedef struct ImporterAsyncFrameRequest {
  void* asyncPrivate;
  int32_t reserved4;
  void* privateData; /* the instance's private data */
  int32_t reserved12;
  int64_t time; /* ticks */
  const ImporterFrameFormatEntry* formats;
  int32_t formatCount;
  int32_t reserved32[2];
  const void* privateSettings;
  int32_t privateSettingsSize;
} ImporterAsyncFrameRequest;
IMP_ASSERT_OFFSET(ImporterAsyncFrameRequest, asyncPrivate, 0, 0);
IMP_ASSERT_OFFSET(ImporterAsyncFrameRequest, reserved4, 4, 8);
IMP_ASSERT_OFFSET(ImporterAsyncFrameRequest, privateData, 8, 12);
IMP_ASSERT_OFFSET(ImporterAsyncFrameRequest, reserved12, 12, 20);
IMP_ASSERT_OFFSET(ImporterAsyncFrameRequest, time, 16, 24);
IMP_ASSERT_OFFSET(ImporterAsyncFrameRequest, formats, 24, 32);
IMP_ASSERT_OFFSET(ImporterAsyncFrameRequest, formatCount, 28, 40);
IMP_ASSERT_OFFSET(ImporterAsyncFrameRequest, reserved32, 32, 44);
IMP_ASSERT_OFFSET(ImporterAsyncFrameRequest, privateSettings, 40, 52);
IMP_ASSERT_OFFSET(ImporterAsyncFrameRequest, privateSettingsSize, 44, 60);
IMP_ASSERT_SIZE(ImporterAsyncFrameRequest, 48, 64);

/*
 * Selector 47 and asynchronous code 3. For code 3 the host's instance puts the asynchronous
 * importer into privateData and fills privateSettings and privateSettingsSize.
 */
typedef struct ImporterSourceVideoRequest {
  void* privateData;
  int32_t reserved4;
  int64_t time; /* ticks */
  const ImporterFrameFormatEntry* formats;
  int32_t formatCount;
  int32_t reserved24;
  void** rpixSlot; /* receives the plug-in's frame handle */
  const void* privateSettings;
  int32_t privateSettingsSize;
} ImporterSourceVideoRequest;
IMP_ASSERT_OFFSET(ImporterSourceVideoRequest, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterSourceVideoRequest, reserved4, 4, 8);
IMP_ASSERT_OFFSET(ImporterSourceVideoRequest, time, 8, 12);
IMP_ASSERT_OFFSET(ImporterSourceVideoRequest, formats, 16, 20);
IMP_ASSERT_OFFSET(ImporterSourceVideoRequest, formatCount, 20, 28);
IMP_ASSERT_OFFSET(ImporterSourceVideoRequest, reserved24, 24, 32);
IMP_ASSERT_OFFSET(ImporterSourceVideoRequest, rpixSlot, 28, 36);
IMP_ASSERT_OFFSET(ImporterSourceVideoRequest, privateSettings, 32, 44);
IMP_ASSERT_OFFSET(ImporterSourceVideoRequest, privateSettingsSize, 36, 52);
IMP_ASSERT_SIZE(ImporterSourceVideoRequest, 40, 56);

#pragma pack(pop)

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_ASYNC_H */
