#ifndef OSTRAVIN_SDK_IMPORTER_DEFERRED_PROCESSING_H
#define OSTRAVIN_SDK_IMPORTER_DEFERRED_PROCESSING_H
/*
 * Selector 48: work a plug-in asked the host to run after the import, such as building the
 * index of a long stream. The host calls the selector on a second importer of the same file,
 * on a background thread, until the plug-in stops asking for more.
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

#pragma pack(push, 1)

/* The first record of selector 48. */
typedef struct ImporterDeferredProcessingRecord {
  void* privateData; /* the instance's private data */
  /* The host sets -1 before every call; 0 to 1 reports how far the work has come. */
  float progress;
  /* The host sets 0 before the first call; 1 asks the importer that queued the work to read
     its media info again when the work is done. Any other value asks for nothing. */
  uint8_t refresh;
  /* The host sets 0 before every call; non-zero asks to be called again. */
  uint8_t more;
  uint8_t reserved[2];
} ImporterDeferredProcessingRecord;
IMP_ASSERT_OFFSET(ImporterDeferredProcessingRecord, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterDeferredProcessingRecord, progress, 4, 8);
IMP_ASSERT_OFFSET(ImporterDeferredProcessingRecord, refresh, 8, 12);
IMP_ASSERT_OFFSET(ImporterDeferredProcessingRecord, more, 9, 13);
IMP_ASSERT_OFFSET(ImporterDeferredProcessingRecord, reserved, 10, 14);
IMP_ASSERT_SIZE(ImporterDeferredProcessingRecord, 12, 16);

#pragma pack(pop)

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_DEFERRED_PROCESSING_H */
