#pragma once
// An unquiet period on an importer instance for the life of a scope: begins at
// construction and, only when that begin succeeded, ends at destruction. Construct it
// before taking any importer lock.

#include <cstdint>

#include "Importer/IImporterInstance.h"

namespace ML {

class UnquietPeriodGuard {
 public:
  // An empty instance begins nothing and answers -1.
  explicit UnquietPeriodGuard(ZNK::InterfaceRef<IImporterInstance> inInstance,
                              int32_t inArgument = 0)
      : mInstance(std::move(inInstance)) {
    if (mInstance) mBeginResult = mInstance->UnquietPeriodBegin(inArgument);
  }
  explicit UnquietPeriodGuard(IImporterInstance* inInstance, int32_t inArgument = 0)
      : UnquietPeriodGuard(ZNK::InterfaceRef<IImporterInstance>(inInstance), inArgument) {}
  ~UnquietPeriodGuard() {
    if (mInstance && mBeginResult >= 0) mInstance->UnquietPeriodEnd();
  }
  UnquietPeriodGuard(const UnquietPeriodGuard&) = delete;
  UnquietPeriodGuard& operator=(const UnquietPeriodGuard&) = delete;

  ZNK::Result GetResult() const { return mBeginResult; }
  bool Succeeded() const { return mBeginResult >= 0; }

 private:
  ZNK::InterfaceRef<IImporterInstance> mInstance;
  int32_t mBeginResult = -1;
};

}  // namespace ML
