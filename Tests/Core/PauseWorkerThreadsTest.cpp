// The one switch for background work: the queues it pauses, the callbacks it tells, nested
// and concurrent pauses; and the player list.

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Importer/ImporterDeferredProcessing.h"
#include "Importer/PauseWorkerThreads.h"
#include "MLFoundation/GlobalWorkQueue.h"
#include "ZNK/Exception.h"
#include "ZNK/Object.h"
#include "ZNK/SharedThreadedWorkQueue.h"

namespace {

// What callbacks were told, in order.
struct Told {
  // Guards mLines while callbacks append. The cases read mLines without it, once the pausing call
  // has returned on their own thread.
  std::mutex mMutex;
  std::vector<std::string> mLines;
  // The returned callback points back to this object, so no pause or resume may reach it after the
  // Told is gone.
  ML::PauseCallback Callback(const std::string& inName) {
    return [this, inName](bool inPause) {
      std::lock_guard lock(mMutex);
      mLines.push_back(inName + (inPause ? " paused" : " resumed"));
    };
  }
};

// Eight queues: a shared and a single-threaded one for each of the priorities 0, 1 and 2, then the
// low priority render queue and the deferred media queue.
std::vector<ZNK::InterfaceRef<ZNK::ThreadedWorkQueue>> AllQueues() {
  ZNK::SharedThreadedWorkQueue& shared = ZNK::SharedThreadedWorkQueue::Instance();
  std::vector<ZNK::InterfaceRef<ZNK::ThreadedWorkQueue>> queues;
  for (int32_t priority = 0; priority < 3; ++priority) {
    queues.push_back(shared.Retrieve(priority));
    queues.push_back(shared.RetrieveSingleThreaded(priority));
  }
  queues.push_back(ML::sLowPriorityRenderQueue.Get());
  queues.push_back(ML::sDeferredMediaProcessingQueue.Get());
  return queues;
}

TEST(PauseWorkerThreads, PausesEveryQueueAndTellsEveryCallbackInOrder) {
  Told told;
  const ZNK::Guid a = ML::RegisterPauseCallback(told.Callback("a"));
  const ZNK::Guid b = ML::RegisterPauseCallback(told.Callback("b"));
  EXPECT_NE(a, b);
  ML::ImporterDeferredProcessing::Startup();

  ML::PauseWorkerThreads(true);
  EXPECT_TRUE(ML::GetWorkerThreadsPaused());
  for (const auto& queue : AllQueues()) EXPECT_TRUE(queue->IsPaused());
  // Deferred work waits: checked without blocking through the not-counted resume below.
  ML::PauseWorkerThreads(true);
  ML::PauseWorkerThreads(false);  // one resume ends both pauses
  for (const auto& queue : AllQueues()) EXPECT_FALSE(queue->IsPaused());
  ML::ImporterDeferredProcessing::BlockWhilePaused();  // returns: not paused
  // The first two lines come from registration, which tells a new callback the current state at
  // once. Two pauses and one resume then add two lines each, 8 in all, with a before b every time.
  EXPECT_EQ((std::vector<std::string>{"a resumed", "b resumed", "a paused", "b paused", "a paused",
                                      "b paused", "a resumed", "b resumed"}),
            told.mLines);

  EXPECT_TRUE(ML::UnregisterPauseCallback(a));
  // The ID is used up by the first call, so a second one reports that nothing was removed.
  EXPECT_FALSE(ML::UnregisterPauseCallback(a));
  ML::PauseWorkerThreads(true);
  EXPECT_EQ("b paused", told.mLines.back());
  // The 8 lines from before plus the one from b; a is no longer told.
  EXPECT_EQ(9u, told.mLines.size());
  ML::PauseWorkerThreads(false);
}

TEST(PauseWorkerThreads, ACallbackRegisteredWhilePausedIsToldOnceAndAnEmptyOneIsRefused) {
  ML::PauseWorkerThreads(true);
  Told told;
  ML::RegisterPauseCallback(told.Callback("late"));
  // The pause was already on, so registration itself delivers it, and without a resumed line
  // before it.
  EXPECT_EQ(std::vector<std::string>{"late paused"}, told.mLines);
  // A null ID is how registration reports a refusal.
  EXPECT_TRUE(ML::RegisterPauseCallback(ML::PauseCallback()).IsNull());
  ML::PauseWorkerThreads(false);  // the refused callback is not called
  EXPECT_EQ((std::vector<std::string>{"late paused", "late resumed"}), told.mLines);
}

TEST(PauseWorkerThreads, AFailingCallbackDoesNotStopTheOthers) {
  Told told;
  ML::RegisterPauseCallback(told.Callback("first"));
  ML::RegisterPauseCallback([](bool inPause) {
    // Throws on a pause only, because registering also calls the callback, with false, and that
    // call is not the one under test.
    if (inPause) throw std::runtime_error("cannot pause");
  });
  ML::RegisterPauseCallback([](bool inPause) {
    // Not a std::exception, so a handler for that type alone would let it through.
    if (inPause) throw 7;
  });
  ML::RegisterPauseCallback(told.Callback("last"));
  EXPECT_NO_THROW(ML::PauseWorkerThreads(true));
  // The two failing callbacks add no lines, so the lines of first and last stand next to each
  // other at the end.
  EXPECT_EQ("first paused", told.mLines[told.mLines.size() - 2]);
  EXPECT_EQ("last paused", told.mLines.back());
  ML::PauseWorkerThreads(false);
}

TEST(PauseWorkerThreads, ACallbackMayUnregisterItselfAndOthersOnItsThread) {
  Told told;
  // Both IDs are declared ahead of the lambda that captures them by reference; second gets its
  // value only after that lambda has been registered.
  ZNK::Guid second;
  ZNK::Guid first;
  first = ML::RegisterPauseCallback([&](bool inPause) {
    // Registration calls this with false, before either ID has been assigned, so the removal must
    // wait for a real pause.
    if (!inPause) return;
    ML::UnregisterPauseCallback(first);
    // The removed callback is next in the round already under way and must be skipped in that same
    // round.
    ML::UnregisterPauseCallback(second);
  });
  second = ML::RegisterPauseCallback(told.Callback("second"));
  ML::RegisterPauseCallback(told.Callback("third"));
  // Drops the resumed lines written at registration, leaving only what the pause adds.
  told.mLines.clear();
  ML::PauseWorkerThreads(true);
  EXPECT_EQ(std::vector<std::string>{"third paused"}, told.mLines);
  ML::PauseWorkerThreads(false);
  EXPECT_EQ((std::vector<std::string>{"third paused", "third resumed"}), told.mLines);
}

TEST(PauseWorkerThreads, PausesFromSeveralThreadsAreToldEachAndOneResumeEndsThem) {
  constexpr int kThreads = 6;
  std::atomic<int> pauses{0};
  // Number of threads inside the callback at this moment. A value above 1 sets overlapped, which
  // is never cleared, so one overlap is enough to fail the case.
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  ML::RegisterPauseCallback([&](bool inPause) {
    if (++inside > 1) overlapped = true;
    // The call made at registration passes false and is not counted.
    if (inPause) ++pauses;
    --inside;
  });
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      // Holds the threads until all six have arrived, so that their pauses compete instead of
      // running one after the other.
      start.arrive_and_wait();
      ML::PauseWorkerThreads(true);
    });
  for (std::thread& thread : threads) thread.join();
  // Each pause is told even when the workers are already paused: 6 threads give 6 calls, though a
  // single resume ends them all.
  EXPECT_EQ(kThreads, pauses.load());
  EXPECT_FALSE(overlapped);  // one pause at a time
  EXPECT_TRUE(ML::GetWorkerThreadsPaused());
  ML::PauseWorkerThreads(false);
  EXPECT_FALSE(ML::GetWorkerThreadsPaused());
  for (const auto& queue : AllQueues()) EXPECT_FALSE(queue->IsPaused());
}

// Keeps a separate count for each operation, so that a call passed on to the wrong one shows up.
class Players final : public ZNK::Object<ML::IQuietablePlayerList> {
 public:
  void StopAllPlayers() override { ++mStops; }
  void NotifyAllPlayersDisplayHasChanged() override { ++mDisplayChanges; }
  int mStops = 0;
  int mDisplayChanges = 0;
};

TEST(QuietablePlayerList, ReachesTheHeldListOrThrowsWithoutOne) {
  EXPECT_FALSE(ML::GetQuietablePlayerListSingleton());
  EXPECT_THROW(ML::StopAllPlayers(), ZNK::NullInterfaceException);
  EXPECT_THROW(ML::NotifyAllPlayersDisplayHasChanged(), ZNK::NullInterfaceException);

  // The case keeps its own reference, so the counters can still be read whatever the singleton
  // does with its one.
  auto players = ZNK::MakeObject<Players>();
  ML::SetQuietablePlayerListSingleton(ZNK::InterfaceRef<ML::IQuietablePlayerList>(players));
  EXPECT_EQ(players.Get(), ML::GetQuietablePlayerListSingleton().Get());
  ML::StopAllPlayers();
  ML::NotifyAllPlayersDisplayHasChanged();
  ML::NotifyAllPlayersDisplayHasChanged();
  // Two operations: stopping is not telling about the display.
  EXPECT_EQ(1, players->mStops);
  EXPECT_EQ(2, players->mDisplayChanges);

  // Setting null takes the list away again and brings back the throwing behaviour checked at the
  // start.
  ML::SetQuietablePlayerListSingleton(nullptr);
  EXPECT_THROW(ML::StopAllPlayers(), ZNK::NullInterfaceException);
}

}  // namespace
