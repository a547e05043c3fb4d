// The most-recently-used set of quietable instances and the open-file manager: idle files
// are closed, files in use are not.

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "Importer/ImporterInstanceMRU.h"
#include "Importer/ResultCodes.h"
#include "InstanceFixture.h"
#include "MF/FileManager.h"
#include "Support/ProcessStateGuards.h"

namespace {

using OstravinTest::InstanceTest;

// Checks the two ways in which importer files are closed without their user asking: the set of
// recently used quietable instances, which evicts beyond five, and the file manager, which closes
// idle files down to a limit. Instances are made and then passed to OpenAndDescribe, after which
// they count in the set or as open files. A close shows up as IsQuiet on the instance and as a
// QuietFile call logged by the plug-in. Both ways have to pass over an instance that is in use or
// locked, and several tests need a second thread to show this.
class MRUCache : public InstanceTest {
 protected:
  // inFirst keeps file names apart between batches: OpenMany(5, 1) opens clip1 to clip5. The
  // returned references keep the instances alive.
  std::vector<InstanceRef> OpenMany(int inCount, int inFirst = 0) {
    std::vector<InstanceRef> instances;
    for (int i = inFirst; i < inFirst + inCount; ++i) {
      instances.push_back(MakeInstance("clip" + std::to_string(i) + ".mov"));
      OpenAndDescribe(instances.back());
    }
    return instances;
  }
  // The plug-in's instance-data ids of the quiets sent so far.
  std::vector<std::string> QuietedIDs() {
    std::vector<std::string> ids;
    for (const std::string& line : Calls("name=QuietFile")) ids.push_back(Field(line, "priv"));
    return ids;
  }
};

// Holds the lock of an instance on another thread until it is let go.
class LockHolder {
 public:
  explicit LockHolder(ZNK::CriticalSection& inLock)
      : mThread([this, &inLock] {
          ZNK::CriticalSectionLock lock(inLock, "LockHolder");
          mTaken.count_down();
          mRelease.wait();
        }) {
    // The constructor returns only once the other thread has the lock, so code after it can count
    // on the lock being held.
    mTaken.wait();
  }
  ~LockHolder() {
    mRelease.count_down();
    mThread.join();
  }

 private:
  // Members are initialised in order of declaration, and the thread uses both latches as soon as
  // it starts, so they have to stand before it.
  std::latch mTaken{1};
  std::latch mRelease{1};
  std::thread mThread;
};

TEST_F(MRUCache, SixQuietableInstancesLeaveFiveOpen) {
  Script("fileInfo.canBeQuieted = 1\n");
  auto instances = OpenMany(5);
  EXPECT_EQ(5, NewSetEntries());
  EXPECT_TRUE(QuietedIDs().empty());

  instances.push_back(MakeInstance("clip5.mov"));
  OpenAndDescribe(instances.back());
  // The sixth instance pushes out the oldest, whose instance-data id is 1.
  EXPECT_EQ(std::vector<std::string>{"1"}, QuietedIDs());
  EXPECT_TRUE(instances[0]->IsQuiet());
  for (size_t i = 1; i < instances.size(); ++i) EXPECT_FALSE(instances[i]->IsQuiet()) << i;
  const auto live = ML::ImporterInstanceMRU::GetInstancesForTesting();
  ASSERT_EQ(5u, live.size());
  EXPECT_EQ(instances[5], live.front());  // newest first
  EXPECT_EQ(instances[1], live.back());
  EXPECT_EQ(5, NewRegistrations());
}

TEST_F(MRUCache, AnEvictedInstanceInUseStaysOpenAsTheOldestEntry) {
  Script("fileInfo.canBeQuieted = 1\n");
  auto instances = OpenMany(1);
  ASSERT_EQ(ML::kMLResult_Success, instances[0]->UnquietPeriodBegin(0));
  std::vector<InstanceRef> more;
  // The period is this thread's; another thread's adds meet it all the same.
  std::thread([&] { more = OpenMany(5, 1); }).join();
  EXPECT_FALSE(instances[0]->IsQuiet());
  EXPECT_TRUE(QuietedIDs().empty());
  auto live = ML::ImporterInstanceMRU::GetInstancesForTesting();
  // Five new entries plus the busy one, which goes back in at the oldest end instead of being
  // dropped.
  ASSERT_EQ(6u, live.size());
  EXPECT_EQ(instances[0], live.back());

  // The next addition evicts it first again, and the next oldest with it.
  more.push_back(MakeInstance("clip6.mov"));
  OpenAndDescribe(more.back());
  EXPECT_FALSE(instances[0]->IsQuiet());
  // With seven candidates the busy instance is tried first and kept, then clip1 is quieted, which
  // leaves six.
  EXPECT_TRUE(more[0]->IsQuiet());
  live = ML::ImporterInstanceMRU::GetInstancesForTesting();
  ASSERT_EQ(6u, live.size());
  EXPECT_EQ(instances[0], live.back());
  instances[0]->UnquietPeriodEnd();
}

TEST_F(MRUCache, AnEvictedInstanceWhoseLockIsHeldStaysOpen) {
  Script("fileInfo.canBeQuieted = 1\n");
  auto instances = OpenMany(5);
  {
    LockHolder holder(instances[0]->GetCriticalSection());
    instances.push_back(MakeInstance("clip5.mov"));
    // The eviction must not wait for the held lock: the holder lets go only at the end of this
    // scope, so waiting would hang the test.
    OpenAndDescribe(instances.back());
  }
  EXPECT_FALSE(instances[0]->IsQuiet());
  const auto live = ML::ImporterInstanceMRU::GetInstancesForTesting();
  ASSERT_FALSE(live.empty());
  EXPECT_EQ(instances[0], live.back());
  EXPECT_EQ(-1, instances[0]->CloseIfIdle(1));
}

TEST_F(MRUCache, InstancesThatCannotBeQuietedNeverEnter) {
  // Seven is more than the set keeps, so instances that had entered would have caused evictions.
  auto instances = OpenMany(7);
  EXPECT_EQ(0, NewSetEntries());
  EXPECT_TRUE(QuietedIDs().empty());
  for (const auto& instance : instances) EXPECT_FALSE(instance->IsQuiet());
}

TEST_F(MRUCache, TheSetKeepsNothingAlive) {
  Script("fileInfo.canBeQuieted = 1\n");
  auto instances = OpenMany(2);
  ASSERT_EQ(ML::kMLResult_Success, instances[0]->QuietIfPossible(0));
  instances.erase(instances.begin());  // the only counted reference
  // The set holds no counted reference, so the erase destroyed the instance. Its entry remains and
  // is still counted below, but is not among the live instances.
  EXPECT_EQ(1u, ML::ImporterInstanceMRU::GetInstancesForTesting().size());
  EXPECT_EQ("1", mPlugin.Query("instances"));
  EXPECT_EQ(2, NewSetEntries());
  // The dead entry goes with the next change.
  instances.push_back(MakeInstance("clip2.mov"));
  OpenAndDescribe(instances.back());
  // Still two: the dead entry went as clip2 came in.
  EXPECT_EQ(2, NewSetEntries());
}

TEST_F(MRUCache, TheOpenFileManagerClosesTheLeastRecentlyUsedIdleFile) {
  auto instances = OpenMany(3);
  ASSERT_EQ(3, NewOpenFiles());
  // Use marks a file as recent: the first one is used last.
  ASSERT_EQ(ML::kMLResult_Success, instances[0]->UnquietOnce(0));
  // Three files are open, oldest first clip1, clip2, clip0, so a limit of 2 closes just clip1.
  OstravinTest::ScopedOpenFileLimit limit(2);
  EXPECT_EQ(1u, MF::FileManager::CloseIdleFiles());
  EXPECT_FALSE(instances[0]->IsQuiet());
  EXPECT_TRUE(instances[1]->IsQuiet());
  EXPECT_FALSE(instances[2]->IsQuiet());
  EXPECT_EQ(2, NewOpenFiles());

  // A file in use is passed over.
  ASSERT_EQ(ML::kMLResult_Success, instances[2]->UnquietPeriodBegin(0));
  // A limit of 0 asks for both remaining files, but clip2 is in a period, so only clip0 is closed.
  limit.Set(0);
  EXPECT_EQ(1u, MF::FileManager::CloseIdleFiles());
  EXPECT_TRUE(instances[0]->IsQuiet());
  EXPECT_FALSE(instances[2]->IsQuiet());
  instances[2]->UnquietPeriodEnd();
}

TEST_F(MRUCache, AFileAskedForIsGivenUpOnlyWhenNobodyUsesIt) {
  auto instance = MakeInstance();
  OpenAndDescribe(instance);
  const Pilvart::UTF16String path = MediaPath("clip.mov");
  {
    LockHolder holder(instance->GetCriticalSection());
    EXPECT_LT(MF::FileManager::TryToCloseFileWithoutBlocking(path), 0);  // never waits
  }
  ZNK::Result busy = 0;
  ASSERT_EQ(ML::kMLResult_Success, instance->UnquietPeriodBegin(0));
  // The request comes from another thread because the period belongs to the one that began it. The
  // join makes busy readable here.
  std::thread([&] { busy = MF::FileManager::TryToCloseFileWithoutBlocking(path); }).join();
  EXPECT_EQ(ML::kMLResult_FileBusy, busy);
  EXPECT_FALSE(instance->IsQuiet());
  instance->UnquietPeriodEnd();

  EXPECT_EQ(0, MF::FileManager::TryToCloseFileWithoutBlocking(path));
  EXPECT_TRUE(instance->IsQuiet());
  // A single quiet in all shows that the two refused requests sent nothing to the plug-in.
  EXPECT_EQ(1u, Calls("name=QuietFile").size());
  EXPECT_EQ(0, NewRegistrations());
}

}  // namespace
