#include "PluginSupport/PluginSuites.h"

namespace ML {
namespace {

// Version of the suites record this library fills in.
constexpr int32_t kPluginSuitesVersion = 1;

piUtilityFuncs sUtilityFuncs = {};
piSuites sSuites = {kPluginSuitesVersion, {nullptr, nullptr, nullptr}, &sUtilityFuncs};

}  // namespace

piSuites* GetPluginSuitePtr() { return &sSuites; }

}  // namespace ML
