/*
 * A plug-in that does the least a working importer does: it accepts initialisation,
 * reports SDK version 8 and has no formats. The broken plug-ins built from it are broken
 * only in what surrounds the code (manifest, resource).
 */

#include "SDK/ImporterSDK.h"

int32_t xImportEntry(int32_t inSelector, ImporterStandardParms* inStdParms, void* inParam1,
                     void* inParam2) {
  (void)inStdParms;
  (void)inParam1;
  (void)inParam2;
  switch (inSelector) {
    case kImporterSelectorInit:
    case kImporterSelectorShutdown:
      return kImporterErrorNone;
    case kImporterSelectorQueryVersion8:
      return kImporterAnswerVersion8;
    case kImporterSelectorGetIndexedFileType:
      return kImporterErrorNoMoreFormats;
    default:
      return kImporterErrorUnsupported;
  }
}
