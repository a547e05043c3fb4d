#ifndef OSTRAVIN_SDK_IMPORTER_SDK_H
#define OSTRAVIN_SDK_IMPORTER_SDK_H
/* Everything an importer plug-in needs: include this one header. */

#include "ImporterABI.h"
#include "ImporterAsync.h"
#include "ImporterAnalysis.h"
#include "ImporterAudio.h"
#include "ImporterDeferredProcessing.h"
#include "ImporterEntry.h"
#include "ImporterFileInfo.h"
#include "ImporterHostSuites.h"
#include "ImporterInfo.h"
#include "ImporterRecords.h"
#include "ImporterTrim.h"
#include "MemoryShell.h"

#endif /* OSTRAVIN_SDK_IMPORTER_SDK_H */
