#pragma once
// The plug-in suites record handed to every plug-in in its standard parameters.

#include "SDK/ImporterEntry.h"

namespace ML {

// One record for the process, never moved; its utility function table is writable, so the
// host can offer its filter-text callback there.
piSuites* GetPluginSuitePtr();

}  // namespace ML
