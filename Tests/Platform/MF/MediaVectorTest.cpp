#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "MF/MediaManager.h"
#include "MF/MediaVector.h"
#include "ZNK/Object.h"

namespace {

// A block of a given weight; the shared count shows whether a slot still holds it.
struct Block {
  std::shared_ptr<int> mData;
  uint64_t mBytes = 0;
  uint64_t GetByteSize() const { return mBytes; }
};

using Vector = MF::MediaVector<Block>;

Vector::Entry Make(int inValue, uint64_t inBytes = 100, int32_t inPriority = 3) {
  return {Block{std::make_shared<int>(inValue), inBytes}, inPriority};
}

TEST(MediaVector, SlotStatesDecideWhoGetsIn) {
  auto manager = MF::GetMediaManager();
  auto v = Vector::Create();
  v->Resize(4);
  Vector::Entry out;
  EXPECT_FALSE(v->Get(0, out));

  v->Set(0, Make(1));
  EXPECT_EQ(v->GetState(0), Vector::kPresent);
  v->Set(0, Make(2));  // present: the old block stays
  ASSERT_TRUE(v->Get(0, out));
  EXPECT_EQ(*out.handle.mData, 1);

  struct Case {
    const char* mWho;
    uint32_t mUnit;
    bool mGetFinds, mPurgeEvicts;
  };
  const Case cases[] = {
      {"reader", Vector::kReaderUnit, true, false},
      {"writer", Vector::kWriterUnit, false, false},
      {"purger", Vector::kPurgerUnit, false, false},
  };
  for (const Case& c : cases) {
    v->AddToStateForTesting(0, c.mUnit);
    Vector::Entry got;
    EXPECT_EQ(v->Get(0, got), c.mGetFinds) << c.mWho;
    v->Purge(0);
    EXPECT_NE(v->GetState(0) & Vector::kPresent, 0u) << c.mWho;
    v->AddToStateForTesting(0, 0u - c.mUnit);
  }

  // A writer inside an empty slot keeps a second writer out.
  v->AddToStateForTesting(1, Vector::kWriterUnit);
  v->Set(1, Make(3));
  v->AddToStateForTesting(1, 0u - Vector::kWriterUnit);
  EXPECT_FALSE(v->Get(1, out));

  EXPECT_TRUE(v->Purge(0));
  EXPECT_EQ(v->GetState(0), 0u);
  EXPECT_FALSE(v->Get(0, out));
}

TEST(MediaVector, TheManagerKeepsTheBudgetByPriorityThenAge) {
  auto manager = MF::GetMediaManager();
  manager->SetByteBudget(300);
  auto v = Vector::Create();
  v->Resize(8);
  v->Set(0, Make(0, 100, 100));  // made by a fallback read: dearer
  v->Set(1, Make(1));
  v->Set(2, Make(2));
  EXPECT_EQ(manager->GetBookedBytes(), 300u);
  Vector::Entry out;
  ASSERT_TRUE(v->Get(1, out));  // touched: now younger than 2
  out = {};
  v->Set(3, Make(3));
  EXPECT_EQ(manager->GetBookedBytes(), 300u);
  EXPECT_FALSE(v->Get(2, out));
  EXPECT_TRUE(v->Get(0, out) && v->Get(1, out) && v->Get(3, out));

  // A block in use is not evicted; it stays booked.
  v->AddToStateForTesting(1, Vector::kReaderUnit);
  v->AddToStateForTesting(3, Vector::kReaderUnit);
  v->Set(4, Make(4));
  EXPECT_TRUE(v->Get(1, out) && v->Get(3, out));
  EXPECT_FALSE(v->Get(0, out));  // the dear block went, as the last one left
  v->AddToStateForTesting(1, 0u - Vector::kReaderUnit);
  v->AddToStateForTesting(3, 0u - Vector::kReaderUnit);

  v->PurgeAll();
  EXPECT_EQ(manager->GetEntryCount(), 0u);
  EXPECT_EQ(manager->GetBookedBytes(), 0u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(v->GetState(i), 0u);
  manager->SetByteBudget(MF::kDefaultMediaByteBudget);
}

TEST(MediaVector, AGoneContainerLeavesNothingBooked) {
  auto manager = MF::GetMediaManager();
  std::weak_ptr<int> held;
  {
    auto v = Vector::Create();
    v->Resize(2);
    auto e = Make(7);
    held = e.handle.mData;
    v->Set(0, e);
  }
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(manager->GetEntryCount(), 0u);
}

// A container whose entry is busy when the manager purges it, and which drops the entry
// itself meanwhile (as a PurgeAll on another thread does): the manager must not book it back.
class DroppingWhilePurged final : public ZNK::Object<MF::IMediaMap> {
 public:
  explicit DroppingWhilePurged(MF::IMediaManager& inManager)
      : mManager(inManager), mId(inManager.RegisterContainer(this)) {}
  ~DroppingWhilePurged() override { mManager.UnregisterContainer(mId); }
  bool Purge(uint32_t inIndex) override {
    mManager.RemoveEntry(inIndex, this);
    return false;  // it was in use when asked
  }
  uint32_t GetId() override { return mId; }

 private:
  MF::IMediaManager& mManager;
  uint32_t mId;
};

TEST(MediaManager, AnEntryDroppedWhileItsPurgeIsUnderWayIsNotBookedBack) {
  auto manager = MF::GetMediaManager();
  const uint64_t budget = manager->GetByteBudget();
  manager->SetByteBudget(1000);
  {
    auto map = ZNK::MakeObject<DroppingWhilePurged>(*manager);
    map->AddRef();  // the test's own reference
    manager->AddEntry(1, 800, 3, 0, map.Get());
    manager->AddEntry(2, 800, 3, 0, map.Get());  // evicts entry 1, which its container drops
    EXPECT_EQ(manager->GetEntryCount(), 1u);
    EXPECT_EQ(manager->GetBookedBytes(), 800u);
    manager->RemoveEntry(2, map.Get());
    map->Release();
  }
  EXPECT_EQ(manager->GetEntryCount(), 0u);
  manager->SetByteBudget(budget);
}

TEST(MediaVector, ConcurrentReadersWritersAndPurgersNeverShareABrokenBlock) {
  auto manager = MF::GetMediaManager();
  manager->SetByteBudget(1000);  // constant eviction
  auto v = Vector::Create();
  constexpr uint32_t kSlots = 16;
  v->Resize(kSlots);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      for (uint32_t i = 0; !stop; ++i) {
        const uint32_t k = (i * 7 + uint32_t(t)) % kSlots;
        v->Set(k, Make(int(k)));
        Vector::Entry out;
        if (v->Get(k, out) && (!out.handle.mData || *out.handle.mData != int(k))) ++bad;
      }
    });
  threads.emplace_back([&] {
    while (!stop) v->PurgeAll();
  });
  for (int i = 0; i < 20000; ++i) {
    Vector::Entry out;
    const uint32_t k = uint32_t(i) % kSlots;
    if (v->Get(k, out) && *out.handle.mData != int(k)) ++bad;
  }
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad, 0);
  v->PurgeAll();
  EXPECT_EQ(manager->GetEntryCount(), 0u);
  manager->SetByteBudget(MF::kDefaultMediaByteBudget);
}

}  // namespace
