/*
 * An importer plug-in written in C that reaches the host suites the way plug-ins do: it
 * keeps the suites record of its initialisation and acquires the suites by name from its own
 * threads.
 */

#include "SuiteCaller.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "SDK/ImporterSDK.h"
#include "SDK/ImporterVideo.h"
#include "SDK/MemoryShell.h"

/* Runs a self-check of the host's suites from inside a plug-in and reports how many answers differ
   from the expected codes. The host's init call stores the suites record; SuiteCaller_Run then
   starts up to 16 threads, and each of their rounds acquires the suites afresh and calls them with
   valid and invalid arguments. Init with non-null parameters must come first, or the run returns
   -1 without starting a thread. The threads share the suites record, two counters and the text of
   the first difference; one mutex guards the counters and the text while threads run. They are
   reset before the first thread starts and read after the last join. */
IMP_EXPORT int32_t SuiteCaller_Run(const SuiteCallerIDs* inIDs, char* outFirst,
                                   uint32_t inFirstSize);

/* Borrowed from the host's init parameters and read by the threads without the mutex, so it must
   not change or go away while a run is in progress. */
static piSuites* sSuites;
static pthread_mutex_t sMutex = PTHREAD_MUTEX_INITIALIZER;
/* Counts across all threads and rounds: one answer that is wrong every time, seen by 4 threads in
   10 rounds, adds 40. */
static int32_t sDifferences;
static int32_t sUnacquired;
static char sFirst[256];

/* Matching answers return before the lock, so threads only wait for one another when something
   differs. */
static void Expect(int32_t inExpected, int32_t inAnswer, const char* inWhat) {
  if (inExpected == inAnswer) return;
  pthread_mutex_lock(&sMutex);
  /* The post-increment lets only the first difference of a run write sFirst; later ones just
     count. Test and text share one lock, so two threads cannot both see 0. */
  if (sDifferences++ == 0)
    snprintf(sFirst, sizeof sFirst, "%s: expected %d, got %d", inWhat, (int)inExpected,
             (int)inAnswer);
  pthread_mutex_unlock(&sMutex);
}

/* A 2 x 2 frame block of the host's 8-bit BGRA format. */
static void* NewFrameBlock(void) {
  ImporterFrameBuffer header;
  /* The 16 bytes after the header are the pixels: 2 rows of 8 bytes, each row 2 pixels of 4 bytes. */
  unsigned char* block = (unsigned char*)DyNewPtr(sizeof header + 16);
  if (!block) return NULL;
  memset(&header, 0, sizeof header);
  header.width = 2;
  header.height = 2;
  header.rowBytes = 8;
  /* Packed lowest byte first, giving 0x61726762, which a little-endian machine stores as the bytes
     b, g, r, a. */
  header.pixelFormat = 'b' | 'g' << 8 | 'r' << 16 | 'a' << 24;
  header.pixelOffset = (int32_t)sizeof header;
  memcpy(block, &header, sizeof header);
  memset(block + sizeof header, 0x7f, 16);
  return block;
}

/* The terminating NUL is left out, so "raw bytes" makes a block of exactly 9 bytes, the size
   checked when it is read back from the cache. */
static void* NewRawBlock(const char* inText) {
  size_t length = strlen(inText);
  void* block = DyNewPtr(length);
  if (block) memcpy(block, inText, length);
  return block;
}

/* The importer has no video: frames are refused, raw frames kept. Every thread caches the
   same bytes under the same key, so whichever came first is found. */
static void CallRPixSuites(const SuiteCallerIDs* inIDs, const ImpRPixCacheSuite1* v1,
                           const ImpRPixCacheSuite2* v2) {
  const ImpRPixFrameFormat format = {2, 2, 'b' | 'g' << 8 | 'r' << 16 | 'a' << 24};
  ImpRPixHand out = NULL;
  void* frame = NewFrameBlock();
  void* raw = NewRawBlock("raw bytes");
  if (!frame || !raw) {
    /* Expected 1 against 0 always differs, so a failed allocation shows up in the result instead
       of quietly skipping the checks. */
    Expect(1, 0, "memory shell block");
    DyDisposePtr(frame);
    DyDisposePtr(raw);
    return;
  }

  Expect(kImpSuiteErrorBadArgument, v1->AddFrameToCache(inIDs->importerID, 0, NULL, 0),
         "rpix add, null handle");
  Expect(kImpSuiteErrorBadArgument, v1->AddFrameToCache(inIDs->unknownID, 0, frame, 0),
         "rpix add, unknown id");
  Expect(kImpSuiteErrorBadArgument, v1->AddFrameToCache(inIDs->registryID, 0, frame, 0),
         "rpix add, not an importer");
  Expect(kImpSuiteErrorBadArgument, v1->AddFrameToCache(inIDs->importerID, 0, raw, 0),
         "rpix add, not a frame block");
  Expect(kImpSuiteErrorFailed, v1->AddFrameToCache(inIDs->importerID, 0, frame, 0),
         "rpix add, no video");
  /* "p" with length 1 is the valid pair for the extra data of version 2; the next two calls each
     spoil one half of it. */
  Expect(kImpSuiteErrorFailed, v2->AddFrameToCache(inIDs->importerID, 0, frame, 0, "p", 1),
         "rpix add 2, no video");
  Expect(kImpSuiteErrorBadArgument, v2->AddFrameToCache(inIDs->importerID, 0, frame, 0, NULL, 1),
         "rpix add 2, null data");
  Expect(kImpSuiteErrorBadArgument, v2->AddFrameToCache(inIDs->importerID, 0, frame, 0, "p", -1),
         "rpix add 2, negative length");

  Expect(kImpSuiteErrorBadArgument,
         v1->GetFrameFromCache(inIDs->importerID, 0, 0, 0, &format, &out), "rpix get, count 0");
  Expect(kImpSuiteErrorBadArgument, v1->GetFrameFromCache(inIDs->importerID, 0, 0, 1, NULL, &out),
         "rpix get, null formats");
  Expect(kImpSuiteErrorBadArgument,
         v1->GetFrameFromCache(inIDs->importerID, 0, 0, 1, &format, NULL), "rpix get, null out");
  Expect(kImpSuiteErrorBadArgument, v1->GetFrameFromCache(inIDs->unknownID, 0, 0, 1, &format, &out),
         "rpix get, unknown id");
  Expect(kImpSuiteErrorFailed, v1->GetFrameFromCache(inIDs->importerID, 0, 0, 1, &format, &out),
         "rpix get, no video");
  Expect(kImpSuiteErrorFailed,
         v2->GetFrameFromCache(inIDs->importerID, 0, 0, 1, &format, &out, "p", 1),
         "rpix get 2, no video");
  /* Must run before the raw gets below, which may fill out. It started as NULL, so a failed get
     that stored a handle is noticed here. */
  Expect(1, out == NULL, "rpix get, out untouched");

  Expect(kImpSuiteErrorBadArgument, v1->AddRawFrameToCache(inIDs->importerID, NULL, 3),
         "rpix add raw, null handle");
  Expect(kImpSuiteErrorBadArgument, v1->AddRawFrameToCache(inIDs->unknownID, raw, 3),
         "rpix add raw, unknown id");
  Expect(kImpSuiteErrorNone, v1->AddRawFrameToCache(inIDs->importerID, raw, 3), "rpix add raw");
  /* The same key with other bytes must also be accepted, yet the get below still expects the text
     of raw. Since raw is added first in each round, an entry that is already present has to win
     over a later add. */
  Expect(kImpSuiteErrorNone, v2->AddRawFrameToCache(inIDs->importerID, frame, 3),
         "rpix add raw again");
  Expect(kImpSuiteErrorBadArgument, v1->GetRawFrameFromCache(inIDs->importerID, 3, NULL),
         "rpix get raw, null out");
  Expect(kImpSuiteErrorFailed, v1->GetRawFrameFromCache(inIDs->importerID, 4, &out),
         "rpix get raw, not cached");
  Expect(kImpSuiteErrorNone, v2->GetRawFrameFromCache(inIDs->importerID, 3, &out), "rpix get raw");
  /* The block obtained belongs to this function and is disposed here. The size is compared first,
     so memcmp never reads beyond a shorter block. */
  if (out) {
    Expect(1, DyGetPtrSize(out) == 9 && memcmp(out, "raw bytes", 9) == 0,
           "rpix get raw, the first bytes");
    DyDisposePtr(out);
  }
  DyDisposePtr(frame);
  DyDisposePtr(raw);
}

static void CallEverySuite(const SuiteCallerIDs* inIDs) {
  const ImpRPixCacheSuite1* v1 = (const ImpRPixCacheSuite1*)sSuites->acquireSuite(
      kImpRPixCacheSuiteName, kImpRPixCacheSuiteVersion1);
  const ImpRPixCacheSuite2* v2 = (const ImpRPixCacheSuite2*)sSuites->acquireSuite(
      kImpRPixCacheSuiteName, kImpRPixCacheSuiteVersion2);
  const ImpDeferredProcessingSuite* dp = (const ImpDeferredProcessingSuite*)sSuites->acquireSuite(
      kImpDeferredProcessingSuiteName, kImpDeferredProcessingSuiteVersion);
  const ImpFileRegistrationSuite* fr = (const ImpFileRegistrationSuite*)sSuites->acquireSuite(
      kImpFileRegistrationSuiteName, kImpFileRegistrationSuiteVersion);
  const ImpFileSuite* file =
      (const ImpFileSuite*)sSuites->acquireSuite(kImpFileSuiteName, kImpFileSuiteVersion);
  const ImpImporterFileManagerSuite* fm = (const ImpImporterFileManagerSuite*)sSuites->acquireSuite(
      kImpImporterFileManagerSuiteName, kImpImporterFileManagerSuiteVersion);
  /* One missing suite ends the round before any check. It is counted apart from the differences
     because it turns the result of the whole run into -1. */
  if (!v1 || !v2 || !dp || !fr || !file || !fm) {
    pthread_mutex_lock(&sMutex);
    ++sUnacquired;
    pthread_mutex_unlock(&sMutex);
    return;
  }
  char buffer[256];
  /* Starts at a value that cannot pass for the expected 0, so the check after the query for kind 4
     proves that the suite wrote the length. */
  int32_t length = 99;

  Expect(kImpSuiteErrorBadArgument, dp->QueueDeferredProcessing(0, 0, 0), "queue, id 0");
  Expect(kImpSuiteErrorNone, dp->QueueDeferredProcessing(inIDs->unknownID, 0, 0),
         "queue, unknown id");
  Expect(kImpSuiteErrorNone, dp->QueueDeferredProcessing(inIDs->registryID, 0, 0),
         "queue, not an importer");
  Expect(kImpSuiteErrorBadArgument, dp->SetIsPending(0, 1), "pending, id 0");
  Expect(kImpSuiteErrorNone, dp->SetIsPending(inIDs->importerID, 1), "pending");

  Expect(kImpSuiteErrorBadArgument, fr->SetDependency(0, "k", "v"), "set, id 0");
  Expect(kImpSuiteErrorBadArgument, fr->SetDependency(inIDs->registryID, NULL, "v"),
         "set, null key");
  Expect(kImpSuiteErrorFailed, fr->SetDependency(inIDs->unknownID, "k", "v"), "set, unknown id");
  /* Every thread stores the same value under this key, and the delete below uses another key, so
     parallel rounds cannot disturb the get that follows. */
  Expect(kImpSuiteErrorNone, fr->SetDependency(inIDs->registryID, "k", "v"), "set");
  Expect(kImpSuiteErrorNone, fr->GetDependency(inIDs->registryID, "k", buffer, sizeof buffer),
         "get");
  Expect(0, strcmp(buffer, "v"), "get, value");
  Expect(kImpSuiteErrorBadArgument, fr->GetDependency(inIDs->registryID, "k", buffer, 0),
         "get, size 0");
  Expect(kImpSuiteErrorFailed, fr->GetDependency(inIDs->registryID, "none", buffer, 8),
         "get, no value");
  Expect(kImpSuiteErrorFailed, fr->GetDependency(inIDs->importerID, "k", buffer, 8),
         "get, not a registry");
  Expect(kImpSuiteErrorBadArgument, fr->DeleteDependency(inIDs->registryID, NULL),
         "delete, null key");
  Expect(kImpSuiteErrorNone, fr->DeleteDependency(inIDs->registryID, "gone"), "delete");

  Expect(kImpSuiteErrorBadArgument, file->GetImportableFileFilterLength(0, NULL),
         "length, null out");
  Expect(kImpSuiteErrorUnknownFileType, file->GetImportableFileFilterLength(4, &length),
         "length, kind 4");
  Expect(0, length, "length of kind 4");
  Expect(kImpSuiteErrorNone, file->GetImportableFileFilterLength(kImpFileKindStill, &length),
         "length");
  /* The lower bound keeps length - 1 above zero, the upper one keeps the write inside buffer. The
     length includes the terminator: with 12, a capacity of 11 must be refused and 12 accepted. */
  if (length > 1 && length <= (int32_t)sizeof buffer) {
    Expect(kImpSuiteErrorBufferTooSmall,
           file->GetImportableFileFilter(kImpFileKindStill, (uint32_t)length - 1, buffer),
           "filter, no room for the end");
    Expect(kImpSuiteErrorNone,
           file->GetImportableFileFilter(kImpFileKindStill, (uint32_t)length, buffer), "filter");
  }
  Expect(kImpSuiteErrorBadArgument, file->GetImportableFileFilter(4, sizeof buffer, buffer),
         "filter, kind 4");
  Expect(kImpSuiteErrorBadArgument, file->GetImportableFileFilter(0, sizeof buffer, NULL),
         "filter, null buffer");

  Expect(kImpSuiteErrorBadArgument, fm->SetStreamFileCount(0, 0, 1), "count, id 0");
  Expect(kImpSuiteErrorBadArgument, fm->SetStreamFileCount(inIDs->unknownID, 0, 1),
         "count, unknown id");
  Expect(kImpSuiteErrorFailed, fm->SetStreamFileCount(inIDs->importerID, 0, 1),
         "count, no instance");

  CallRPixSuites(inIDs, v1, v2);
}

/* The threads only read the ids record, which stays the caller's; it lives long enough because
   SuiteCaller_Run joins them before it returns. */
static void* Caller(void* inIDs) {
  const SuiteCallerIDs* ids = (const SuiteCallerIDs*)inIDs;
  for (int32_t round = 0; round < ids->rounds; ++round) CallEverySuite(ids);
  return NULL;
}

int32_t xImportEntry(int32_t inSelector, ImporterStandardParms* inStdParms, void* inParam1,
                     void* inParam2) {
  (void)inParam1;
  (void)inParam2;
  switch (inSelector) {
    case kImporterSelectorInit:
      if (inStdParms) sSuites = inStdParms->suites;
      return kImporterErrorNone;
    case kImporterSelectorShutdown:
      return kImporterErrorNone;
    case kImporterSelectorQueryVersion8:
      return kImporterAnswerVersion8;
    case kImporterSelectorGetIndexedFileType:
      /* Given for index 0 too, so this plug-in offers the host no file type. */
      return kImporterErrorNoMoreFormats;
    default:
      return kImporterErrorUnsupported;
  }
}

/* Runs must not overlap, since each one resets the shared counters and text. Zero or negative
   thread counts start nothing and return 0. */
int32_t SuiteCaller_Run(const SuiteCallerIDs* inIDs, char* outFirst, uint32_t inFirstSize) {
  enum { kMaxThreads = 16 };
  pthread_t threads[kMaxThreads];
  int32_t started = 0;
  if (!inIDs || !sSuites || !sSuites->acquireSuite) return -1;
  sDifferences = 0;
  sUnacquired = 0;
  sFirst[0] = '\0';
  /* Slots are filled by started, not by i: if the second of 4 creations fails, slots 0 to 2 are in
     use and the join loop meets no gap. */
  for (int32_t i = 0; i < inIDs->threads && i < kMaxThreads; ++i)
    if (pthread_create(&threads[started], NULL, Caller, (void*)inIDs) == 0) ++started;
  for (int32_t i = 0; i < started; ++i) pthread_join(threads[i], NULL);
  if (outFirst && inFirstSize > 0) snprintf(outFirst, inFirstSize, "%s", sFirst);
  /* A suite that could not be acquired outweighs the differences, even when other rounds counted
     some. */
  return sUnacquired ? -1 : sDifferences;
}
