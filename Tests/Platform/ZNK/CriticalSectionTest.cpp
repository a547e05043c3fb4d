/*
 * Checks that a held section keeps other threads out, lets its holder lock it again, and names the
 * site of the outermost lock until that lock ends. Both tests probe from a fresh thread through
 * one helper, because a try on the holding thread succeeds and would prove nothing.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ZNK/CriticalSection.h"

namespace {

// The join comes before the return, so got is written before it is read. By then the attempt has
// left its scope, so a won lock is released again and the probe leaves the section as it found it.
bool TryFromAnotherThread(ZNK::CriticalSection& inSection) {
  bool got = false;
  std::thread([&] {
    ZNK::CriticalSectionTryLock attempt(inSection, "Other::Try");
    got = attempt.IsLocked();
  }).join();
  return got;
}

TEST(CriticalSection, TryLockFromAnotherThreadFailsWhileHeld) {
  ZNK::CriticalSection section;
  {
    ZNK::CriticalSectionLock lock(section, "Test::Hold");
    EXPECT_FALSE(TryFromAnotherThread(section));
  }
  EXPECT_TRUE(TryFromAnotherThread(section));
  // A try-lock that got the lock holds it for its scope.
  {
    ZNK::CriticalSectionTryLock attempt(section, "Test::Try");
    ASSERT_TRUE(attempt);
    EXPECT_FALSE(TryFromAnotherThread(section));
  }
  EXPECT_TRUE(TryFromAnotherThread(section));
}

TEST(CriticalSection, RecursiveWithOutermostSite) {
  ZNK::CriticalSection section;
  EXPECT_EQ(section.GetSite(), nullptr);
  {
    ZNK::CriticalSectionLock outer(section, "ImporterInstance::Open");
    {
      ZNK::CriticalSectionLock inner(section, "ImporterInstance::QuietSynchronous");
      ZNK::CriticalSectionTryLock again(section, "ImporterInstance::CloseIfIdle");
      EXPECT_TRUE(again.IsLocked());
      EXPECT_STREQ(section.GetSite(), "ImporterInstance::Open");
    }
    EXPECT_STREQ(section.GetSite(), "ImporterInstance::Open");
    EXPECT_FALSE(TryFromAnotherThread(section));
  }
  EXPECT_EQ(section.GetSite(), nullptr);
  EXPECT_TRUE(TryFromAnotherThread(section));
}

}  // namespace
