#pragma once
// A keyed cache registered with the media manager: an ordered map from key to entry {id,
// value, label} and a map from id back to key. Every insertion takes the next id, even
// when the key is already present (it then keeps its first value). The manager drops
// entries by id (Purge); a lookup tells it the entry was used.
//
// Threads: one lock over both maps. The manager is called only after it is let go, since
// the manager may purge entries of this map, or of another map whose own insertion is
// purging this one, from inside AddEntry. Dropped values are released outside the lock.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "MF/MediaManager.h"
#include "Pilvart/Strings.h"
#include "ZNK/Exception.h"
#include "ZNK/Object.h"

namespace MF {

template <class Key, class Value, class Compare = std::less<Key>>
class MediaMap final : public ZNK::Object<IMediaMap> {
 public:
  struct Entry {
    uint32_t mID = 0;
    Value mValue{};
    Pilvart::UTF16String mLabel;
  };

  // Entries are booked with the manager at inPriority.
  static ZNK::InterfaceRef<MediaMap> Create(int32_t inPriority) {
    return ZNK::InterfaceRef<MediaMap>(new MediaMap(inPriority));
  }

  // True when stored under inKey; inBytes is what the entry weighs in the budget.
  bool Insert(const Key& inKey, Value inValue, Pilvart::UTF16String inLabel, uint64_t inBytes) {
    uint32_t id = 0;
    {
      std::lock_guard lock(mLock);
      id = ++mLastID;
      if (mEntries.count(inKey)) return false;
      mEntries.emplace(inKey, Entry{id, std::move(inValue), std::move(inLabel)});
      mIDs.emplace(id, inKey);
    }
    mManager->AddEntry(id, inBytes, mPriority, 0, this);
    return true;
  }

  bool Lookup(const Key& inKey, Value& outValue) {
    uint32_t id = 0;
    {
      std::lock_guard lock(mLock);
      auto it = mEntries.find(inKey);
      if (it == mEntries.end()) return false;
      outValue = it->second.mValue;
      id = it->second.mID;
    }
    mManager->TouchEntry(id, this);
    return true;
  }

  // The manager's eviction; unknown ids are ignored.
  bool Purge(uint32_t inID) override {
    Value dropped{};
    std::lock_guard lock(mLock);
    auto it = mIDs.find(inID);
    if (it == mIDs.end()) return true;
    auto entry = mEntries.find(it->second);
    if (entry != mEntries.end()) {
      dropped = std::move(entry->second.mValue);
      mEntries.erase(entry);
    }
    mIDs.erase(it);
    return true;
  }

  // Drops every entry and takes them off the manager's books.
  void PurgeAll() {
    std::map<Key, Entry, Compare> dropped;
    std::vector<uint32_t> ids;
    {
      std::lock_guard lock(mLock);
      dropped.swap(mEntries);
      for (const auto& [id, key] : mIDs) ids.push_back(id);
      mIDs.clear();
    }
    for (uint32_t id : ids) mManager->RemoveEntry(id, this);
  }

  uint32_t GetId() override { return mId; }
  size_t GetEntryCount() {
    std::lock_guard lock(mLock);
    return mEntries.size();
  }
  // The label and id of a key's entry; false when it is not present.
  bool GetEntryInfo(const Key& inKey, uint32_t& outID, Pilvart::UTF16String& outLabel) {
    std::lock_guard lock(mLock);
    auto it = mEntries.find(inKey);
    if (it == mEntries.end()) return false;
    outID = it->second.mID;
    outLabel = it->second.mLabel;
    return true;
  }

 private:
  explicit MediaMap(int32_t inPriority) : mManager(GetMediaManager()), mPriority(inPriority) {
    if (!mManager) throw ZNK::NullInterfaceException();
    mId = mManager->RegisterContainer(this);
  }
  // The manager forgets the entries and lets a purge under way finish before this goes.
  ~MediaMap() override { mManager->UnregisterContainer(mId); }

  std::recursive_mutex mLock;
  std::map<Key, Entry, Compare> mEntries;
  std::map<uint32_t, Key> mIDs;
  ZNK::InterfaceRef<IMediaManager> mManager;
  int32_t mPriority;
  uint32_t mId = 0;
  uint32_t mLastID = 0;
};

}  // namespace MF
