/*
 * A map of key and value texts that plug-ins fill while the host tracks one of their calls. The
 * host side replaces or copies the map as a whole and switches tracking, while the plug-in side
 * works key by key. Every operation takes the same lock, so a copy is never half changed.
 */
#include "BE/PluginDependencyRegistry.h"

namespace BE::Utils {

void PluginDependencyRegistry::SetDependency(const Pilvart::UTF16String& inKey,
                                             const Pilvart::UTF16String& inValue) {
  ZNK::CriticalSectionLock lock(mLock);
  if (mTracking) mDependencies[inKey] = inValue;
}

Pilvart::UTF16String PluginDependencyRegistry::GetDependency(const Pilvart::UTF16String& inKey) {
  ZNK::CriticalSectionLock lock(mLock);
  auto found = mDependencies.find(inKey);
  return found == mDependencies.end() ? Pilvart::UTF16String() : found->second;
}

void PluginDependencyRegistry::DeleteDependency(const Pilvart::UTF16String& inKey) {
  ZNK::CriticalSectionLock lock(mLock);
  if (mTracking) mDependencies.erase(inKey);
}

void PluginDependencyRegistry::SetDependencies(const PluginDependencyMap& inDependencies) {
  ZNK::CriticalSectionLock lock(mLock);
  // Takes effect whatever the tracking flag says, and keys absent from inDependencies are gone
  // afterwards.
  mDependencies = inDependencies;
}

void PluginDependencyRegistry::GetDependencies(PluginDependencyMap& outDependencies) const {
  ZNK::CriticalSectionLock lock(mLock);
  outDependencies = mDependencies;
}

void PluginDependencyRegistry::SetTrackingFlag(bool inTracking) {
  ZNK::CriticalSectionLock lock(mLock);
  mTracking = inTracking;
}

bool PluginDependencyRegistry::GetTrackingFlag() const {
  ZNK::CriticalSectionLock lock(mLock);
  return mTracking;
}

}  // namespace BE::Utils
