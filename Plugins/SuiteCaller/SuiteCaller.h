#ifndef OSTRAVIN_PLUGINS_SUITE_CALLER_H
#define OSTRAVIN_PLUGINS_SUITE_CALLER_H
/*
 * Control export of the suite-calling plug-in: after the host initialised it (selector 0),
 * SuiteCaller_Run starts threads of the plug-in's own that acquire every host suite through
 * the suites record the host gave and call each function with good arguments, null
 * arguments and ids that name nothing or the wrong object.
 */

#include "SDK/ImporterABI.h"

IMP_EXTERN_C_BEGIN

typedef struct SuiteCallerIDs {
  int32_t importerID; /* an importer without instances */
  int32_t registryID; /* a dependency registry */
  int32_t unknownID;  /* names nothing */
  int32_t threads;
  int32_t rounds;
} SuiteCallerIDs;

/* The number of answers that differed from the host suites' documented ones, or -1 when
   the plug-in was not initialised or a suite could not be acquired. The first difference
   is described in outFirst. */
typedef int32_t (*SuiteCallerRunFunc)(const SuiteCallerIDs* inIDs, char* outFirst,
                                      uint32_t inFirstSize);

IMP_EXTERN_C_END

#endif /* OSTRAVIN_PLUGINS_SUITE_CALLER_H */
