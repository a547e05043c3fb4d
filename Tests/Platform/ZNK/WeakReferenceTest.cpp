/*
 * Checks weak references that resolve through a broker which outlives its object. The broker keeps
 * the object's strong count, while handles count their own shares in the broker. Locking a handle
 * gives a strong reference for a scope, or nothing once the object is dead. The tests follow both
 * counts through death, copies, moves and misuse, then race lookups against the last release.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "Support/ContractCapture.h"
#include "ZNK/WeakReference.h"

namespace {

struct IPing : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("7E0B1A52-3C4D-4E5F-8A9B-0C1D2E3F4A5B");
  virtual int Ping() = 0;
};

// Atomic because in the racing test the last release, and with it the destructor, may run on a
// resolver thread.
std::atomic<int> sDestroyed{0};
std::atomic<bool> sResolvedDuringDestruction{false};

// An object that shows whether it is alive: Ping answers 42 until the destructor clears the
// number. While being destroyed it also tries to resolve itself and sets a flag if that succeeds.
class Pinger : public ZNK::WeakObject<IPing, ZNK::IWeakReferenceCapable> {
 public:
  int Ping() override { return mMagic; }
  ~Pinger() override {
    // The handle is still held here, and resolves to nothing: no resurrection.
    ZNK::LockedWeakReference self(GetBrokerHandle());
    ZNK::InterfaceRef<ZNKUnknown> object;
    self.GetRef(object);
    if (object || GetBrokerHandle().IsNull()) sResolvedDuringDestruction = true;
    mMagic = 0;
    ++sDestroyed;
  }

 private:
  int mMagic = 42;
};

class WeakReferenceTest : public testing::Test {
 protected:
  void SetUp() override {
    sDestroyed = 0;
    sResolvedDuringDestruction = false;
  }
  // Runs after the locals of the test body are gone, so destructors at the end of the body are
  // checked too.
  void TearDown() override { EXPECT_FALSE(sResolvedDuringDestruction); }
};

TEST_F(WeakReferenceTest, StrongCountLivesInTheBroker) {
  auto pinger = ZNK::MakeWeakObject<Pinger>();
  ZNK::ReferenceBrokerHandle weak = pinger->GetWeakReference();
  EXPECT_EQ(weak.GetUseCount(), 2);  // the object's own handle and this one
  // Strong references are counted apart from the two handle shares above.
  EXPECT_EQ(pinger->AddRef(), 2);
  EXPECT_EQ(pinger->Release(), 1);

  ZNK::InterfaceRef<ZNK::IWeakReferenceCapable> capable{ZNK::InterfaceRef<IPing>(pinger)};
  ASSERT_TRUE(capable);
  EXPECT_EQ(capable->GetWeakReference(), weak);
  // Drops the extra strong reference so that the broker counts below start from 1.
  capable.Reset();

  // This plain pointer stays usable after the object dies, because weak still holds a share in the
  // broker.
  ZNK::ReferenceBroker* broker = weak.GetBroker();
  int32_t count = -1;
  // Acquiring looks the object up and raises its strong count, 1 to 2, so it needs the matching
  // ReleaseObject that takes it back to 1.
  EXPECT_EQ(broker->AcquireObject(&count), pinger->GetUnknown());
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(broker->ReleaseObject(&count));
  EXPECT_EQ(count, 1);

  pinger.Reset();
  EXPECT_EQ(sDestroyed, 1);
  EXPECT_EQ(weak.GetUseCount(), 1);  // the object let go of its handle
  // After death: nothing is acquired, the count does not move, releasing destroys nothing.
  EXPECT_EQ(broker->AcquireObject(&count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(broker->ReleaseObject(&count));
  EXPECT_EQ(count, 0);
  ZNK::LockedWeakReference locked(weak);
  ZNK::InterfaceRef<IPing> ping;
  locked.GetRef(ping);
  EXPECT_FALSE(ping);
  EXPECT_EQ(sDestroyed, 1);
}

TEST_F(WeakReferenceTest, LockedReferenceKeepsTheObjectAlive) {
  auto pinger = ZNK::MakeWeakObject<Pinger>();
  {
    // The lock holds a strong reference of its own, so the reset on the next line is not the last
    // release.
    ZNK::LockedWeakReference locked(pinger->GetWeakReference());
    pinger.Reset();  // the last strong reference outside
    EXPECT_EQ(sDestroyed, 0);
    ZNK::InterfaceRef<IPing> ping;
    locked.GetRef(ping);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->Ping(), 42);
    ping.Reset();
    EXPECT_EQ(sDestroyed, 0);
  }
  // The end of the block drops the lock's reference, the last one, and only then does the object
  // die.
  EXPECT_EQ(sDestroyed, 1);
  // An empty handle resolves to nothing.
  ZNK::LockedWeakReference none{ZNK::ReferenceBrokerHandle()};
  ZNK::InterfaceRef<ZNKUnknown> object;
  none.GetRef(object);
  EXPECT_FALSE(object);
}

TEST_F(WeakReferenceTest, HandleCopiesAndAssignment) {
  ZNK::ReferenceBrokerHandle a = ZNK::ReferenceBrokerHandle::Create();
  ZNK::ReferenceBroker* broker = a.GetBroker();
  a = a;  // the count is raised before the old share is let go
  EXPECT_EQ(a.GetBroker(), broker);
  EXPECT_EQ(a.GetUseCount(), 1);
  ZNK::ReferenceBrokerHandle b = a;
  EXPECT_EQ(a.GetUseCount(), 2);
  ZNK::ReferenceBrokerHandle c = std::move(b);
  EXPECT_TRUE(b.IsNull());
  EXPECT_EQ(c.GetUseCount(), 2);
  // Assigning lets go of c's old share, so a is again the only holder of the first broker.
  c = ZNK::ReferenceBrokerHandle::Create();
  EXPECT_EQ(a.GetUseCount(), 1);
  EXPECT_NE(c.GetBroker(), broker);
  a.Release();
  EXPECT_TRUE(a.IsNull());
  a.Release();  // releasing an empty handle does nothing
}

TEST_F(WeakReferenceTest, BrokerContracts) {
  OstravinTest::ContractCapture contracts;
  ZNK::ReferenceBrokerHandle handle = ZNK::ReferenceBrokerHandle::Create();
  contracts.ExpectInputContract([&] { handle.GetBroker()->SetObject(nullptr); }, "inObject != NULL",
                                "ZNKReferenceBroker");
  auto pinger = ZNK::MakeWeakObject<Pinger>();
  ZNK::ReferenceBrokerHandle weak = pinger->GetWeakReference();
  // A broker takes its object once: pinger already occupies this one, so a second SetObject is
  // refused.
  contracts.ExpectInputContract([&] { weak.GetBroker()->SetObject(pinger->GetUnknown()); },
                                "mObject == NULL", "ZNKReferenceBroker");
}

// Two threads resolve the weak reference while a third drops the last strong reference:
// each resolver gets a live object or nothing, and the object dies exactly once.
TEST_F(WeakReferenceTest, ResolvingWhileTheLastReferenceGoes) {
  constexpr int kRounds = 2000;
  ZNK::InterfaceRef<IPing> strong;
  ZNK::ReferenceBrokerHandle weak;
  std::atomic<int> resolvedAlive{0}, bad{0};
  // Runs as the completion step of the done barrier while all three threads wait there, so strong
  // and weak are replaced with nobody reading them. std::barrier requires a completion function
  // that does not throw.
  auto prepare = [&]() noexcept {
    strong = ZNK::MakeWeakObject<Pinger>();
    weak = ZNK::InterfaceRef<ZNK::IWeakReferenceCapable>(strong)->GetWeakReference();
  };
  // The completion step only runs at the end of a round, so the first object is made by hand.
  prepare();
  // Lines up the three threads so that the lookups and the reset overlap.
  std::barrier start(3);
  std::barrier done(3, prepare);
  auto resolver = [&] {
    for (int i = 0; i < kRounds; ++i) {
      start.arrive_and_wait();
      {
        // The inner block ends before the done barrier, so a resolver's strong reference is gone
        // before the round is counted.
        ZNK::LockedWeakReference locked(weak);
        ZNK::InterfaceRef<IPing> ping;
        locked.GetRef(ping);
        if (ping) {
          if (ping->Ping() == 42)
            ++resolvedAlive;
          else
            ++bad;
        }
      }
      done.arrive_and_wait();
    }
  };
  std::thread a(resolver), b(resolver);
  for (int i = 0; i < kRounds; ++i) {
    start.arrive_and_wait();
    strong.Reset();
    done.arrive_and_wait();
    // The next round cannot start until this thread arrives, so the count stands still here. After
    // round 0 exactly one object has died.
    EXPECT_EQ(sDestroyed, i + 1);
  }
  a.join();
  b.join();
  // The completion step also ran after the final round and left one more object, hence kRounds + 1
  // below.
  strong.Reset();
  weak.Release();
  EXPECT_EQ(sDestroyed, kRounds + 1);
  EXPECT_EQ(bad, 0);
  // How many lookups win depends on timing, so the number is recorded and not checked.
  RecordProperty("resolvedAlive", resolvedAlive.load());
}

}  // namespace
