#include "Importer/ImporterInstanceMRU.h"

#include <list>

#include "MF/IOpenFileOwner.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/WeakReference.h"

namespace ML {
namespace {

// Entries beyond this many are evicted, oldest first, before a new one goes in front.
constexpr size_t kKeptEntries = 4;

struct MRUSet {
  ZNK::CriticalSection mLock;
  std::list<ZNK::ReferenceBrokerHandle> mEntries;  // newest first
};

MRUSet& TheSet() {
  // Never destroyed: instances released during exit still add and evict.
  static MRUSet* sSet = new MRUSet;
  return *sSet;
}

// The entry's instance, or an empty reference when it is gone.
ImporterInstanceRef Resolve(const ZNK::ReferenceBrokerHandle& inHandle) {
  ImporterInstanceRef instance;
  ZNK::LockedWeakReference(inHandle).GetRef(instance);
  return instance;
}

}  // namespace

void AddOpenedImporterToMRUCache(IImporterInstance& inInstance) {
  if (!inInstance.GetCanBeQuieted()) return;
  auto weakCapable = ZNK::InterfaceRef<ZNK::IWeakReferenceCapable>::Query(&inInstance);
  if (!weakCapable) return;
  ZNK::ReferenceBrokerHandle weak = weakCapable->GetWeakReference();
  weakCapable.Reset();

  MRUSet& set = TheSet();
  // Released after the lock: the last reference to an instance may destroy it, and no
  // instance dies under the set's lock.
  std::vector<ImporterInstanceRef> evicted;
  std::vector<ImporterInstanceRef> alive;
  {
    ZNK::CriticalSectionLock lock(set.mLock, "ImporterInstance::AddOpenedImporterToMRUCacheA");
    for (auto it = set.mEntries.begin(); it != set.mEntries.end();) {
      if (ImporterInstanceRef instance = Resolve(*it)) {
        alive.push_back(std::move(instance));
        ++it;
      } else {
        it = set.mEntries.erase(it);
      }
    }
    while (set.mEntries.size() > kKeptEntries) {
      evicted.push_back(Resolve(set.mEntries.back()));
      set.mEntries.pop_back();
    }
    set.mEntries.push_front(std::move(weak));
  }

  for (const ImporterInstanceRef& instance : evicted) {
    if (!instance) continue;
    auto owner = ZNK::InterfaceRef<MF::IOpenFileOwner>::Query(instance.Get());
    if (!owner || owner->CloseIfIdle(0) >= 0) continue;
    // Still open: the first candidate next time.
    auto again = ZNK::InterfaceRef<ZNK::IWeakReferenceCapable>::Query(instance.Get());
    if (!again) continue;
    ZNK::ReferenceBrokerHandle handle = again->GetWeakReference();
    ZNK::CriticalSectionLock lock(set.mLock, "ImporterInstance::AddOpenedImporterToMRUCacheB");
    set.mEntries.push_back(std::move(handle));
  }
}

namespace ImporterInstanceMRU {

size_t GetEntryCountForTesting() {
  MRUSet& set = TheSet();
  ZNK::CriticalSectionLock lock(set.mLock);
  return set.mEntries.size();
}

std::vector<ImporterInstanceRef> GetInstancesForTesting() {
  MRUSet& set = TheSet();
  std::vector<ZNK::ReferenceBrokerHandle> handles;
  {
    ZNK::CriticalSectionLock lock(set.mLock);
    handles.assign(set.mEntries.begin(), set.mEntries.end());
  }
  std::vector<ImporterInstanceRef> instances;
  for (const auto& handle : handles)
    if (ImporterInstanceRef instance = Resolve(handle)) instances.push_back(std::move(instance));
  return instances;
}

}  // namespace ImporterInstanceMRU
}  // namespace ML
