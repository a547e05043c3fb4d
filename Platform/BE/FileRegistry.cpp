/*
 * Maps paths to their owners and logs what is reported about files. Registering stores an owner's
 * identity plus a weak reference if it offers one, and ReleaseFile later turns those references
 * into live owners to call. All state sits behind one non-recursive mutex, so calls into owners
 * are made before taking it or after dropping it.
 */
#include "BE/FileRegistry.h"

#include <map>
#include <mutex>

#include "ZNK/WeakReference.h"

namespace BE {

namespace {

struct Owner {
  int32_t mValue;
  // Not a reference: the entry outlives its owner until UnregisterFileOwner or Clear removes it.
  const void* mIdentity;             // compared only
  ZNK::ReferenceBrokerHandle mWeak;  // empty when the owner has no weak references
};

struct State {
  std::mutex mLock;
  std::multimap<Pilvart::UTF16String, Owner> mOwners;
  std::vector<FileRegistry::Notification> mNotifications;
  std::vector<Pilvart::UTF16String> mEndedConformations;
};

State& Get() {
  static State* sState = new State;
  return *sState;
}

}  // namespace

void FileRegistry::RegisterFileOwner(int32_t inValue, const Pilvart::UTF16String& inPath,
                                     IFileOwner* inOwner) {
  if (!inOwner) return;
  ZNK::ReferenceBrokerHandle weak;
  void* capable = nullptr;
  // Asked before the lock is taken, as this runs the owner's code. A successful query adds a
  // reference, which Release below gives back once the weak handle is held.
  if (inOwner->QueryInterface(ZNK::IWeakReferenceCapable::kIID, &capable) >= 0 && capable) {
    auto* w = static_cast<ZNK::IWeakReferenceCapable*>(capable);
    weak = w->GetWeakReference();
    w->Release();
  }
  State& s = Get();
  std::lock_guard lock(s.mLock);
  auto range = s.mOwners.equal_range(inPath);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.mIdentity == inOwner) {
      // Only the value changes; the weak reference from the first registration stays.
      it->second.mValue = inValue;
      return;
    }
  s.mOwners.emplace(inPath, Owner{inValue, inOwner, std::move(weak)});
}

void FileRegistry::UnregisterFileOwner(const Pilvart::UTF16String& inPath, IFileOwner* inOwner) {
  // Declared before the lock so that it is destroyed after the unlock, and letting go of the
  // handle happens outside the mutex.
  ZNK::ReferenceBrokerHandle dropped;
  State& s = Get();
  std::lock_guard lock(s.mLock);
  auto range = s.mOwners.equal_range(inPath);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.mIdentity == inOwner) {
      dropped = std::move(it->second.mWeak);
      s.mOwners.erase(it);
      return;
    }
}

void FileRegistry::ConformationEnded(const Pilvart::UTF16String& inMediaPath) {
  State& s = Get();
  std::lock_guard lock(s.mLock);
  s.mEndedConformations.push_back(inMediaPath);
}

std::vector<Pilvart::UTF16String> FileRegistry::GetEndedConformations() {
  State& s = Get();
  std::lock_guard lock(s.mLock);
  return s.mEndedConformations;
}

void FileRegistry::NotifyFile(int32_t inValue, const Pilvart::UTF16String& inPath,
                              int32_t inSecondValue) {
  State& s = Get();
  std::lock_guard lock(s.mLock);
  s.mNotifications.push_back({inValue, inPath, inSecondValue});
}

size_t FileRegistry::ReleaseFile(const Pilvart::UTF16String& inPath) {
  // Handles are copied under the lock and used after it, so an owner may unregister itself from
  // within ReleaseFiles without a deadlock or a broken iteration.
  std::vector<ZNK::ReferenceBrokerHandle> weak;
  {
    State& s = Get();
    std::lock_guard lock(s.mLock);
    auto range = s.mOwners.equal_range(inPath);
    for (auto it = range.first; it != range.second; ++it)
      if (!it->second.mWeak.IsNull()) weak.push_back(it->second.mWeak);
  }
  size_t asked = 0;
  for (const auto& w : weak) {
    ZNK::LockedWeakReference locked(w);
    ZNK::InterfaceRef<IFileOwner> owner;
    locked.GetRef(owner);
    // The owner died since it registered; it is skipped and not counted.
    if (!owner) continue;
    owner->ReleaseFiles(inPath);
    ++asked;
  }
  return asked;
}

size_t FileRegistry::GetOwnerCount(const Pilvart::UTF16String& inPath) {
  State& s = Get();
  std::lock_guard lock(s.mLock);
  // Counts entries, not live owners. With three registered, one of them dead and one without weak
  // references, this gives 3 while ReleaseFile asks 1.
  return s.mOwners.count(inPath);
}

std::vector<FileRegistry::Notification> FileRegistry::GetNotifications() {
  State& s = Get();
  std::lock_guard lock(s.mLock);
  return s.mNotifications;
}

void FileRegistry::Clear() {
  // Swapped out and declared ahead of the lock, so the entries are destroyed after the unlock.
  std::multimap<Pilvart::UTF16String, Owner> owners;
  State& s = Get();
  std::lock_guard lock(s.mLock);
  owners.swap(s.mOwners);
  s.mNotifications.clear();
  s.mEndedConformations.clear();
}

FileRegistry& GetFileRegistry() {
  static FileRegistry sRegistry;
  return sRegistry;
}

}  // namespace BE
