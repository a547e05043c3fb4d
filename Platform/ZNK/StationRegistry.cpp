#include "ZNK/StationRegistry.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include "ZNK/Guid.h"
#include "ZNK/Listener.h"
#include "ZNK/Station.h"
#include "ZNK/UIThread.h"

namespace ZNK {

// All stations and the delivery in progress, under one lock. Removal off the UI thread
// waits for a delivery to the removed listener (or station) to return, so its owner may
// destroy it right after; on the UI thread the delivery is the caller's own stack.
class StationTable {
 public:
  static StationTable& Get() {
    // Never destroyed: listeners with static storage leave their stations at exit.
    static StationTable* sTable = new StationTable;
    return *sTable;
  }

  Result Register(const Pilvart::UTF16String& inName, Listener* inListener) {
    if (inName.empty()) return kGenericFailure;
    std::lock_guard lock(mLock);
    StationPtr& station = mStations[inName];
    if (!station) station = std::make_shared<Station>(inName);
    if (inListener) AddLocked(*station, inListener);
    return kSuccess;
  }

  Result Dispose(const Pilvart::UTF16String& inName) {
    std::unique_lock lock(mLock);
    auto it = mStations.find(inName);
    if (it == mStations.end()) return kGenericFailure;
    StationPtr station = std::move(it->second);
    mStations.erase(it);
    station->mDisposed = true;
    station->mListeners.clear();
    WaitForDeliveryLocked(lock, [&] { return mDeliveringStation != station.get(); });
    lock.unlock();
    detail::DropQueuedMessages(station.get());
    return kSuccess;
  }

  StationPtr Find(const Pilvart::UTF16String& inName) {
    std::lock_guard lock(mLock);
    auto it = mStations.find(inName);
    return it == mStations.end() ? nullptr : it->second;
  }

  Result AddListener(const Pilvart::UTF16String& inName, Listener* inListener) {
    if (!inListener) return kGenericFailure;
    std::lock_guard lock(mLock);
    auto it = mStations.find(inName);
    if (it == mStations.end()) return kGenericFailure;
    AddLocked(*it->second, inListener);
    return kSuccess;
  }

  Result RemoveListener(const Pilvart::UTF16String& inName, Listener* inListener) {
    std::unique_lock lock(mLock);
    auto it = mStations.find(inName);
    if (it == mStations.end()) return kGenericFailure;
    Station* station = it->second.get();
    if (std::erase(station->mListeners, inListener) == 0) return kGenericFailure;
    WaitForDeliveryLocked(
        lock, [&] { return mDeliveringTo != inListener || mDeliveringStation != station; });
    return kSuccess;
  }

  void RemoveEverywhere(Listener* inListener) {
    std::unique_lock lock(mLock);
    for (auto& entry : mStations) std::erase(entry.second->mListeners, inListener);
    WaitForDeliveryLocked(lock, [&] { return mDeliveringTo != inListener; });
  }

  bool Deliver(const StationPtr& inStation, const Message& inMessage) {
    std::unique_lock lock(mLock);
    if (inStation->mDisposed) return false;
    // Listeners added or removed by a handler change the live list; each listener of the
    // snapshot is checked against it before its turn.
    const std::vector<Listener*> snapshot = inStation->mListeners;
    for (Listener* listener : snapshot) {
      if (inStation->mDisposed) break;
      auto& live = inStation->mListeners;
      if (std::find(live.begin(), live.end(), listener) == live.end()) continue;
      mDeliveringTo = listener;
      mDeliveringStation = inStation.get();
      lock.unlock();
      struct Finish {
        StationTable& mTable;
        std::unique_lock<std::mutex>& mLock;
        ~Finish() {
          mLock.lock();
          mTable.mDeliveringTo = nullptr;
          mTable.mDeliveringStation = nullptr;
          mTable.mDeliveryDone.notify_all();
        }
      } finish{*this, lock};
      listener->HandleMessage(inStation->GetName(), inMessage);
    }
    return true;
  }

  void SetWaitObserver(std::function<void()> inObserver) {
    std::lock_guard lock(mLock);
    mWaitObserver = std::move(inObserver);
  }

 private:
  static void AddLocked(Station& inStation, Listener* inListener) {
    auto& list = inStation.mListeners;
    if (std::find(list.begin(), list.end(), inListener) == list.end()) list.push_back(inListener);
  }

  template <class Pred>
  void WaitForDeliveryLocked(std::unique_lock<std::mutex>& inLock, Pred inDone) {
    if (UIThread::IsUIThread() || inDone()) return;
    if (mWaitObserver) mWaitObserver();
    mDeliveryDone.wait(inLock, inDone);
  }

  std::mutex mLock;
  std::condition_variable mDeliveryDone;
  std::map<Pilvart::UTF16String, StationPtr> mStations;
  Listener* mDeliveringTo = nullptr;
  Station* mDeliveringStation = nullptr;
  std::function<void()> mWaitObserver;
};

namespace StationRegistry {

Result RegisterStation(const Pilvart::UTF16String& inName, Listener* inListener) {
  return StationTable::Get().Register(inName, inListener);
}

Pilvart::UTF16String RegisterUniqueStation(Listener* inListener) {
  Pilvart::UTF16String name = u"ZNK.UniqueStation." + Guid::CreateUnique().AsString();
  StationTable::Get().Register(name, inListener);
  return name;
}

Result DisposeStation(const Pilvart::UTF16String& inName) {
  return StationTable::Get().Dispose(inName);
}

bool IsStationRegistered(const Pilvart::UTF16String& inName) {
  return StationTable::Get().Find(inName) != nullptr;
}

}  // namespace StationRegistry

namespace detail {

StationPtr FindStation(const Pilvart::UTF16String& inName) {
  return StationTable::Get().Find(inName);
}

bool DeliverToStation(const StationPtr& inStation, const Message& inMessage) {
  return StationTable::Get().Deliver(inStation, inMessage);
}

Result AddListener(const Pilvart::UTF16String& inStation, Listener* inListener) {
  return StationTable::Get().AddListener(inStation, inListener);
}

Result RemoveListener(const Pilvart::UTF16String& inStation, Listener* inListener) {
  return StationTable::Get().RemoveListener(inStation, inListener);
}

void RemoveListenerEverywhere(Listener* inListener) {
  StationTable::Get().RemoveEverywhere(inListener);
}

void SetDeliveryWaitObserver(std::function<void()> inObserver) {
  StationTable::Get().SetWaitObserver(std::move(inObserver));
}

}  // namespace detail
}  // namespace ZNK
