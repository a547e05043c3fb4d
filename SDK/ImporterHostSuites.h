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
  kImpSuiteErrorCaught = -1, /* the host caught an exception */
  kImpSuiteErrorBufferTooSmall = (int32_t)0x80040000,
  kImpSuiteErrorUnknownFileType = (int32_t)0x80040001
};

#define kImpRPixCacheSuiteName "Draymor RPix Cache Suite"
#define kImpRPixCacheSuiteVersion1 1
#define kImpRPixCacheSuiteVersion2 2

/* A frame handle as plug-ins hold it: a memory-shell block (for frames, a frame block of
   ImporterVideo.h), or a handle the host lent during a call. A handle the host hands back
   is a new memory-shell block the plug-in owns and frees with DyDisposePtr. */
typedef void* ImpRPixHand;

/* One form of a cached frame a plug-in asks for: the frame is found only when cached in
   exactly this size and format. */
typedef struct ImpRPixFrameFormat {
  int32_t width;
  int32_t height;
  int32_t pixelFormat; /* SDK pixel format, or 0 */
} ImpRPixFrameFormat;
IMP_ASSERT_OFFSET(ImpRPixFrameFormat, width, 0, 0);
IMP_ASSERT_OFFSET(ImpRPixFrameFormat, height, 4, 4);
IMP_ASSERT_OFFSET(ImpRPixFrameFormat, pixelFormat, 8, 8);
IMP_ASSERT_SIZE(ImpRPixFrameFormat, 12, 12);

/* Frames a plug-in pushes into the host's caches and fetches again. Frames go to the
   frame cache of the stream group's video stream, where the host's own frame requests
   find them; raw frames (blocks of the plug-in's own layout) to the importer's raw-frame
   cache under a key the plug-in chooses. A null argument, a count below 1, an id that
   names no importer or a handle the host cannot read is a bad argument; a frame that is
   not cached, a group without video, or any failure inside the host answers
   kImpSuiteErrorFailed. A key cached already keeps its first frame. */
typedef struct ImpRPixCacheSuite1 {
  int32_t (*AddFrameToCache)(int32_t inCallbackID, uint32_t inStreamGroup, ImpRPixHand inFrame,
                             int32_t inFrameNumber);
  int32_t (*GetFrameFromCache)(int32_t inCallbackID, uint32_t inStreamGroup, int32_t inFrameNumber,
                               int32_t inFormatCount, const ImpRPixFrameFormat* inFormats,
                               ImpRPixHand* outFrame);
  int32_t (*AddRawFrameToCache)(int32_t inCallbackID, ImpRPixHand inFrame, int32_t inKey);
  int32_t (*GetRawFrameFromCache)(int32_t inCallbackID, int32_t inKey, ImpRPixHand* outFrame);
} ImpRPixCacheSuite1;
IMP_ASSERT_OFFSET(ImpRPixCacheSuite1, AddFrameToCache, 0, 0);
IMP_ASSERT_OFFSET(ImpRPixCacheSuite1, GetFrameFromCache, 4, 8);
IMP_ASSERT_OFFSET(ImpRPixCacheSuite1, AddRawFrameToCache, 8, 16);
IMP_ASSERT_OFFSET(ImpRPixCacheSuite1, GetRawFrameFromCache, 12, 24);
IMP_ASSERT_SIZE(ImpRPixCacheSuite1, 16, 32);

/* As version 1, but frames are cached per the importer's private data: inLength bytes at
   inPrivateData (null only with a length of 0; a negative length is a bad argument). */
typedef struct ImpRPixCacheSuite2 {
  int32_t (*AddFrameToCache)(int32_t inCallbackID, uint32_t inStreamGroup, ImpRPixHand inFrame,
                             int32_t inFrameNumber, const void* inPrivateData, int32_t inLength);
  int32_t (*GetFrameFromCache)(int32_t inCallbackID, uint32_t inStreamGroup, int32_t inFrameNumber,
                               int32_t inFormatCount, const ImpRPixFrameFormat* inFormats,
                               ImpRPixHand* outFrame, const void* inPrivateData, int32_t inLength);
  int32_t (*AddRawFrameToCache)(int32_t inCallbackID, ImpRPixHand inFrame, int32_t inKey);
  int32_t (*GetRawFrameFromCache)(int32_t inCallbackID, int32_t inKey, ImpRPixHand* outFrame);
} ImpRPixCacheSuite2;
IMP_ASSERT_OFFSET(ImpRPixCacheSuite2, AddFrameToCache, 0, 0);
IMP_ASSERT_OFFSET(ImpRPixCacheSuite2, GetFrameFromCache, 4, 8);
IMP_ASSERT_OFFSET(ImpRPixCacheSuite2, AddRawFrameToCache, 8, 16);
IMP_ASSERT_OFFSET(ImpRPixCacheSuite2, GetRawFrameFromCache, 12, 24);
IMP_ASSERT_SIZE(ImpRPixCacheSuite2, 16, 32);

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

#define kImpFileRegistrationSuiteName "Draymor File Registration Suite"
#define kImpFileRegistrationSuiteVersion 1

/* Dependencies of a clip: texts a plug-in records under keys during a call that the host
   tracks, such as files its settings name; the id is the one that call gave. Texts are
   UTF-8 and zero-terminated. An id that names nothing suitable answers kImpSuiteErrorFailed,
   a null argument kImpSuiteErrorBadArgument. */
typedef struct ImpFileRegistrationSuite {
  int32_t (*SetDependency)(int32_t inID, const char* inKey, const char* inValue);
  /* Copies the value with its terminator when it fits inSize bytes; an empty value or one
     that does not fit answers kImpSuiteErrorFailed and leaves the buffer alone. */
  int32_t (*GetDependency)(int32_t inID, const char* inKey, char* outBuffer, uint32_t inSize);
  int32_t (*DeleteDependency)(int32_t inID, const char* inKey);
} ImpFileRegistrationSuite;
IMP_ASSERT_OFFSET(ImpFileRegistrationSuite, SetDependency, 0, 0);
IMP_ASSERT_OFFSET(ImpFileRegistrationSuite, GetDependency, 4, 8);
IMP_ASSERT_OFFSET(ImpFileRegistrationSuite, DeleteDependency, 8, 16);
IMP_ASSERT_SIZE(ImpFileRegistrationSuite, 12, 24);

#define kImpFileSuiteName "Draymor File Suite"
#define kImpFileSuiteVersion 1

/* File kinds of the file suite. */
enum {
  kImpFileKindStill = 0,
  kImpFileKindAudio = 1,
  kImpFileKindMovie = 2,
  kImpFileKindAllSupported = 3
};

/* The host's open-dialog filter of a file kind: entries "description\0patterns\0", closed
   by one more zero byte, in UTF-8. */
typedef struct ImpFileSuite {
  /* The bytes the filter needs with its terminator; an unknown kind gives 0 and
     kImpSuiteErrorUnknownFileType. */
  int32_t (*GetImportableFileFilterLength)(int32_t inKind, int32_t* outLength);
  /* kImpSuiteErrorBufferTooSmall when the filter and its terminator do not fit; an unknown
     kind is a bad argument. */
  int32_t (*GetImportableFileFilter)(int32_t inKind, uint32_t inSize, char* outBuffer);
} ImpFileSuite;
IMP_ASSERT_OFFSET(ImpFileSuite, GetImportableFileFilterLength, 0, 0);
IMP_ASSERT_OFFSET(ImpFileSuite, GetImportableFileFilter, 4, 8);
IMP_ASSERT_SIZE(ImpFileSuite, 8, 16);

#define kImpImporterFileManagerSuiteName "Importer File Manager Suite"
#define kImpImporterFileManagerSuiteVersion 1

typedef struct ImpImporterFileManagerSuite {
  /* How many files stream group inGroup keeps open, 0 to 1000. An id that names no
     importer, or a group or count it refuses, is a bad argument or kImpSuiteErrorFailed. */
  int32_t (*SetStreamFileCount)(int32_t inCallbackID, int32_t inGroup, int32_t inCount);
} ImpImporterFileManagerSuite;
IMP_ASSERT_OFFSET(ImpImporterFileManagerSuite, SetStreamFileCount, 0, 0);
IMP_ASSERT_SIZE(ImpImporterFileManagerSuite, 4, 8);

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_HOST_SUITES_H */
