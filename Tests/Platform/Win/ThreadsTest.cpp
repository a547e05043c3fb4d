#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Win/CodePage.h"
#include "Win/Interlocked.h"
#include "Win/Threads.h"

namespace {

TEST(WinThreads, PriorityIsAValuePerThread) {
  auto self = Win::GetCurrentThread();
  EXPECT_EQ(Win::GetThreadPriority(self), Win::kThreadPriorityNormal);
  ASSERT_TRUE(Win::SetThreadPriority(self, Win::kThreadPriorityTimeCritical));
  EXPECT_EQ(Win::GetThreadPriority(self), 15);

  int32_t seen = -99;
  bool setOther = false;
  std::thread other([&] {
    seen = Win::GetThreadPriority(Win::GetCurrentThread());  // a fresh thread starts normal
    setOther = Win::SetThreadPriority(Win::GetCurrentThread(), Win::kThreadPriorityLowest);
  });
  other.join();
  EXPECT_EQ(seen, Win::kThreadPriorityNormal);
  EXPECT_TRUE(setOther);
  EXPECT_EQ(Win::GetThreadPriority(self), 15);  // untouched by the other thread

  for (int32_t bad : {3, -3, 16, -16}) EXPECT_FALSE(Win::SetThreadPriority(self, bad)) << bad;
  int notAThread = 0;
  EXPECT_FALSE(Win::SetThreadPriority(&notAThread, 0));
  EXPECT_EQ(Win::GetThreadPriority(&notAThread), Win::kThreadPriorityErrorReturn);
  EXPECT_EQ(Win::GetThreadPriority(self), 15);
  Win::SetThreadPriority(self, Win::kThreadPriorityNormal);
}

TEST(WinThreads, IdsAndInterlockedOperations) {
  EXPECT_EQ(Win::GetCurrentProcessId(), uint32_t(getpid()));
  EXPECT_EQ(Win::GetCurrentThreadId(), uint32_t(getpid()));  // the main thread
  uint32_t other = 0;
  std::thread([&] { other = Win::GetCurrentThreadId(); }).join();
  EXPECT_NE(other, Win::GetCurrentThreadId());

  std::atomic<int32_t> count{-10000000};
  EXPECT_EQ(Win::InterlockedIncrement(count), -9999999);
  EXPECT_EQ(Win::InterlockedAdd(count, 10000000), 1);
  EXPECT_EQ(Win::InterlockedExchangeAdd(count, 2), 1);
  EXPECT_EQ(Win::InterlockedDecrement(count), 2);
  EXPECT_EQ(Win::InterlockedCompareExchange(count, -10000000, 0), 2);  // no match, unchanged
  EXPECT_EQ(count.load(), 2);
  EXPECT_EQ(Win::InterlockedCompareExchange(count, 7, 2), 2);
  EXPECT_EQ(Win::InterlockedExchange(count, 0), 7);
  EXPECT_EQ(Win::InterlockedRead(count), 0);

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) Win::InterlockedIncrement(count);
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(count.load(), 40000);

  EXPECT_FALSE(Win::IsDBCSLeadByte(0x81));
  EXPECT_FALSE(Win::IsDBCSLeadByte(0xE2));
}

}  // namespace
