#pragma once
// A keyed cache registered with the media manager: an ordered map from key to entry {id,
// value, label} and a map from id to key, under one lock. Every insertion takes the next id
// (even when the key is already present and nothing is stored); the manager evicts by id.
// The manager is called only after the map's lock is let go, since it may purge other
// entries of this same map from inside AddEntry; values leave the map outside the lock too.

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "MF/MediaManager.h"
#include "Pilvart/Strings.h"
#include "ZNK/Exception.h"
#include "ZNK/Object.h"

namespace MF {

template <class Key, class Value>
class MediaMap final : public ZNK::Object<IMediaMap> {
 public:
  struct Entry {
    uint32_t mID = 0;
    Value mValue{};
    Pilvart::UTF16String mLabel;
  };

  static ZNK::InterfaceRef<MediaMap> Create() {
    return ZNK::InterfaceRef<MediaMap>(new MediaMap);
  }

  // True when stored; a key already present keeps its first value (the id is used up).
  bool Add(const Key& inKey, Value inValue, Pilvart::UTF16String inLabel, uint64_t inBytes,
           int32_t inPriority) {
    uint32_t id = 0;
    {
      std::lock_guard lock(mLock);
      id = ++mLastID;
      if (mEntries.count(inKey)) return false;
      mEntries.emplace(inKey, Entry{id, std::move(inValue), std::move(inLabel)});
      mIDs[id] = inKey;
    }
    mManager->AddEntry(id, inBytes, inPriority, 0, this);
    return true;
  }

  // Copies the key's value out and tells the manager it was used; false when absent.
  bool Find(const Key& inKey, Value& outValue) {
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
    auto id = mIDs.find(inID);
    if (id == mIDs.end()) return true;
    if (auto entry = mEntries.find(id->second); entry != mEntries.end()) {
      dropped = std::move(entry->second.mValue);
      mEntries.erase(entry);
    }
    mIDs.erase(id);
    return true;
  }

  // Drops every entry, telling the manager first.
  void Clear() {
    std::map<Key, Entry> dropped;
    std::vector<uint32_t> ids;
    {
      std::lock_guard lock(mLock);
      dropped.swap(mEntries);
      for (const auto& [id, key] : mIDs) ids.push_back(id);
      mIDs.clear();
    }
    for (uint32_t id : ids) mManager->RemoveEntry(id, this);
  }

  size_t GetEntryCount() const {
    std::lock_guard lock(mLock);
    return mEntries.size();
  }
  // The key's label and id, empty and 0 when absent.
  Pilvart::UTF16String GetLabel(const Key& inKey) const {
    std::lock_guard lock(mLock);
    auto it = mEntries.find(inKey);
    return it == mEntries.end() ? Pilvart::UTF16String() : it->second.mLabel;
  }
  uint32_t GetEntryID(const Key& inKey) const {
    std::lock_guard lock(mLock);
    auto it = mEntries.find(inKey);
    return it == mEntries.end() ? 0 : it->second.mID;
  }

  uint32_t GetId() override { return mContainerID; }

 private:
  MediaMap() : mManager(GetMediaManager()) {
    if (!mManager) throw ZNK::NullInterfaceException();
    mContainerID = mManager->RegisterContainer(this);
  }
  // The manager forgets the entries and lets a purge under way finish before this goes.
  ~MediaMap() override { mManager->UnregisterContainer(mContainerID); }

  mutable std::mutex mLock;
  std::map<Key, Entry> mEntries;
  std::map<uint32_t, Key> mIDs;
  uint32_t mLastID = 0;
  ZNK::InterfaceRef<IMediaManager> mManager;
  uint32_t mContainerID = 0;
};

}  // namespace MF
