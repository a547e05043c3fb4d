#include "Importer/ImporterRawFrameCache.h"

#include <utility>

namespace ML {

bool ImporterRawFrameCache::Add(int32_t inKey, VF::VideoFrameMemoryRef inFrame,
                                Pilvart::UTF16String inLabel) {
  std::lock_guard lock(mLock);
  const uint32_t id = ++mLastID;
  if (mEntries.count(inKey)) return false;
  mEntries[inKey] = Entry{id, std::move(inFrame), std::move(inLabel)};
  mIDs[id] = inKey;
  return true;
}

VF::VideoFrameMemoryRef ImporterRawFrameCache::Find(int32_t inKey) const {
  std::lock_guard lock(mLock);
  auto it = mEntries.find(inKey);
  return it == mEntries.end() ? nullptr : it->second.mFrame;
}

void ImporterRawFrameCache::Purge(uint32_t inID) {
  VF::VideoFrameMemoryRef dropped;
  std::lock_guard lock(mLock);
  auto id = mIDs.find(inID);
  if (id == mIDs.end()) return;
  auto entry = mEntries.find(id->second);
  if (entry != mEntries.end()) {
    dropped = std::move(entry->second.mFrame);
    mEntries.erase(entry);
  }
  mIDs.erase(id);
}

void ImporterRawFrameCache::Clear() {
  std::map<int32_t, Entry> dropped;
  std::lock_guard lock(mLock);
  dropped.swap(mEntries);
  mIDs.clear();
}

size_t ImporterRawFrameCache::GetEntryCount() const {
  std::lock_guard lock(mLock);
  return mEntries.size();
}

Pilvart::UTF16String ImporterRawFrameCache::GetLabel(int32_t inKey) const {
  std::lock_guard lock(mLock);
  auto it = mEntries.find(inKey);
  return it == mEntries.end() ? Pilvart::UTF16String() : it->second.mLabel;
}

uint32_t ImporterRawFrameCache::GetID(int32_t inKey) const {
  std::lock_guard lock(mLock);
  auto it = mEntries.find(inKey);
  return it == mEntries.end() ? 0 : it->second.mID;
}

}  // namespace ML
