// Separate-process mode cannot be turned off again, and the importer factory, the pool and
// the most-recently-used set are the process's own: every case needs a fresh process.

#include "Support/OneCasePerProcess.h"

OSTRAVIN_ONE_CASE_PER_PROCESS(
    "separate-process mode, the importer factory and the instance set are process-wide")
