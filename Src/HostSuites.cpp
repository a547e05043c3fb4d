#include "HostSuites.h"

#include "Importer/IDeferredProcessing.h"
#include "Importer/Importer.h"
#include "Pelluna/PellunaSupport.h"
#include "PluginSupport/CallbackInstanceID.h"

namespace ML::HostSuites {
namespace {

// The object the id names, asked for one interface; the resolved reference is released
// before the caller uses it.
template <class Interface>
ZNK::InterfaceRef<Interface> Resolve(int32_t inCallbackID) {
  ZNK::InterfaceRef<ZNKUnknown> object = GetRefFromCallbackInstanceID(inCallbackID);
  ZNK::InterfaceRef<Interface> answer(object);
  return answer;
}

int32_t QueueDeferredProcessing(int32_t inCallbackID, int32_t inIndex, int32_t inValue) {
  if (inCallbackID == 0) return kImpSuiteErrorBadArgument;
  try {
    if (auto target = Resolve<IDeferredProcessing>(inCallbackID))
      target->QueueDeferredProcessing(inIndex, inValue);
    return kImpSuiteErrorNone;
  } catch (...) {
    return kImpSuiteErrorCaught;
  }
}

int32_t SetIsPending(int32_t inCallbackID, uint8_t inPending) {
  if (inCallbackID == 0) return kImpSuiteErrorBadArgument;
  try {
    if (auto importer = Resolve<Importer>(inCallbackID)) importer->SetIsPending(inPending != 0);
    return kImpSuiteErrorNone;
  } catch (...) {
    return kImpSuiteErrorCaught;
  }
}

const ImpDeferredProcessingSuite kDeferredProcessingSuite = {QueueDeferredProcessing, SetIsPending};

}  // namespace

const ImpDeferredProcessingSuite& DeferredProcessingSuite() { return kDeferredProcessingSuite; }

int32_t RegisterSuites() {
  return PellunaSupport::RegisterSuite(kImpDeferredProcessingSuiteName,
                                       kImpDeferredProcessingSuiteVersion,
                                       &kDeferredProcessingSuite);
}

}  // namespace ML::HostSuites
