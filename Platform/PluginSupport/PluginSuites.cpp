#include "PluginSupport/PluginSuites.h"

#include "Pelluna/PellunaSupport.h"

namespace ML {
namespace {

// Version of the suites record this library fills in.
constexpr int32_t kPluginSuitesVersion = 1;

// Names come from plug-ins: FindSuite reads them with its bound.
const void* AcquireSuite(const char* inName, int32_t inVersion) {
  return inName ? PellunaSupport::FindSuite(inName, inVersion) : nullptr;
}

piUtilityFuncs sUtilityFuncs = {};
piSuites sSuites = {kPluginSuitesVersion, AcquireSuite, {nullptr, nullptr}, &sUtilityFuncs};

}  // namespace

piSuites* GetPluginSuitePtr() { return &sSuites; }

}  // namespace ML
