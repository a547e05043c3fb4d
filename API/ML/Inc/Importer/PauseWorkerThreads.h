#pragma once
// One switch for all background media work, and the process's quietable player list.
//
// Threads: PauseWorkerThreads, RegisterPauseCallback and UnregisterPauseCallback exclude
// each other through one recursive lock, and callbacks run with it held, so a callback may
// register or unregister on its own thread. The player-list functions take a lock of their
// own and call the list after releasing it.

#include <boost/function.hpp>

#include "ZNK/Guid.h"
#include "ZNK/InterfaceRef.h"

namespace ML {

// Implemented by the host application: it stops its players or tells them the display
// changed.
struct IQuietablePlayerList : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("6B1D2F0E-3C47-4E59-9A8B-7D21C4E5F603");
  virtual void StopAllPlayers() = 0;
  virtual void NotifyAllPlayersDisplayHasChanged() = 0;
};

using PauseCallback = boost::function<void(bool)>;

// Not counted: the last call decides. Pauses (or resumes) deferred processing, the shared
// work queues of every priority, the low-priority render and the deferred-media-processing
// queues, then calls every registered callback with inPause in registration order. A
// callback that throws does not keep the others from being called; its exception is
// dropped.
void PauseWorkerThreads(bool inPause);
bool GetWorkerThreadsPaused();

// Calls the callback at once with the current pause state, so a component registered while
// paused learns it, then keeps it (also when that first call throws). An empty callback is
// refused: nothing is kept and the null id comes back.
ZNK::Guid RegisterPauseCallback(const PauseCallback& inCallback);
// True when a callback was removed.
bool UnregisterPauseCallback(const ZNK::Guid& inID);

// Replaces the held list; an empty reference clears it.
void SetQuietablePlayerListSingleton(ZNK::InterfaceRef<IQuietablePlayerList> inList);
ZNK::InterfaceRef<IQuietablePlayerList> GetQuietablePlayerListSingleton();
// Both throw ZNK::NullInterfaceException while no list is held.
void StopAllPlayers();
void NotifyAllPlayersDisplayHasChanged();

}  // namespace ML
