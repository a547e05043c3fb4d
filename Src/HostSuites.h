#pragma once
// The suites the host offers plug-ins (SDK/ImporterHostSuites.h). Every function may be
// called from any thread, keeps no state and catches every exception.

#include "SDK/ImporterHostSuites.h"

namespace ML::HostSuites {

const ImpRPixCacheSuite1& RPixCacheSuite1();
const ImpRPixCacheSuite2& RPixCacheSuite2();
const ImpDeferredProcessingSuite& DeferredProcessingSuite();
const ImpFileRegistrationSuite& FileRegistrationSuite();
const ImpFileSuite& FileSuite();
const ImpImporterFileManagerSuite& ImporterFileManagerSuite();

// Registers every suite with the suite support library; 0, or the first failure. A suite
// registered again replaces its table, so a restart may call it again.
int32_t RegisterSuites();

}  // namespace ML::HostSuites
