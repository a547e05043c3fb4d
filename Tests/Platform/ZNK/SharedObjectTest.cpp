/*
 * Exercises copy-on-write sharing and the single critical section that guards it for every payload
 * type. Static counters in the payload show when a copy or a destruction happened, and a probe
 * thread shows whether the section is held. The tests go from a sole holder, through two holders
 * that part on a write lock, to holders of different types and one emptied by a move.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Support/ContractCapture.h"
#include "ZNK/SharedObject.h"

namespace {

struct Record {
  static inline int sCopies = 0;
  static inline int sDestroyed = 0;
  Record() = default;
  Record(const Record& inOther) : mValue(inOther.mValue) { ++sCopies; }
  ~Record() { ++sDestroyed; }
  int mValue = 1;
};

// Tries the section from a second thread because it is recursive: a try from the thread that holds
// it would succeed and prove nothing. The join finishes the write to got before it is read.
bool LockIsFreeForOthers() {
  bool got = false;
  std::thread([&] {
    ZNK::CriticalSectionTryLock attempt(ZNK::SharedObjectBase::GetCriticalSection());
    got = attempt.IsLocked();
  }).join();
  return got;
}

class SharedObjectTest : public testing::Test {
 protected:
  // The counters are static and would otherwise carry over from the previous test.
  void SetUp() override { Record::sCopies = Record::sDestroyed = 0; }
};

TEST_F(SharedObjectTest, LockForWriteKeepsASoleHoldersRecord) {
  {
    ZNK::SharedObject<Record> data;
    EXPECT_EQ(data.GetUseCount(), 1);
    const Record* before = &data.GetConst();
    // With a use count of 1 nobody else can see the record, so it is locked in place: same
    // address, no copy.
    data.LockForWrite();
    EXPECT_EQ(&data.GetConst(), before);
    EXPECT_EQ(Record::sCopies, 0);
    EXPECT_FALSE(LockIsFreeForOthers());
    data.Get().mValue = 2;
    data.Unlock();
    EXPECT_TRUE(LockIsFreeForOthers());
    EXPECT_EQ(data.GetConst().mValue, 2);
  }
  EXPECT_EQ(Record::sDestroyed, 1);
}

TEST_F(SharedObjectTest, LockForWriteCopiesWhenShared) {
  {
    ZNK::SharedObject<Record> mine;
    mine.Get().mValue = 7;
    ZNK::SharedObject<Record> theirs = mine;
    EXPECT_EQ(mine.GetUseCount(), 2);
    EXPECT_EQ(&mine.GetConst(), &theirs.GetConst());  // Get alone copies nothing
    {
      // Passing true asks for write access. The use count is 2 here, so the record is copied once
      // and mine moves to the copy, leaving each holder with a count of 1.
      ZNK::SharedObjectLock lock(mine, true);
      EXPECT_EQ(Record::sCopies, 1);
      EXPECT_NE(&mine.GetConst(), &theirs.GetConst());
      EXPECT_FALSE(LockIsFreeForOthers());  // the caller holds its new copy locked
      mine.Get().mValue = 8;
    }
    EXPECT_TRUE(LockIsFreeForOthers());
    EXPECT_EQ(theirs.GetConst().mValue, 7);
    EXPECT_EQ(mine.GetConst().mValue, 8);
    EXPECT_EQ(mine.GetUseCount(), 1);
    EXPECT_EQ(theirs.GetUseCount(), 1);
    EXPECT_EQ(Record::sDestroyed, 0);
  }
  // The original and its copy each had one holder left, so both go at the end of the block.
  EXPECT_EQ(Record::sDestroyed, 2);
}

TEST_F(SharedObjectTest, OneLockForEveryTag) {
  ZNK::SharedObject<Record> a;
  ZNK::SharedObject<int> b;
  {
    ZNK::SharedObjectLock lock(b);
    EXPECT_FALSE(LockIsFreeForOthers());
    // The holder may take it again (it is recursive), through any shared object.
    ZNK::SharedObjectLock again(a, true);
  }
  EXPECT_TRUE(LockIsFreeForOthers());
}

TEST_F(SharedObjectTest, EmptyHolderContracts) {
  ZNK::SharedObject<Record> full;
  ZNK::SharedObject<Record> moved = std::move(full);
  EXPECT_TRUE(full.IsEmpty());
  OstravinTest::ContractCapture contracts;
  const std::string condition = "mTag != NULL";
  contracts.ExpectInputContract([&] { full.GetConst(); }, condition, "ZNKSharedObject");
  contracts.ExpectInputContract([&] { full.Get(); }, condition, "ZNKSharedObject");
  contracts.ExpectInputContract([&] { full.Lock(); }, condition, "ZNKSharedObject");
  contracts.ExpectInputContract([&] { full.Unlock(); }, condition, "ZNKSharedObject");
  contracts.ExpectInputContract([&] { full.LockForWrite(); }, condition, "ZNKSharedObject");
  // A refused Lock or LockForWrite must not leave the section held.
  EXPECT_TRUE(LockIsFreeForOthers());
  EXPECT_EQ(moved.GetUseCount(), 1);
}

}  // namespace
