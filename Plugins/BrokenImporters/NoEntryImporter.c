/* A library that looks like a plug-in but exports no "xImportEntry". */

#include "SDK/ImporterABI.h"

/* Present but not exported, as a misbuilt plug-in would have it. */
int32_t NoEntryImporterHidden(int32_t inSelector);
int32_t NoEntryImporterHidden(int32_t inSelector) { return inSelector; }
