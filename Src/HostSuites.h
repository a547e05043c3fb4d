#pragma once
// The suites the host offers plug-ins (SDK/ImporterHostSuites.h).

#include "SDK/ImporterHostSuites.h"

namespace ML::HostSuites {

const ImpDeferredProcessingSuite& DeferredProcessingSuite();

// Registers every suite with the suite support library; 0, or the first failure. A suite
// registered again replaces its table, so a restart may call it again.
int32_t RegisterSuites();

}  // namespace ML::HostSuites
