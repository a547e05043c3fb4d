#ifndef OSTRAVIN_TEST_IMPORTER_CONTROL_H
#define OSTRAVIN_TEST_IMPORTER_CONTROL_H
/*
 * Control exports of the scriptable test importer, found with dlsym by tests in the
 * process that loaded it. A test in another process scripts it through the environment
 * (OSTRAVIN_<NAME>_SCRIPT, _LOG, _LOADS; NAME is the library's file name upper-cased).
 */

#include "SDK/ImporterABI.h"

IMP_EXTERN_C_BEGIN

/* Applies script lines; 0, or the 1-based number of the first bad line (not applied). */
IMP_EXPORT int32_t TestImporter_Script(const char* inText);

/*
 * Answers a query ("log", "selectors", "calls", "loads", "errors", "name") as text: the
 * length of the whole answer, or -1 for an unknown key. Up to inBufferSize - 1 bytes and a
 * NUL are written when a buffer is given.
 */
IMP_EXPORT int32_t TestImporter_Query(const char* inKey, char* outBuffer, uint32_t inBufferSize);

/* Forgets the script and the in-process log (the load count stays). */
IMP_EXPORT void TestImporter_Reset(void);

/* Applies lines of the video selectors' own script (TestImporterVideo.cpp); 0 or the
 * 1-based number of the first bad line. */
IMP_EXPORT int32_t TestImporter_Video(const char* inText);

typedef int32_t (*TestImporterScriptFunc)(const char*);
typedef int32_t (*TestImporterQueryFunc)(const char*, char*, uint32_t);
typedef void (*TestImporterResetFunc)(void);

IMP_EXTERN_C_END

#endif /* OSTRAVIN_TEST_IMPORTER_CONTROL_H */
