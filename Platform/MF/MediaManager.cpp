#include "MF/MediaManager.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "ZNK/Object.h"

namespace MF {

namespace {

class MediaManager final : public ZNK::Object<IMediaManager> {
 public:
  uint32_t RegisterContainer(IMediaMap* inContainer) override {
    std::lock_guard lock(mLock);
    const uint32_t id = ++mLastId;
    mContainers[id] = Container{inContainer, 0, false};
    return id;
  }

  void UnregisterContainer(uint32_t inId) override {
    std::unique_lock lock(mLock);
    if (auto c = mContainers.find(inId); c != mContainers.end()) c->second.mClosing = true;
    for (auto it = mEntries.lower_bound({inId, 0});
         it != mEntries.end() && it->first.first == inId;) {
      mBooked -= it->second.mBytes;
      it = mEntries.erase(it);
    }
    mPurgeDone.wait(lock, [&] {
      auto c = mContainers.find(inId);
      return c == mContainers.end() || c->second.mPurging == 0;
    });
    mContainers.erase(inId);
  }

  void AddEntry(uint32_t inIndex, uint64_t inBytes, int32_t inPriority, uint32_t,
                IMediaMap* inContainer) override {
    const Key key{inContainer->GetId(), inIndex};
    {
      std::lock_guard lock(mLock);
      auto c = mContainers.find(key.first);
      if (c == mContainers.end() || c->second.mClosing) return;
      Entry& e = mEntries[key];
      mBooked -= e.mBytes;
      e = Entry{inBytes, inPriority, ++mClock, mSerial.fetch_add(1)};
      mBooked += inBytes;
    }
    KeepBudget(key);
  }

  void TouchEntry(uint32_t inIndex, IMediaMap* inContainer) override {
    std::lock_guard lock(mLock);
    auto it = mEntries.find({inContainer->GetId(), inIndex});
    if (it != mEntries.end()) it->second.mLastUse = ++mClock;
  }

  void RemoveEntry(uint32_t inIndex, IMediaMap* inContainer) override {
    std::lock_guard lock(mLock);
    const Key key{inContainer->GetId(), inIndex};
    // A purge of it under way must not book it back once the container said it is gone.
    if (auto p = mUnderPurge.find(key); p != mUnderPurge.end()) p->second.mRemoved = true;
    auto it = mEntries.find(key);
    if (it == mEntries.end()) return;
    mBooked -= it->second.mBytes;
    mEntries.erase(it);
  }

  void SetByteBudget(uint64_t inBytes) override {
    {
      std::lock_guard lock(mLock);
      mBudget = inBytes;
    }
    KeepBudget({0, 0});
  }
  uint64_t GetByteBudget() override {
    std::lock_guard lock(mLock);
    return mBudget;
  }
  uint64_t GetBookedBytes() override {
    std::lock_guard lock(mLock);
    return mBooked;
  }
  uint64_t GetEntryCount() override {
    std::lock_guard lock(mLock);
    return mEntries.size();
  }

 private:
  using Key = std::pair<uint32_t, uint32_t>;  // container id, index
  struct Entry {
    uint64_t mBytes = 0;
    int32_t mPriority = 0;
    uint64_t mLastUse = 0;
    uint64_t mSerial = 0;  // when it was booked
  };
  struct Container {
    IMediaMap* mMap = nullptr;
    uint32_t mPurging = 0;  // purges under way outside the lock
    bool mClosing = false;
  };
  struct Victim {
    Key mKey;
    Entry mEntry;
    IMediaMap* mMap;
  };
  // Entries taken off the books for a purge outside the lock.
  struct UnderPurge {
    uint32_t mCount = 0;
    bool mRemoved = false;  // the container removed it meanwhile
  };

  // Purges until the total fits or only entries in use (and inKeep) are left.
  void KeepBudget(const Key& inKeep) {
    std::set<Key> inUse{inKeep};
    for (;;) {
      std::vector<Victim> victims;
      {
        std::lock_guard lock(mLock);
        victims = ChooseVictims(inUse);
      }
      if (victims.empty()) return;
      PurgeVictims(victims, inUse);
    }
  }

  // Takes entries off the books until the total fits, sparing inSpared. Under mLock.
  std::vector<Victim> ChooseVictims(const std::set<Key>& inSpared) {
    std::vector<Victim> victims;
    while (mBooked > mBudget) {
      auto pick = mEntries.end();
      for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
        if (inSpared.contains(it->first)) continue;
        if (pick == mEntries.end() || it->second.mPriority < pick->second.mPriority ||
            (it->second.mPriority == pick->second.mPriority &&
             it->second.mLastUse < pick->second.mLastUse))
          pick = it;
      }
      if (pick == mEntries.end()) break;
      Container& c = mContainers[pick->first.first];
      ++c.mPurging;
      ++mUnderPurge[pick->first].mCount;
      victims.push_back({pick->first, pick->second, c.mMap});
      mBooked -= pick->second.mBytes;
      mEntries.erase(pick);
    }
    return victims;
  }

  void PurgeVictims(const std::vector<Victim>& inVictims, std::set<Key>& ioInUse) {
    for (const Victim& v : inVictims) {
      const bool purged = v.mMap->Purge(v.mKey.second);
      const uint64_t purgedBy = mSerial.load();
      std::lock_guard lock(mLock);
      Container& c = mContainers[v.mKey.first];
      auto pending = mUnderPurge.find(v.mKey);
      const bool removed = pending->second.mRemoved;
      if (--pending->second.mCount == 0) mUnderPurge.erase(pending);
      // An entry in use stays; it goes back on the books as it was, unless its container
      // dropped it while the purge was under way.
      if (!purged) ioInUse.insert(v.mKey);
      if (!purged && !removed && !c.mClosing && !mEntries.contains(v.mKey)) {
        mEntries[v.mKey] = v.mEntry;
        mBooked += v.mEntry.mBytes;
      }
      // A container that reuses its indexes may have refilled this one and booked it anew
      // before the purge emptied it: that booking went with the purge.
      if (purged) {
        auto rebooked = mEntries.find(v.mKey);
        if (rebooked != mEntries.end() && rebooked->second.mSerial < purgedBy) {
          mBooked -= rebooked->second.mBytes;
          mEntries.erase(rebooked);
        }
      }
      if (--c.mPurging == 0) mPurgeDone.notify_all();
    }
  }

  std::mutex mLock;
  std::condition_variable mPurgeDone;
  std::map<uint32_t, Container> mContainers;
  std::map<Key, Entry> mEntries;
  std::map<Key, UnderPurge> mUnderPurge;
  uint32_t mLastId = 0;
  uint64_t mClock = 0;
  std::atomic<uint64_t> mSerial{0};
  uint64_t mBooked = 0;
  uint64_t mBudget = kDefaultMediaByteBudget;
};

}  // namespace

ZNK::InterfaceRef<IMediaManager> GetMediaManager() {
  // Lives for the process: containers in statics may unregister during exit.
  static IMediaManager* sManager = [] {
    auto* m = new MediaManager;
    m->AddRef();
    return m;
  }();
  return ZNK::InterfaceRef<IMediaManager>(sManager);
}

}  // namespace MF
