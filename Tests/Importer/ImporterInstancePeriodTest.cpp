// Unquiet periods: nesting on one thread, overlapping across threads, quieting refused or
// waited for while a period runs, and the file use declared to the metadata manager.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "Importer/ResultCodes.h"
#include "Importer/UnquietPeriodGuard.h"
#include "InstanceFixture.h"
#include "MF/FileManager.h"
#include "PluginSupport/ModuleStressTester.h"
#include "Support/ContractCapture.h"

namespace {

using OstravinTest::FileUseRecorder;
using OstravinTest::InstanceTest;
using OstravinTest::InstantTimeoutHooks;
using OstravinTest::ScopedWaitHooks;
using Pilvart::UTF16String;

using UnquietPeriod = InstanceTest;

// A thread that holds an unquiet period on an instance until it is let go.
class PeriodHolder {
 public:
  // Returns once the new thread's begin has been answered, so a test can rely on the period
  // running from the next statement on. The begin has to happen on that other thread, because a
  // period held by the test's own thread gets FileBusy at once instead of a wait.
  explicit PeriodHolder(ML::IImporterInstance* inInstance)
      : mThread([this, inInstance] {
          mBegin = inInstance->UnquietPeriodBegin(0);
          mEntered.count_down();
          mRelease.wait();
          // A refused begin took no period, so ending one here would break the instance's contract
          // that an end needs a begin.
          if (mBegin >= 0) inInstance->UnquietPeriodEnd();
        }) {
    mEntered.wait();
  }
  ~PeriodHolder() { Release(); }
  // Tests call this to end the period early, and the destructor calls it again. The joinable check
  // turns the second call into a no-op; without it the latch would be counted below zero and a
  // joined thread joined twice.
  void Release() {
    if (!mThread.joinable()) return;
    mRelease.count_down();
    mThread.join();
  }
  // Needs no lock: mBegin is written before mEntered is counted down, and the constructor has
  // waited for that latch.
  ZNK::Result BeginResult() const { return mBegin; }

 private:
  std::latch mEntered{1};
  std::latch mRelease{1};
  ZNK::Result mBegin = -1;
  // Must stay the last member. Members are initialised in declaration order and the thread starts
  // running at once, so the latches and mBegin have to exist before it.
  std::thread mThread;
};

// Real waits that tell the test when a waiting thread has started to block.
struct ArrivalHooks : ML::WaitableEvent::WaitHooks {
  std::atomic<int> mBlocks{0};
  void Block(boost::unique_lock<boost::mutex>& ioLock, boost::condition_variable& inCondition,
             std::optional<std::chrono::nanoseconds> inRemaining) override {
    // Counted before the real wait starts, since the call below returns only after the waiter has
    // been woken or has run out of time.
    ++mBlocks;
    WaitHooks::Block(ioLock, inCondition, inRemaining);
  }
};

TEST_F(UnquietPeriod, NestedPeriodsOnOneThreadNeedTwoEnds) {
  InstantTimeoutHooks hooks;
  ScopedWaitHooks scope(&hooks);
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  ASSERT_EQ(ML::kMLResult_Success, instance->UnquietPeriodBegin(0));
  ASSERT_EQ(ML::kMLResult_Success, instance->UnquietPeriodBegin(0));
  instance->UnquietPeriodEnd();

  // Asked from another thread because the thread that holds the period would be answered FileBusy.
  // The instant hooks let the 1000 ms pass without real waiting.
  ZNK::Result fromOtherThread = 0;
  std::thread([&] { fromOtherThread = instance->QuietSynchronous(0, 1000); }).join();
  EXPECT_EQ(ML::kMLResult_Timeout, fromOtherThread);  // one period still runs

  instance->UnquietPeriodEnd();
  std::thread([&] { fromOtherThread = instance->QuietSynchronous(0, 1000); }).join();
  EXPECT_EQ(ML::kMLResult_Success, fromOtherThread);
  // The attempt that timed out sent nothing to the plug-in, so the single call comes from the
  // second attempt.
  EXPECT_EQ(1u, Calls("name=QuietFile").size());
}

// The waiting thread would be the very one that has to end the period, so a wait could only run
// into its timeout. All three ways to quiet or close therefore answer FileBusy at once, even with
// 1000 ms allowed, and leave the plug-in's data in place.
TEST_F(UnquietPeriod, AThreadNeverWaitsForItsOwnPeriod) {
  InstantTimeoutHooks hooks;
  ScopedWaitHooks scope(&hooks);
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  ASSERT_EQ(ML::kMLResult_Success, instance->UnquietPeriodBegin(0));
  EXPECT_EQ(ML::kMLResult_FileBusy, instance->QuietSynchronous(0, 1000));
  EXPECT_EQ(ML::kMLResult_FileBusy, instance->QuietIfPossible(0));
  EXPECT_EQ(ML::kMLResult_FileBusy, instance->Close());
  EXPECT_EQ(0, hooks.mBlocks);
  instance->UnquietPeriodEnd();
  EXPECT_EQ(0u, Calls("name=QuietFile").size());
  EXPECT_EQ(0u, Calls("name=CloseFile").size());
  EXPECT_NE(nullptr, instance->GetPrivateData());
}

TEST_F(UnquietPeriod, AnotherThreadsPeriodKeepsTheFileOpenUntilItEnds) {
  InstantTimeoutHooks hooks;
  ScopedWaitHooks scope(&hooks);
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  PeriodHolder holder(instance.Get());
  ASSERT_EQ(ML::kMLResult_Success, holder.BeginResult());

  // Answered at once, without waiting.
  EXPECT_EQ(ML::kMLResult_FileBusy, instance->QuietIfPossible(0));
  EXPECT_EQ(ML::kMLResult_FileBusy, instance->CloseIfIdle(0));
  EXPECT_LT(MF::FileManager::TryToCloseFileWithoutBlocking(MediaPath("clip.mov")), 0);
  EXPECT_EQ(0, hooks.mBlocks);

  // Waits its full timeout for the period, then gives up.
  EXPECT_EQ(ML::kMLResult_Timeout, instance->QuietSynchronous(0, 1000));
  EXPECT_EQ(1, hooks.mBlocks);
  // The hooks' clock started at 0 and one block took it to 1000, so the whole timeout was spent in
  // a single wait.
  EXPECT_EQ(1000, hooks.mNowMs);
  // Closing gives up the same way and leaves the plug-in's state alone.
  EXPECT_EQ(ML::kMLResult_Timeout, instance->Close());
  EXPECT_NE(nullptr, instance->GetPrivateData());
  EXPECT_FALSE(instance->IsQuiet());
  EXPECT_TRUE(MF::FileManager::IsRegistered(Owner(instance), 0));
  EXPECT_EQ(0u, Calls("name=QuietFile").size());
  EXPECT_EQ(0u, Calls("name=CloseFile").size());

  holder.Release();
  EXPECT_EQ(ML::kMLResult_Success, instance->QuietSynchronous(0, 1000));
  EXPECT_EQ(1u, Calls("name=QuietFile").size());
  EXPECT_EQ(ML::kMLResult_Success, instance->Close());
  EXPECT_EQ(1u, Calls("name=CloseFile").size());
}

TEST_F(UnquietPeriod, AWaitingQuietGoesOnWhenTheLastPeriodEnds) {
  // Real waits are needed here: with instant timeouts the waiter would give up before a period
  // could end.
  ArrivalHooks hooks;
  ScopedWaitHooks scope(&hooks);
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  PeriodHolder first(instance.Get());
  PeriodHolder second(instance.Get());

  // The 1 marks a quiet that has not been answered yet; it is still expected after the first
  // release and must be gone after the second.
  std::atomic<ZNK::Result> quieted{1};
  // Ten minutes, so that the waiter comes back because the periods ended and not because time ran
  // out. The loop below holds the releases until the waiter has reached its block; otherwise both
  // periods might end before it had anything to wait for.
  std::thread waiter([&] { quieted = instance->QuietSynchronous(0, 600000); });
  while (hooks.mBlocks.load() == 0) std::this_thread::yield();
  first.Release();  // the periods overlap: one end is not enough
  EXPECT_EQ(1, quieted.load());
  second.Release();
  waiter.join();
  EXPECT_EQ(ML::kMLResult_Success, quieted.load());
  EXPECT_TRUE(instance->IsQuiet());
}

// A period remembers the path it declared when it began. The path changes after each begin, yet
// the ends name moved.mov and then clip.mov, latest begin first, and third.mov is never declared.
// Ending with the current path instead would leave both earlier uses open in the metadata manager.
TEST_F(UnquietPeriod, FileUseIsDeclaredBeforeTheLockAndEndsWithTheSamePath) {
  FileUseRecorder uses;
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  const UTF16String first = MediaPath("clip.mov"), second = MediaPath("moved.mov");

  ASSERT_EQ(ML::kMLResult_Success, instance->UnquietPeriodBegin(0));
  instance->SetFilePath(MediaPath("sub/../moved.mov"));
  ASSERT_EQ(ML::kMLResult_Success, instance->UnquietPeriodBegin(0));
  instance->SetFilePath(MediaPath("third.mov"));
  instance->UnquietPeriodEnd();
  instance->UnquietPeriodEnd();

  const auto events = uses.Events();
  ASSERT_EQ(4u, events.size());
  const UTF16String expected[] = {first, second, second, first};
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i < 2, events[i].mBegan);
    EXPECT_EQ(expected[i], events[i].mPath);
    EXPECT_TRUE(events[i].mLockFree);
  }
  EXPECT_EQ(0, uses.Balance(first));
  EXPECT_EQ(0, uses.Balance(second));
}

TEST_F(UnquietPeriod, AFailedReopenEndsTheDeclaredUseAgain) {
  FileUseRecorder uses;
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  ASSERT_EQ(ML::kMLResult_Success, instance->QuietIfPossible(0));
  // Selector 39 is the open call, and its answer 4 comes back as OutOfMemory. The instance is
  // quiet at this point, so the begin has to reopen the file and meets that answer.
  Script("answer.39 = 4\n");
  EXPECT_EQ(ML::kMLResult_OutOfMemory, instance->UnquietPeriodBegin(0));
  EXPECT_TRUE(instance->IsQuiet());
  instance->SetIsValid(false);
  // The plug-in would open again now, so the failure that follows comes from the instance being
  // invalid. Each failed attempt declares its use and ends it, giving the order begin, end, begin,
  // end.
  Script("answer.39 = 0\n");
  EXPECT_EQ(ML::kMLResult_Failed, instance->UnquietOnce(0));

  const auto events = uses.Events();
  ASSERT_EQ(4u, events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(i % 2 == 0, events[i].mBegan) << i;
    EXPECT_TRUE(events[i].mLockFree) << i;
  }
  EXPECT_EQ(0, uses.Balance(MediaPath("clip.mov")));
  // The instance took no period: quieting is not refused.
  EXPECT_EQ(0, instance->QuietIfPossible(0));
}

TEST_F(UnquietPeriod, TheGuardEndsOnlyAPeriodThatBegan) {
  OstravinTest::ContractCapture contracts;
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  {
    // Without an instance the guard has nothing to begin and reports -1; its destructor must cope
    // with that too.
    ML::UnquietPeriodGuard guard(ZNK::InterfaceRef<ML::IImporterInstance>(), 0);
    EXPECT_EQ(-1, guard.GetResult());
  }
  {
    ML::UnquietPeriodGuard guard(instance.Get(), 0);
    EXPECT_TRUE(guard.Succeeded());
    ZNK::Result fromOtherThread = 0;
    std::thread([&] { fromOtherThread = instance->QuietIfPossible(0); }).join();
    EXPECT_EQ(ML::kMLResult_FileBusy, fromOtherThread);
  }
  // Quieting works again right after the scope closes, which shows that the guard's destructor
  // ended the period.
  EXPECT_EQ(ML::kMLResult_Success, instance->QuietIfPossible(0));
  // The instance is quiet now, so the next period would need a reopen, and an invalid instance
  // refuses that with Failed.
  instance->SetIsValid(false);
  {
    ML::UnquietPeriodGuard guard(instance.Get(), 0);
    EXPECT_EQ(ML::kMLResult_Failed, guard.GetResult());
  }
  // No end without a begin: that would have broken the contract.
  EXPECT_TRUE(contracts.Reports().empty());
}

TEST_F(UnquietPeriod, NoQuietReachesThePluginWhileAnyThreadUsesTheFile) {
  auto instance = MakeInstance();
  ASSERT_EQ(0, Open(instance));
  std::atomic<int> inside{0};
  std::atomic<int> closedWhileInUse{0};
  std::atomic<int> quiets{0};
  // Runs on whichever thread makes the plug-in call. The counter inside is raised after a begin
  // succeeded and lowered before the matching end, so a value above 0 here means that a period is
  // running for certain.
  ML::ModuleStressTester::SetScriptForTesting([&](int32_t inSelector, int32_t, intptr_t) {
    if (inSelector == kImporterSelectorQuietFile || inSelector == kImporterSelectorCloseFile) {
      ++quiets;
      if (inside.load() > 0) ++closedWhileInUse;
    }
    return 0;
  });

  constexpr int kWorkers = 4, kRounds = 300;
  std::atomic<int> workersLeft{kWorkers};
  std::atomic<int> failedBegins{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorkers; ++w) {
    threads.emplace_back([&, w] {
      for (int round = 0; round < kRounds; ++round) {
        // Now and then every worker waits outside its periods until the quieter got in, so
        // that quiets and reopens happen in every run.
        if (round % 50 == 0)
          while (!instance->IsQuiet()) std::this_thread::yield();
        if (instance->UnquietPeriodBegin(round % 2) < 0) {
          ++failedBegins;
          // Skips the end as well, because a failed begin leaves no period to end.
          continue;
        }
        ++inside;
        // Staggered by worker: worker 0 nests in rounds 0, 3, 6 and worker 1 in rounds 2, 5, 8, so
        // nested and plain periods overlap.
        if ((round + w) % 3 == 0) instance->UnquietOnce(0);  // nested
        instance->UnquietAndCallImportModuleInstance(12, 0, nullptr, true, 0);
        --inside;
        instance->UnquietPeriodEnd();
      }
      --workersLeft;
    });
  }
  threads.emplace_back([&] {
    const UTF16String path = MediaPath("clip.mov");
    // Must keep going until the last worker is done, since a worker spinning on IsQuiet depends on
    // this thread to quiet the instance.
    while (workersLeft.load() > 0) {
      instance->QuietIfPossible(0);
      instance->CloseIfIdle(0);
      MF::FileManager::TryToCloseFileWithoutBlocking(path);
      instance->QuietSynchronous(0, 0);
    }
  });
  for (auto& thread : threads) thread.join();
  // The script refers to this test's local counters, so it has to be removed before they go out of
  // scope.
  ML::ModuleStressTester::SetScriptForTesting(nullptr);

  EXPECT_EQ(0, failedBegins.load());
  EXPECT_EQ(0, closedWhileInUse.load());
  EXPECT_GT(quiets.load(), 0);
  EXPECT_EQ(ML::kMLResult_Success, instance->Close());
  EXPECT_EQ("0", mPlugin.Query("instances"));
}

}  // namespace
