// Start-up counts, separate-process mode and the singletons that outlive shut-down belong
// to the process: every case needs a fresh one.

#include "Support/OneCasePerProcess.h"

OSTRAVIN_ONE_CASE_PER_PROCESS(
    "start-up counts, separate-process mode and singletons are process-wide")
