#include "DYM/ApplicationInfo.h"

#include <mutex>

namespace DYM {

namespace {

struct Holder {
  std::mutex mLock;
  ApplicationInfo mInfo;
};

Holder& GetHolder() {
  // Never destroyed: worker threads may still ask while the process exits.
  static Holder* sHolder = new Holder;
  return *sHolder;
}

}  // namespace

ApplicationInfo GetApplicationInfo() {
  Holder& holder = GetHolder();
  std::lock_guard lock(holder.mLock);
  return holder.mInfo;
}

void SetApplicationInfo(const ApplicationInfo& inInfo) {
  Holder& holder = GetHolder();
  std::lock_guard lock(holder.mLock);
  holder.mInfo = inInfo;
}

std::string GetApplicationName() { return GetApplicationInfo().mName; }
std::string GetApplicationVersion() { return GetApplicationInfo().mVersion; }
int32_t GetApplicationType() { return GetApplicationInfo().mType; }
bool IsHeadless() { return GetApplicationInfo().mHeadless; }

bool IsFeatureEnabled(Feature inFeature) {
  switch (inFeature) {
    case Feature::MultipleSequences:
      return GetApplicationInfo().mMultipleSequences;
  }
  return false;
}

}  // namespace DYM
