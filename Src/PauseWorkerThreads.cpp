/*
 * Pauses and resumes the background work of the media layer in one call: the audio source queue,
 * the deferred importer work, the shared work queues of each priority, two global queues, and last
 * the components that registered a callback. One lock guards the paused flag and the callback list
 * and is held through a whole switch, so switches, queries and registrations from different
 * threads follow one another. A separate mutex guards the replaceable player list, to which the
 * two player calls are forwarded.
 */
#include "Importer/PauseWorkerThreads.h"

#include <mutex>
#include <vector>

#include "Importer/ImporterDeferredProcessing.h"
#include "MLFoundation/GlobalWorkQueue.h"
#include "Source/AudioSourceQueue.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/Exception.h"
#include "ZNK/SharedThreadedWorkQueue.h"

namespace ML {
namespace {

struct PauseEntry {
  PauseCallback mCallback;
  ZNK::Guid mID;
};

// Callbacks run while mLock is held and may come back into this code on the same thread, so mLock
// has to be a lock that its owner can take again.
struct PauseState {
  ZNK::CriticalSection mLock;
  bool mPaused = false;
  std::vector<PauseEntry> mCallbacks;
};

// Outlives static destruction: components may unregister while the process ends.
PauseState& Pause() {
  static PauseState* sState = new PauseState;
  return *sState;
}

void Switch(const ZNK::InterfaceRef<ZNK::ThreadedWorkQueue>& inQueue, bool inPause) {
  if (!inQueue) return;
  if (inPause)
    inQueue->Pause();
  else
    inQueue->Resume();
}

void Call(const PauseCallback& inCallback, bool inPause) {
  try {
    inCallback(inPause);
  } catch (...) {
    // One component's failure must not leave the others unpaused.
  }
}

struct PlayerList {
  std::mutex mLock;
  ZNK::InterfaceRef<IQuietablePlayerList> mList;
};

PlayerList& Players() {
  static PlayerList* sList = new PlayerList;
  return *sList;
}

// Takes its own reference, so the list stays alive through the call made on it even when another
// thread replaces it meanwhile.
ZNK::InterfaceRef<IQuietablePlayerList> HeldListOrThrow() {
  ZNK::InterfaceRef<IQuietablePlayerList> list = GetQuietablePlayerListSingleton();
  if (!list) throw ZNK::NullInterfaceException();
  return list;
}

}  // namespace

void PauseWorkerThreads(bool inPause) {
  PauseState& state = Pause();
  ZNK::CriticalSectionLock lock(state.mLock, "PauseWorkerThreads");
  // Set before the callbacks run, so one that asks GetWorkerThreadsPaused sees the new state. A
  // callback registered during the switch is also told this state by RegisterPauseCallback, and it
  // is not in the ids below, so it is not called twice.
  state.mPaused = inPause;
  ZNK::InterfaceRef<AudioSourceQueue> audioSources = GetAudioSourceQueue();
  if (!audioSources) throw ZNK::NullInterfaceException();
  audioSources->Pause(inPause);
  ImporterDeferredProcessing::Pause(inPause);
  ZNK::SharedThreadedWorkQueue& shared = ZNK::SharedThreadedWorkQueue::Instance();
  for (int32_t priority = 0; priority < ZNK::SharedThreadedWorkQueue::kPriorityCount; ++priority)
    Switch(shared.Retrieve(priority), inPause);
  for (int32_t priority = 0; priority < ZNK::SharedThreadedWorkQueue::kPriorityCount; ++priority)
    Switch(shared.RetrieveSingleThreaded(priority), inPause);
  Switch(sLowPriorityRenderQueue.Get(), inPause);
  Switch(sDeferredMediaProcessingQueue.Get(), inPause);
  // By id: a callback may unregister itself or others meanwhile, and one removed so is
  // not called any more.
  std::vector<ZNK::Guid> ids;
  for (const PauseEntry& entry : state.mCallbacks) ids.push_back(entry.mID);
  for (const ZNK::Guid& id : ids) {
    // A copy, because the callback may erase its own entry while it runs.
    PauseCallback callback;
    for (const PauseEntry& entry : state.mCallbacks)
      if (entry.mID == id) callback = entry.mCallback;
    if (!callback.empty()) Call(callback, inPause);
  }
}

bool GetWorkerThreadsPaused() {
  PauseState& state = Pause();
  ZNK::CriticalSectionLock lock(state.mLock, "GetWorkerThreadsPaused");
  return state.mPaused;
}

ZNK::Guid RegisterPauseCallback(const PauseCallback& inCallback) {
  if (inCallback.empty()) return ZNK::Guid();
  PauseState& state = Pause();
  ZNK::CriticalSectionLock lock(state.mLock, "RegisterPauseCallback");
  const ZNK::Guid id = ZNK::Guid::CreateUnique();
  state.mCallbacks.push_back({inCallback, id});
  // Told the present state at once, also when that is "not paused", so a component that registers
  // during a pause starts out paused.
  Call(inCallback, state.mPaused);
  return id;
}

// Waits for a switch running on another thread, so once this returns there the callback is neither
// running nor called again. An unknown ID, such as the default one that an empty callback gets,
// answers false.
bool UnregisterPauseCallback(const ZNK::Guid& inID) {
  PauseState& state = Pause();
  ZNK::CriticalSectionLock lock(state.mLock, "UnregisterPauseCallback");
  for (auto it = state.mCallbacks.begin(); it != state.mCallbacks.end(); ++it) {
    if (it->mID == inID) {
      state.mCallbacks.erase(it);
      return true;
    }
  }
  return false;
}

void SetQuietablePlayerListSingleton(ZNK::InterfaceRef<IQuietablePlayerList> inList) {
  ZNK::InterfaceRef<IQuietablePlayerList> old;
  {
    std::lock_guard lock(Players().mLock);
    old = std::move(Players().mList);
    Players().mList = std::move(inList);
  }
  // The old list is released outside the lock: its destructor may reach back here.
}

ZNK::InterfaceRef<IQuietablePlayerList> GetQuietablePlayerListSingleton() {
  std::lock_guard lock(Players().mLock);
  return Players().mList;
}

void StopAllPlayers() { HeldListOrThrow()->StopAllPlayers(); }

void NotifyAllPlayersDisplayHasChanged() { HeldListOrThrow()->NotifyAllPlayersDisplayHasChanged(); }

}  // namespace ML
