#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "MF/FileManager.h"
#include "ZNK/Object.h"

namespace {

using MF::FileManager;
using ZNK::InterfaceRef;

constexpr int32_t kQuieted = static_cast<int32_t>(0x20070000u);
constexpr int32_t kFileBusy = static_cast<int32_t>(0xa00f0009u);

std::atomic<int> sOwnersAlive{0};

// Behaves like the host's owners: tries its own lock, answers busy while in use, and
// unregisters from inside CloseIfIdle when it closes.
class Owner : public ZNK::Object<MF::IOpenFileOwner> {
 public:
  explicit Owner(Pilvart::UTF16String inPath, int32_t inFileCount = 1)
      : mPath(std::move(inPath)), mFileCount(inFileCount) {
    ++sOwnersAlive;
  }
  ~Owner() override { --sOwnersAlive; }

  void Open(uint32_t inIndex = 0) {
    ASSERT_EQ(FileManager::RegisterOpenFile(this, mPath, inIndex, mFileCount), ZNK::kSuccess);
  }

  int32_t CloseIfIdle(uint32_t inIndex) override {
    ++mAsked;
    if (mBeforeClose) mBeforeClose();
    std::unique_lock lock(mLock, std::try_to_lock);
    if (!lock.owns_lock()) return -1;
    if (mBusy) return kFileBusy;
    FileManager::UnregisterOpenFile(this, inIndex);
    ++mClosed;
    return kQuieted;
  }

  std::mutex mLock;
  bool mBusy = false;
  int mAsked = 0;
  int mClosed = 0;
  std::function<void()> mBeforeClose;

 private:
  Pilvart::UTF16String mPath;
  int32_t mFileCount;
};

InterfaceRef<Owner> MakeOwner(const Pilvart::UTF16String& inPath, int32_t inFileCount = 1) {
  return ZNK::MakeObject<Owner>(inPath, inFileCount);
}

TEST(FileManager, TryToCloseClosesAnIdleFileThroughItsOwnerAndReleasesIt) {
  {
    auto owner = MakeOwner(u"/media/a.wav");
    owner->Open();
    EXPECT_TRUE(FileManager::IsRegistered(owner.Get(), 0));
    EXPECT_EQ(owner->AddRef(), 3);  // the test, the manager, and this call
    owner->Release();

    // The owner unregisters from inside CloseIfIdle: the manager must not hold its lock.
    EXPECT_EQ(FileManager::TryToCloseFileWithoutBlocking(u"/media/a.wav"), ZNK::kSuccess);
    EXPECT_EQ(owner->mClosed, 1);
    EXPECT_FALSE(FileManager::IsRegistered(owner.Get(), 0));
    EXPECT_EQ(FileManager::GetOpenFileCount(), 0u);
  }
  EXPECT_EQ(sOwnersAlive, 0);  // the manager gave its reference back
}

TEST(FileManager, TryToCloseAnswersNegativeAndKeepsBusyOrLockedOwnersOpen) {
  auto busy = MakeOwner(u"/media/a.wav");
  auto idle = MakeOwner(u"/media/a.wav");
  busy->mBusy = true;
  busy->Open();
  idle->Open();
  EXPECT_EQ(FileManager::TryToCloseFileWithoutBlocking(u"/media/a.wav"), kFileBusy);
  EXPECT_TRUE(FileManager::IsRegistered(busy.Get(), 0));
  EXPECT_FALSE(FileManager::IsRegistered(idle.Get(), 0));  // the other owner was still asked

  // Another thread holds the owner's lock: the answer comes at once, without waiting.
  busy->mBusy = false;
  std::promise<void> locked, release;
  std::thread holder([&] {
    std::lock_guard lock(busy->mLock);
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  EXPECT_EQ(FileManager::TryToCloseFileWithoutBlocking(u"/media/a.wav"), -1);
  release.set_value();
  holder.join();
  EXPECT_TRUE(FileManager::IsRegistered(busy.Get(), 0));

  EXPECT_EQ(FileManager::TryToCloseFileWithoutBlocking(u"/media/a.wav"), ZNK::kSuccess);
  EXPECT_EQ(FileManager::GetRegistrationCount(), 0u);
}

TEST(FileManager, TryToCloseAsksOnlyOwnersOfThatExactPath) {
  auto a = MakeOwner(u"/media/a.wav");
  auto upper = MakeOwner(u"/media/A.wav");
  a->Open();
  upper->Open();
  EXPECT_EQ(FileManager::TryToCloseFileWithoutBlocking(u"/media/none.wav"), ZNK::kSuccess);
  EXPECT_EQ(FileManager::TryToCloseFileWithoutBlocking(u"/media/a.wav"), ZNK::kSuccess);
  EXPECT_EQ(a->mClosed, 1);
  EXPECT_EQ(upper->mAsked, 0);
}

TEST(FileManager, AnOwnerThatFailsOrDisappearsMeanwhileIsHandled) {
  // Unregistered by another path before it is asked: its "nothing open" answer is no failure.
  auto gone = MakeOwner(u"/media/a.wav");
  gone->Open();
  gone->mBeforeClose = [&] { FileManager::UnregisterOpenFile(gone.Get(), 0); };
  gone->mBusy = true;
  EXPECT_EQ(FileManager::TryToCloseFileWithoutBlocking(u"/media/a.wav"), ZNK::kSuccess);

  // An owner that throws keeps its file; the manager goes on and answers a failure.
  auto thrower = MakeOwner(u"/media/b.wav");
  auto idle = MakeOwner(u"/media/b.wav");
  thrower->Open();
  idle->Open();
  thrower->mBeforeClose = [] { throw std::runtime_error("plug-in failed"); };
  EXPECT_LT(FileManager::TryToCloseFileWithoutBlocking(u"/media/b.wav"), 0);
  EXPECT_TRUE(FileManager::IsRegistered(thrower.Get(), 0));
  EXPECT_FALSE(FileManager::IsRegistered(idle.Get(), 0));

  // An owner that opens the file again while it is asked: still open, so a failure.
  auto reopener = MakeOwner(u"/media/c.wav");
  reopener->Open();
  reopener->mBeforeClose = [&] { reopener->Open(1); };
  EXPECT_EQ(FileManager::TryToCloseFileWithoutBlocking(u"/media/c.wav"), ZNK::kGenericFailure);
  EXPECT_TRUE(FileManager::IsRegistered(reopener.Get(), 1));
}

TEST(FileManager, RegistrationKeepsCountsPerOwnerAndIndex) {
  auto owner = MakeOwner(u"/media/a.wav", 3);
  owner->Open(0);
  owner->Open(1);
  EXPECT_EQ(FileManager::GetOpenFileCount(), 6u);
  // Registering again (a new file count) replaces the registration.
  EXPECT_EQ(FileManager::RegisterOpenFile(owner.Get(), u"/media/a.wav", 0, 1000), ZNK::kSuccess);
  EXPECT_EQ(FileManager::GetRegistrationCount(), 2u);
  EXPECT_EQ(FileManager::GetOpenFileCount(), 1003u);

  EXPECT_EQ(FileManager::RegisterOpenFile(nullptr, u"/media/a.wav", 0, 1), ZNK::kGenericFailure);
  EXPECT_EQ(FileManager::RegisterOpenFile(owner.Get(), u"/media/a.wav", 2, -1),
            ZNK::kGenericFailure);
  FileManager::UnregisterOpenFile(owner.Get(), 7);  // unknown: ignored
  FileManager::TouchOpenFile(owner.Get(), 7);
  FileManager::UnregisterOpenFile(owner.Get(), 0);
  EXPECT_EQ(FileManager::GetOpenFileCount(), 3u);
  EXPECT_TRUE(FileManager::IsRegistered(owner.Get(), 1));
  FileManager::UnregisterOpenFile(owner.Get(), 1);
  EXPECT_EQ(FileManager::GetRegistrationCount(), 0u);
}

TEST(FileManager, CloseIdleFilesClosesLeastRecentlyUsedIdleFilesDownToTheLimit) {
  std::vector<InterfaceRef<Owner>> owners;
  for (int i = 0; i < 4; ++i) {
    owners.push_back(MakeOwner(u"/media/" + Pilvart::UTF16String(1, char16_t(u'a' + i)), 2));
    owners.back()->Open();
  }
  EXPECT_EQ(FileManager::GetOpenFileLimit(), FileManager::kDefaultOpenFileLimit);
  EXPECT_EQ(FileManager::CloseIdleFiles(), 0u);  // within the limit: nobody is asked

  // Use order now: 1, 2, 0 (oldest first: 3 was touched last). 1 is busy.
  FileManager::TouchOpenFile(owners[1].Get(), 0);
  FileManager::TouchOpenFile(owners[2].Get(), 0);
  FileManager::TouchOpenFile(owners[0].Get(), 0);
  FileManager::TouchOpenFile(owners[3].Get(), 0);
  owners[1]->mBusy = true;
  FileManager::SetOpenFileLimit(4);
  EXPECT_EQ(FileManager::CloseIdleFiles(), 2u);
  EXPECT_EQ(owners[1]->mAsked, 1);
  EXPECT_EQ(owners[2]->mClosed, 1);
  EXPECT_EQ(owners[0]->mClosed, 1);
  EXPECT_EQ(owners[3]->mAsked, 0);  // the limit was reached before the newest
  EXPECT_EQ(FileManager::GetOpenFileCount(), 4u);

  FileManager::SetOpenFileLimit(0);
  owners[1]->mBusy = false;
  EXPECT_EQ(FileManager::CloseIdleFiles(), 2u);
  EXPECT_EQ(FileManager::GetRegistrationCount(), 0u);
}

TEST(FileManager, OwnersMayRegisterAndCloseFromManyThreadsWhileItCloses) {
  FileManager::SetOpenFileLimit(0);
  std::vector<InterfaceRef<Owner>> owners;
  for (int i = 0; i < 8; ++i) owners.push_back(MakeOwner(u"/media/shared.wav"));
  std::atomic<bool> stop{false};
  std::vector<std::thread> users;
  for (auto& owner : owners) {
    users.emplace_back([&stop, owner] {
      while (!stop) {
        owner->Open();
        FileManager::TouchOpenFile(owner.Get(), 0);
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    FileManager::CloseIdleFiles();
    FileManager::TryToCloseFileWithoutBlocking(u"/media/shared.wav");
  }
  stop = true;
  for (auto& user : users) user.join();
  for (auto& owner : owners) FileManager::UnregisterOpenFile(owner.Get(), 0);
  EXPECT_EQ(FileManager::GetOpenFileCount(), 0u);
  owners.clear();
  EXPECT_EQ(sOwnersAlive, 0);
}

}  // namespace
