#ifndef OSTRAVIN_SDK_IMPORTER_HOST_SUITES_H
#define OSTRAVIN_SDK_IMPORTER_HOST_SUITES_H
/*
 * Suites the host offers plug-ins: named, versioned tables of C functions, acquired through
 * the acquireSuite function of the plug-in suites record (ImporterEntry.h). Plug-ins name
 * the host's importer by the callback instance id of their file-info record. Every function
 * may be called from any thread and catches every failure inside the host.
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

/* Answers of the suite functions. */
enum {
  kImpSuiteErrorNone = 0,
  kImpSuiteErrorFailed = (int32_t)0x80000000, /* the host operation failed */
  kImpSuiteErrorBadArgument = (int32_t)0x80000001,
  kImpSuiteErrorCaught = -1 /* the host caught an exception */
};

#define kImpDeferredProcessingSuiteName "Draymor Deferred Processing Suite"
#define kImpDeferredProcessingSuiteVersion 1

/* Deferred processing: work on the file after the import (selector 48). */
typedef struct ImpDeferredProcessingSuite {
  /* Asks for selector 48 on stream group inIndex; inValue is not used. Answers 0 also
     when the id names no importer any more; an id of 0 is a bad argument. */
  int32_t (*QueueDeferredProcessing)(int32_t inCallbackID, int32_t inIndex, int32_t inValue);
  /* Marks the importer as waiting for its work (non-zero) or not. */
  int32_t (*SetIsPending)(int32_t inCallbackID, uint8_t inPending);
} ImpDeferredProcessingSuite;
IMP_ASSERT_OFFSET(ImpDeferredProcessingSuite, QueueDeferredProcessing, 0, 0);
IMP_ASSERT_OFFSET(ImpDeferredProcessingSuite, SetIsPending, 4, 8);
IMP_ASSERT_SIZE(ImpDeferredProcessingSuite, 8, 16);

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_HOST_SUITES_H */
