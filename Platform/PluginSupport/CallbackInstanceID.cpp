/*
 * Hands out numbers for objects and finds the objects again through one process-wide map guarded
 * by a mutex. An entry holds either a weak handle, resolved at each lookup, or a strong reference,
 * kept until the id is removed.
 */
#include "PluginSupport/CallbackInstanceID.h"

#include <map>
#include <mutex>
#include <optional>

#include "ZNK/WeakReference.h"

namespace ML {
namespace {

struct Entry {
  std::optional<ZNK::ReferenceBrokerHandle> weak;
  ZNK::InterfaceRef<ZNKUnknown> strong;
};

struct IDMap {
  std::mutex mutex;
  std::map<int32_t, Entry> entries;
  int32_t last = 0;
};

IDMap& Map() {
  // Allocated once and never deleted, so ids still work while static objects are destroyed at
  // exit.
  static IDMap* sMap = new IDMap;
  return *sMap;
}

}  // namespace

int32_t CreateUniqueCallbackInstanceID(const ZNK::InterfaceRef<ZNKUnknown>& inObject) {
  Entry entry;
  if (auto weak = ZNK::InterfaceRef<ZNK::IWeakReferenceCapable>(inObject))
    entry.weak = weak->GetWeakReference();
  else
    entry.strong = inObject;

  IDMap& map = Map();
  std::lock_guard lock(map.mutex);
  // Ids wrap around after 2^31 - 1; skip 0, negatives and ids still in use.
  do {
    // After 2147483647 comes 1; if 1 and 2 are still in use, the result is 3. Search and insertion
    // share one lock, so two callers cannot get the same id.
    map.last = map.last == INT32_MAX ? 1 : map.last + 1;
  } while (map.entries.count(map.last));
  map.entries.emplace(map.last, std::move(entry));
  return map.last;
}

ZNK::InterfaceRef<ZNKUnknown> GetRefFromCallbackInstanceID(int32_t inID) {
  IDMap& map = Map();
  std::optional<ZNK::ReferenceBrokerHandle> weak;
  {
    std::lock_guard lock(map.mutex);
    auto found = map.entries.find(inID);
    if (found == map.entries.end()) return {};
    if (!found->second.weak) return found->second.strong;
    // The handle is copied out so that it can be resolved after the lock is given up, even if the
    // id is removed meanwhile.
    weak = found->second.weak;
  }
  ZNK::InterfaceRef<ZNKUnknown> object;
  ZNK::LockedWeakReference(*weak).GetRef(object);
  return object;
}

void RemoveIDFromInstanceIDMap(int32_t inID) {
  Entry removed;
  IDMap& map = Map();
  {
    std::lock_guard lock(map.mutex);
    auto found = map.entries.find(inID);
    if (found == map.entries.end()) return;
    removed = std::move(found->second);
    map.entries.erase(found);
  }
  // The held reference goes after the lock: its release may run a destructor.
}

}  // namespace ML
