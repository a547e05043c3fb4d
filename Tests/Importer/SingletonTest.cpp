/*
 * Drives ML::OstravinSingleton from several threads and checks that at most one object lives at a
 * time, that it dies with its last reference and that a failed construction leaves nothing behind.
 * The probe reports to the global gLog, whose hooks run inside its constructor and destructor.
 * Tests force an interleaving by blocking in a hook, or by holding the singleton's lock, until the
 * reference count shows that another thread has arrived. gLog is not cleared between tests
 * although several expect absolute numbers, so each test needs a fresh process. The last test
 * repeats the first-use race on the real importer pool.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Importer/ImporterPool.h"
#include "OstravinSingleton.h"

namespace {

// What the probe's constructions and destructions did, in order.
struct ProbeLog {
  std::atomic<int> mConstructed{0};
  std::atomic<int> mDestroyed{0};
  std::atomic<int> mLive{0};
  // The highest value mLive has reached. A 2 here would mean that a new object was built before
  // the old one was gone.
  std::atomic<int> mMaxLive{0};
  std::mutex mMutex;
  std::string mEvents;  // 'C' per construction, 'D' per destruction
  // Run inside the constructor and the destructor (under the singleton's lock).
  std::function<void()> mInConstructor;
  std::function<void()> mInDestructor;

  void Record(char inEvent) {
    std::lock_guard<std::mutex> lock(mMutex);
    mEvents += inEvent;
  }
};
ProbeLog gLog;

// The reference count belongs to the singleton template, not to the object. AddRef and Release
// forward to it, which is what lets a count exist before the object does.
class Probe final : public ZNKUnknown {
 public:
  int32_t AddRef() override { return Singleton::AddRef(); }
  int32_t Release() override { return Singleton::Release(); }
  ZNK::Result QueryInterface(const ZNK::Guid&, void** outInterface) override {
    *outInterface = nullptr;
    return ZNK::kInterfaceNotSupported;
  }
  // True from construction until the destructor sets mMagic to 0.
  bool IsIntact() const { return mMagic == 0x5eed; }

  using Singleton = ML::OstravinSingleton<Probe>;

 private:
  friend class ML::OstravinSingleton<Probe>;
  Probe() {
    // The hook runs before any counter changes, so a hook that throws leaves the log as if no
    // construction had been tried.
    if (gLog.mInConstructor) gLog.mInConstructor();
    const int live = ++gLog.mLive;
    int max = gLog.mMaxLive;
    // A failed exchange reloads max, so the loop ends once this thread has stored its value or
    // another has stored one at least as high.
    while (live > max && !gLog.mMaxLive.compare_exchange_weak(max, live)) {
    }
    ++gLog.mConstructed;
    gLog.Record('C');
  }
  ~Probe() override {
    // At this point the object still counts as live and its magic is intact.
    if (gLog.mInDestructor) gLog.mInDestructor();
    mMagic = 0;
    --gLog.mLive;
    ++gLog.mDestroyed;
    gLog.Record('D');
  }

  int mMagic = 0x5eed;
};

using Singleton = Probe::Singleton;
// The count while no object exists. Getters add to it before the object is built, so kAbsent + 8
// means eight getters are waiting inside Get.
constexpr int32_t kAbsent = Singleton::kAbsentCount;

// Waits, without a timeout, for another thread to move the count.
void AwaitCount(int32_t inCount) {
  while (Singleton::GetCount() != inCount) std::this_thread::yield();
}

TEST(OstravinSingleton, ConcurrentFirstUseBuildsOneObject) {
  constexpr int kThreads = 8;
  // The first getter builds only once every getter is inside Get.
  gLog.mInConstructor = [] { AwaitCount(kAbsent + kThreads); };
  std::barrier start(kThreads);
  std::vector<ZNK::InterfaceRef<Probe>> refs(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Each thread writes only its own element, and the vector is read after the joins, so no
      // lock is needed.
      refs[t] = Singleton::Get();
    });
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(gLog.mConstructed, 1);
  for (const auto& ref : refs) {
    EXPECT_EQ(ref, refs[0]);
    EXPECT_TRUE(ref->IsIntact());
  }
  EXPECT_EQ(Singleton::GetCount(), kThreads);
  refs.clear();
  EXPECT_EQ(gLog.mDestroyed, 1);
  EXPECT_EQ(Singleton::GetCount(), kAbsent);
}

TEST(OstravinSingleton, AGetterRacingTheLastReleaseKeepsTheObject) {
  ZNK::InterfaceRef<Probe> last = Singleton::Get();
  ZNK::InterfaceRef<Probe> kept;
  // Holding the lock stops the release between its decrement and its destruction.
  ZNK::CriticalSection& lock = Singleton::GetLock();
  // The releaser can bring the count to 0 but cannot destroy the object while this thread holds
  // the lock. Get then has to succeed on the thread that holds it and raise the count to 1, which
  // the releaser must notice before destroying anything.
  lock.Lock();
  std::thread releaser([&] { last.Reset(); });
  AwaitCount(0);
  kept = Singleton::Get();
  lock.Unlock();
  releaser.join();

  EXPECT_EQ(gLog.mConstructed, 1);
  EXPECT_EQ(gLog.mDestroyed, 0);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->IsIntact());
  EXPECT_EQ(Singleton::GetCount(), 1);
  kept.Reset();
  EXPECT_EQ(gLog.mDestroyed, 1);
  EXPECT_EQ(gLog.mEvents, "CD");
}

TEST(OstravinSingleton, AGetterThatArrivesDuringDestructionBuildsAnewAfterIt) {
  ZNK::InterfaceRef<Probe> last = Singleton::Get();
  ZNK::InterfaceRef<Probe> fresh;
  std::thread getter;
  bool once = false;
  gLog.mInDestructor = [&] {
    // The hook runs again when the second object is destroyed by fresh.Reset(); only the first run
    // may start a getter.
    if (std::exchange(once, true)) return;
    getter = std::thread([&] { fresh = Singleton::Get(); });
    AwaitCount(kAbsent + 1);  // the getter is in, and waits for this destruction
  };
  last.Reset();
  // The thread was started inside last.Reset(), so it is joinable here.
  getter.join();

  EXPECT_EQ(gLog.mEvents, "CDC");
  EXPECT_EQ(gLog.mMaxLive, 1);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->IsIntact());
  EXPECT_EQ(Singleton::GetCount(), 1);
  fresh.Reset();
  EXPECT_EQ(Singleton::GetCount(), kAbsent);
}

// Eight threads take and drop two references 2000 times each, with no forced order, so the count
// keeps passing through zero.
TEST(OstravinSingleton, GettersAndReleasersNeverSeeTwoObjectsOrADeadOne) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::atomic<int> broken{0};
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        ZNK::InterfaceRef<Probe> ref = Singleton::Get();
        ZNK::InterfaceRef<Probe> copy = ref;
        if (!ref->IsIntact() || !copy->IsIntact()) ++broken;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(broken, 0);
  EXPECT_EQ(gLog.mMaxLive, 1);
  EXPECT_EQ(gLog.mConstructed, gLog.mDestroyed);
  EXPECT_EQ(Singleton::GetCount(), kAbsent);
}

TEST(OstravinSingleton, AFailedConstructionLeavesNoObjectAndNoCount) {
  bool failed = false;
  gLog.mInConstructor = [&] {
    // Only the first construction throws. The second Get must build normally, which gives one
    // recorded construction.
    if (!std::exchange(failed, true)) throw std::runtime_error("no room");
  };
  EXPECT_THROW(Singleton::Get(), std::runtime_error);
  EXPECT_EQ(Singleton::GetCount(), kAbsent);
  ZNK::InterfaceRef<Probe> ref = Singleton::Get();
  EXPECT_TRUE(ref->IsIntact());
  EXPECT_EQ(gLog.mConstructed, 1);
}

TEST(OstravinSingleton, TheLockIsPublishedOnceUnderConcurrentFirstUse) {
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<ZNK::CriticalSection*> locks(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      locks[t] = &Singleton::GetLock();
    });
  for (auto& thread : threads) thread.join();
  for (auto* lock : locks) EXPECT_EQ(lock, locks[0]);
  EXPECT_EQ(&Singleton::GetLock(), locks[0]);
}

TEST(ImporterPoolSingleton, ConcurrentFirstUseGivesEveryoneTheSamePool) {
  using PoolSingleton = ML::OstravinSingleton<ML::ImporterPool>;
  constexpr int kThreads = 8;
  // Nothing may have taken the pool before this test, or the final counts would be off.
  ASSERT_EQ(PoolSingleton::GetCount(), PoolSingleton::kAbsentCount);
  std::barrier start(kThreads);
  std::vector<ZNK::InterfaceRef<ML::ImporterPool>> pools(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Odd and even threads use different access functions, which must both lead to the same
      // pool.
      pools[t] = (t % 2) ? ML::GetImporterPool() : ML::Ostravin::GetImporterPoolSingleton();
    });
  for (auto& thread : threads) thread.join();
  for (const auto& pool : pools) EXPECT_EQ(pool, pools[0]);
  EXPECT_EQ(PoolSingleton::GetCount(), kThreads);
  EXPECT_EQ(&ML::Ostravin::GetImporterPoolSingletonLock(), &PoolSingleton::GetLock());
  pools.clear();
  EXPECT_EQ(PoolSingleton::GetCount(), PoolSingleton::kAbsentCount);
}

}  // namespace
