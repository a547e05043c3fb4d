#ifndef OSTRAVIN_SDK_IMPORTER_ENTRY_H
#define OSTRAVIN_SDK_IMPORTER_ENTRY_H
/*
 * The importer plug-in entry: its signature, the selector numbers, the error numbers a
 * plug-in answers with, and the standard parameters record passed with every call.
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

/* Selectors: the first argument of every entry call. */
enum {
  kImporterSelectorInit = 0,
  kImporterSelectorShutdown = 1,
  kImporterSelectorGetFrame = 5,
  kImporterSelectorQuietFile = 8,
  kImporterSelectorCloseFile = 9,
  kImporterSelectorGetStreamAnalysisInfo = 12,
  kImporterSelectorGetAnalysisData = 13,
  kImporterSelectorGetIndexedFileType = 14,
  kImporterSelectorGetMetaData = 23,
  kImporterSelectorSetMetaData = 24,
  kImporterSelectorImportAudio = 25,
  kImporterSelectorGetIndexedPixelFormat = 27,
  kImporterSelectorQueryVersion7 = 28,
  kImporterSelectorImportAudioSequential = 29,
  kImporterSelectorImportAudioNext = 30,
  kImporterSelectorGetRollCrawlInfo = 32,
  kImporterSelectorGetRollCrawlPage = 33,
  kImporterSelectorQueryVersion8 = 36,
  kImporterSelectorGetFileInfo = 37,
  kImporterSelectorResolvePath = 38,
  kImporterSelectorOpenFile = 39,
  kImporterSelectorPathCall = 40,
  kImporterSelectorDeleteFile = 41,
  kImporterSelectorCalcSize = 42,
  kImporterSelectorCheckTrim = 43,
  kImporterSelectorTrimFile = 44,
  kImporterSelectorGetIndexedPreferredFrameSize = 45,
  kImporterSelectorCreateAsyncImporter = 46,
  kImporterSelectorGetSourceVideo = 47,
  kImporterSelectorDeferredProcessing = 48,
  kImporterSelectorGetPeaks = 49,
  kImporterSelectorReattachAccelerator = 50,
  kImporterSelectorCopyFile = 51,
  kImporterSelectorMetaDataQuery52 = 52,
  kImporterSelectorGetSubTypeNames = 54,
  kImporterSelectorGetTimeInfo = 55
};

/*
 * Numbers a plug-in answers with (one enum, so that they mix in C++ expressions). 0 is no
 * error; the host translates every other number into a result code, and numbers it has no
 * name for are passed through by that translation.
 */
enum {
  kImporterErrorNone = 0,
  kImporterErrorFrameTooLarge = 1,
  kImporterErrorUnsupportedFileType = 2,
  kImporterErrorUnsupported = 3,
  kImporterErrorOutOfMemory = 4,
  kImporterErrorBadImageSize = 6,
  kImporterErrorNoInfo = 12,
  kImporterErrorDeclined = 17,
  kImporterErrorMoreStreams = 18,
  kImporterErrorNoMoreStreams = 19,
  kImporterErrorStopSearch = 27,
  kImporterErrorFrameCacheMiss = 28,
  kImporterErrorCancelled = 300,
  kImporterErrorNoMoreFormats = 301,    /* selector 14: the index is past the last format */
  kImporterInitAcceptedAlternate = 400, /* selector 0: accepted like 0 */
  kImporterAnswerVersion7 = 100,        /* selector 28: SDK version 7 */
  kImporterAnswerVersion8 = 101,        /* selector 36: SDK versions 8 and 7 */

  /* Numbers the host gives in place of the plug-in's own answer. */
  kImporterHostErrorCaughtBelowCall = 2, /* an exception below the instance's selector call */
  kImporterHostErrorLoadFailed = 4,      /* the plug-in library could not be loaded */
  kImporterHostErrorPluginException = 5  /* an exception inside the plug-in was caught */
};

/* Version of the standard parameters record this host fills in. */
enum { kImporterStandardParmsVersion = 9 };

/* Class data kept by the host for a plug-in, keyed by the plug-in's class id. */
typedef int32_t (*ImpSetClassDataFunc)(uint32_t inClassID, void* inData);
typedef void* (*ImpGetClassDataFunc)(uint32_t inClassID);

/* Text of the host's open-dialog file filter for a type code; answers 0 or -1. */
typedef int32_t (*ImpGetFilterTextFunc)(uint32_t inTypeCode, char* outBuffer,
                                        uint32_t inBufferLength);

#pragma pack(push, 1)

typedef struct ImpClassDataFuncs {
  ImpSetClassDataFunc setClassData;
  ImpGetClassDataFunc getClassData;
} ImpClassDataFuncs;
IMP_ASSERT_OFFSET(ImpClassDataFuncs, setClassData, 0, 0);
IMP_ASSERT_OFFSET(ImpClassDataFuncs, getClassData, 4, 8);
IMP_ASSERT_SIZE(ImpClassDataFuncs, 8, 16);

/* The host callback table: class data first, the other two slots are null. */
typedef struct ImpCallbackFuncs {
  ImpClassDataFuncs* classFuncs;
  void* reserved1;
  void* reserved2;
} ImpCallbackFuncs;
IMP_ASSERT_OFFSET(ImpCallbackFuncs, classFuncs, 0, 0);
IMP_ASSERT_OFFSET(ImpCallbackFuncs, reserved1, 4, 8);
IMP_ASSERT_OFFSET(ImpCallbackFuncs, reserved2, 8, 16);
IMP_ASSERT_SIZE(ImpCallbackFuncs, 12, 24);

/* Utility functions of the plug-in suites record; only the filter-text slot is offered. */
typedef struct piUtilityFuncs {
  void* reserved[8];
  ImpGetFilterTextFunc getFilterText;
} piUtilityFuncs;
IMP_ASSERT_OFFSET(piUtilityFuncs, getFilterText, 32, 64);
IMP_ASSERT_SIZE(piUtilityFuncs, 36, 72);

/* The function table of a host suite by its name and version (ImporterHostSuites.h), or
   null when the host offers none such. Callable from any thread. */
typedef const void* (*ImpAcquireSuiteFunc)(const char* inName, int32_t inVersion);

/* The plug-in suites record of the plug-in support library. */
typedef struct piSuites {
  int32_t interfaceVersion;
  ImpAcquireSuiteFunc acquireSuite;
  void* reserved[2];
  piUtilityFuncs* utilityFuncs;
} piSuites;
IMP_ASSERT_OFFSET(piSuites, interfaceVersion, 0, 0);
IMP_ASSERT_OFFSET(piSuites, acquireSuite, 4, 4);
IMP_ASSERT_OFFSET(piSuites, reserved, 8, 12);
IMP_ASSERT_OFFSET(piSuites, utilityFuncs, 16, 28);
IMP_ASSERT_SIZE(piSuites, 20, 36);

/* Second argument of every entry call: one per process, constant once filled. */
typedef struct ImporterStandardParms {
  int32_t interfaceVersion;
  ImpCallbackFuncs* funcs;
  piSuites* suites;
} ImporterStandardParms;
IMP_ASSERT_OFFSET(ImporterStandardParms, interfaceVersion, 0, 0);
IMP_ASSERT_OFFSET(ImporterStandardParms, funcs, 4, 4);
IMP_ASSERT_OFFSET(ImporterStandardParms, suites, 8, 12);
IMP_ASSERT_SIZE(ImporterStandardParms, 12, 20);

#pragma pack(pop)

/* The entry every importer plug-in exports as "xImportEntry". */
typedef int32_t (*ImporterEntryFunc)(int32_t inSelector, ImporterStandardParms* inStdParms,
                                     void* inParam1, void* inParam2);

IMP_EXPORT int32_t xImportEntry(int32_t inSelector, ImporterStandardParms* inStdParms,
                                void* inParam1, void* inParam2);

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_ENTRY_H */
