/*
 * Covers messages, stations and the UI thread's queue as one system. Posting clones a message into
 * a queue, and a pump on the UI thread hands it to the station's listeners. Most tests attach a
 * Recorder to a station of their own, post numbered messages, pump, and compare the sequence
 * numbers received. The queue and the station registry are shared by the process, so a test has to
 * drain what it posts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Pilvart/Config.h"
#include "Pilvart/Debug.h"
#include "ZNK/Listener.h"
#include "ZNK/MessageImpl.h"
#include "ZNK/Object.h"
#include "ZNK/Station.h"
#include "ZNK/StationRegistry.h"
#include "ZNK/StationUtils.h"
#include "ZNK/UIThread.h"

namespace {

using Pilvart::UTF16String;

struct ITracked : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("6B1D0C2E-3F4A-4B5C-8D6E-7F8091A2B3C4");
};
// Counts living Tracked objects, so a test can see when a message's reference lets go. Tests
// expect exact values of 1 and 0, so none may leave an object behind.
std::atomic<int> sTrackedAlive{0};
class Tracked : public ZNK::Object<ITracked> {
 public:
  Tracked() { ++sTrackedAlive; }
  ~Tracked() override { --sTrackedAlive; }
};

class ProgressMessage : public ZNK::MessageImpl<ProgressMessage> {
 public:
  // The message id is a hash of this text, so changing the name changes the id, and two types with
  // the same name would be taken for each other.
  static constexpr char kMessageTypeName[] = "Test::ProgressMessage";
  ProgressMessage(UTF16String inName, float inProgress, int inSource = 0, int inSequence = 0)
      : mName(std::move(inName)), mProgress(inProgress), mSource(inSource), mSequence(inSequence) {}
  UTF16String mName;
  float mProgress;
  int mSource;
  int mSequence;
  // A counted reference carried by the message; it shows whether a queued clone is still alive.
  ZNK::InterfaceRef<ITracked> mHeld;
};

class EmptyMessage : public ZNK::MessageImpl<EmptyMessage> {
 public:
  static constexpr char kMessageTypeName[] = "Test::EmptyMessage";
};

// Records what it receives, and on which thread.
class Recorder : public ZNK::Listener {
 public:
  struct Entry {
    UTF16String mStation;
    ZNK::MessageID mID;
    int mSource;
    int mSequence;
    std::thread::id mThread;
  };
  // The entry is stored before the hook runs, so a message is on record even if the hook throws,
  // removes this listener or disposes the station. A message of another type is recorded with -1
  // for source and sequence.
  void HandleMessage(const UTF16String& inStation, const ZNK::Message& inMessage) override {
    const auto* progress = ZNK::MessageCast<ProgressMessage>(inMessage);
    mEntries.push_back({inStation, inMessage.GetMessageID(), progress ? progress->mSource : -1,
                        progress ? progress->mSequence : -1, std::this_thread::get_id()});
    if (mOnMessage) mOnMessage(inMessage);
  }
  std::vector<int> Sequences() const {
    std::vector<int> out;
    for (const Entry& e : mEntries) out.push_back(e.mSequence);
    return out;
  }
  // Has no lock of its own; it is written during delivery, so tests read it from the pumping
  // thread or after delivery has ended.
  std::vector<Entry> mEntries;
  std::function<void(const ZNK::Message&)> mOnMessage;
};

// A failed ASSERT here returns from this helper alone; the calling test goes on.
void Post(const UTF16String& inStation, int inSequence, bool inImmediate = false) {
  ASSERT_EQ(ZNK::StationUtils::PostMessageToUIThread(
                inStation, ProgressMessage(u"n", 0.f, 0, inSequence), inImmediate),
            ZNK::kSuccess);
}

TEST(MessageID, StableGoldenValuesAndDistinctPerType) {
  struct Golden {
    const char* mName;
    ZNK::MessageID mID;
  };
  // Pinned: ids may be stored or compared across processes, so they must never change.
  for (const Golden& g : {Golden{"", 0xcbf29ce484222325ull}, Golden{"a", 0xaf63dc4c8601ec8cull},
                          Golden{"ML::IndexingRefreshMessage", 0x07483893266c4d8eull},
                          Golden{"ML::AudioSourceError", 0xca45b5875f39484full}}) {
    EXPECT_EQ(ZNK::HashMessageTypeNameToMessageID(g.mName), g.mID) << g.mName;
  }
  EXPECT_EQ(ProgressMessage::GetClassMessageID(),
            ZNK::HashMessageTypeNameToMessageID("Test::ProgressMessage"));
  EXPECT_NE(ProgressMessage::GetClassMessageID(), EmptyMessage::GetClassMessageID());
  EXPECT_EQ(EmptyMessage().GetMessageID(), EmptyMessage::GetClassMessageID());

  const EmptyMessage empty;
  // The cast goes by message type: another type gives null, the right one gives the same object
  // back, not a copy.
  EXPECT_EQ(ZNK::MessageCast<ProgressMessage>(empty), nullptr);
  EXPECT_EQ(ZNK::MessageCast<EmptyMessage>(empty), &empty);
}

TEST(Message, CloneCopiesEveryFieldAndCountedReference) {
  ProgressMessage original(u"clip.wav", 0.25f, 3, 9);
  original.mHeld = ZNK::MakeObject<Tracked>();
  std::unique_ptr<ZNK::Message> copy = original.Clone();
  // Changing the original after cloning shows that the clone holds its own name and its own
  // reference.
  original.mName = u"changed";
  original.mHeld = nullptr;

  const auto* clone = ZNK::MessageCast<ProgressMessage>(*copy);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetMessageID(), ProgressMessage::GetClassMessageID());
  EXPECT_EQ(clone->mName, u"clip.wav");
  EXPECT_EQ(clone->mProgress, 0.25f);
  EXPECT_EQ(clone->mSource, 3);
  EXPECT_EQ(clone->mSequence, 9);
  EXPECT_EQ(sTrackedAlive, 1);  // the clone's reference keeps the object
  copy.reset();
  EXPECT_EQ(sTrackedAlive, 0);
}

TEST(Messaging, PostsFromOtherThreadsAreDeliveredInOrderOnlyByThePump) {
  const UTF16String station = u"Test.Station";
  Recorder recorder;
  ASSERT_EQ(ZNK::StationRegistry::RegisterStation(station, &recorder), ZNK::kSuccess);
  constexpr int kThreads = 4;
  constexpr int kPerThread = 200;
  {
    // The threads join when this vector leaves its scope, so all 800 posts are finished before the
    // checks below.
    std::vector<std::jthread> posters;
    for (int t = 0; t < kThreads; ++t) {
      posters.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          ProgressMessage m(u"n", 0.f, t, i);
          ZNK::StationUtils::PostMessageToUIThread(station, m, false);
          m.mSequence = -1;  // the queued copy is unaffected
        }
      });
    }
  }
  // Posting alone delivers nothing, even after all posters are done.
  EXPECT_TRUE(recorder.mEntries.empty());
  EXPECT_FALSE(ZNK::UIThread::IsUIThread());
  EXPECT_EQ(ZNK::UIThread::GetPendingCount(), size_t(kThreads * kPerThread));

  EXPECT_EQ(ZNK::UIThread::Pump(), size_t(kThreads * kPerThread));
  // The same query was false before the pump: a thread becomes the UI thread by pumping, not by
  // having started the program.
  EXPECT_TRUE(ZNK::UIThread::IsUIThread());
  ASSERT_EQ(recorder.mEntries.size(), size_t(kThreads * kPerThread));
  // Holds the next expected number per poster. Order is guaranteed within one posting thread;
  // messages of different threads may interleave in any way.
  std::vector<int> next(kThreads, 0);
  for (const Recorder::Entry& e : recorder.mEntries) {
    EXPECT_EQ(e.mThread, std::this_thread::get_id());
    EXPECT_EQ(e.mStation, station);
    ASSERT_GE(e.mSource, 0);
    EXPECT_EQ(e.mSequence, next[size_t(e.mSource)]++);
  }
  EXPECT_EQ(ZNK::UIThread::Pump(), 0u);

  // Only the UI thread pumps, and other threads are not it.
  Pilvart::debug::SetContractDialogHandler([](const char*, const char*, int) { return false; });
  // The handler set above answers the broken contract, which then surfaces as an exception. It has
  // to be caught inside this thread, since one escaping a thread function ends the process.
  std::thread([] {
    EXPECT_FALSE(ZNK::UIThread::IsUIThread());
    EXPECT_THROW(ZNK::UIThread::Pump(), Pilvart::config::Error);
  }).join();
}

TEST(Messaging, ImmediateMessagesGoFirstAndCallsKeepTheirPlace) {
  const UTF16String station = u"Test.Order";
  Recorder recorder;
  ZNK::StationRegistry::RegisterStation(station, &recorder);
  std::vector<int> calls;
  Post(station, 1);
  // Stores how many messages had arrived when the call ran, which reveals its place in the queue.
  ZNK::AsyncCallFromMainThread([&] { calls.push_back(int(recorder.mEntries.size())); });
  Post(station, 2, true);
  Post(station, 3);
  Post(station, 4, true);
  ZNK::AsyncCallFromMainThread({});  // empty: ignored

  // Four messages and one call; the empty call is not counted.
  EXPECT_EQ(ZNK::UIThread::Pump(), 5u);
  // Immediate messages overtake the others but keep their own order: 2, 4, then 1, the call, and
  // 3.
  EXPECT_EQ(recorder.Sequences(), (std::vector<int>{2, 4, 1, 3}));
  EXPECT_EQ(calls, std::vector<int>{3});  // after 2, 4 and 1
}

TEST(Messaging, HandlersPostsWaitForTheNextPumpAndNestedPumpsDeliverNothing) {
  const UTF16String station = u"Test.Repost";
  Recorder recorder;
  ZNK::StationRegistry::RegisterStation(station, &recorder);
  size_t nested = 99;
  recorder.mOnMessage = [&](const ZNK::Message& m) {
    int seq = ZNK::MessageCast<ProgressMessage>(m)->mSequence;
    if (seq < 3) Post(station, seq + 1);
    // Message 2 is already queued at this point, and the nested pump still returns 0, so a handler
    // is not entered again while it runs.
    if (seq == 1) nested = ZNK::UIThread::Pump();
  };
  Post(station, 1);
  // Each pump delivers what was queued when it began: 1 posts 2, 2 posts 3, and 3 posts nothing,
  // which leaves the fourth pump empty.
  EXPECT_EQ(ZNK::UIThread::Pump(), 1u);
  EXPECT_EQ(nested, 0u);
  EXPECT_EQ(ZNK::UIThread::Pump(), 1u);
  EXPECT_EQ(ZNK::UIThread::Pump(), 1u);
  EXPECT_EQ(ZNK::UIThread::Pump(), 0u);
  EXPECT_EQ(recorder.Sequences(), (std::vector<int>{1, 2, 3}));
}

TEST(Messaging, ListenersAddedAndRemoved) {
  const UTF16String station = u"Test.Listeners";
  ASSERT_EQ(ZNK::StationRegistry::RegisterStation(station), ZNK::kSuccess);
  Recorder a, b, c;
  EXPECT_EQ(ZNK::StationUtils::AddListener(station, &a), ZNK::kSuccess);
  // Adding the same listener twice succeeds but has no further effect; a receives message 1 once
  // below.
  EXPECT_EQ(ZNK::StationUtils::AddListener(station, &a), ZNK::kSuccess);  // one entry
  EXPECT_EQ(ZNK::StationUtils::AddListener(station, &b), ZNK::kSuccess);
  EXPECT_EQ(ZNK::StationUtils::AddListener(station, &c), ZNK::kSuccess);
  EXPECT_TRUE(ZNK::Failed(ZNK::StationUtils::AddListener(u"Test.Nowhere", &a)));
  EXPECT_TRUE(ZNK::Failed(ZNK::StationUtils::AddListener(station, nullptr)));

  // Removed before delivery: gets nothing.
  Post(station, 1);
  // Message 1 is already queued, so who receives it is settled at delivery and not when it is
  // posted.
  EXPECT_EQ(ZNK::StationUtils::RemoveListener(station, &c), ZNK::kSuccess);
  EXPECT_TRUE(ZNK::Failed(ZNK::StationUtils::RemoveListener(station, &c)));
  ZNK::UIThread::Pump();
  EXPECT_EQ(a.Sequences(), std::vector<int>{1});
  EXPECT_EQ(b.Sequences(), std::vector<int>{1});
  EXPECT_TRUE(c.mEntries.empty());

  // During delivery: a removes itself and b (which then misses the message) and adds c,
  // which the message in delivery does not reach.
  a.mOnMessage = [&](const ZNK::Message&) {
    ZNK::StationUtils::RemoveListener(station, &a);
    ZNK::StationUtils::RemoveListener(station, &b);
    ZNK::StationUtils::AddListener(station, &c);
  };
  Post(station, 2);
  Post(station, 3);
  // Message 2 reaches a, whose hook rewrites the list; message 3, in the same pump, then finds c
  // alone.
  ZNK::UIThread::Pump();
  EXPECT_EQ(a.Sequences(), (std::vector<int>{1, 2}));
  EXPECT_EQ(b.Sequences(), std::vector<int>{1});
  EXPECT_EQ(c.Sequences(), std::vector<int>{3});

  // A destroyed listener has left its stations.
  {
    // Destroyed without being removed by hand. If it stayed on the station's list, message 4 would
    // be delivered to a dead object.
    Recorder gone;
    ZNK::StationUtils::AddListener(station, &gone);
  }
  Post(station, 4);
  ZNK::UIThread::Pump();
  EXPECT_EQ(c.Sequences(), (std::vector<int>{3, 4}));
}

TEST(Messaging, DisposedStationDropsItsPendingMessages) {
  const UTF16String station = u"Test.Disposed";
  Recorder recorder;
  ZNK::StationRegistry::RegisterStation(station, &recorder);
  ProgressMessage holding(u"n", 0.f);
  holding.mHeld = ZNK::MakeObject<Tracked>();
  ZNK::StationUtils::PostMessageToUIThread(station, holding, false);
  // From here on the queued clone alone keeps the object alive.
  holding.mHeld = nullptr;
  Post(station, 1, true);
  EXPECT_EQ(sTrackedAlive, 1);

  // Drops a normal and an immediate message, since one of each is waiting.
  EXPECT_EQ(ZNK::StationRegistry::DisposeStation(station), ZNK::kSuccess);
  EXPECT_EQ(sTrackedAlive, 0);  // the queued copy is released at once
  EXPECT_FALSE(ZNK::StationRegistry::IsStationRegistered(station));
  EXPECT_TRUE(ZNK::Failed(ZNK::StationRegistry::DisposeStation(station)));
  EXPECT_TRUE(
      ZNK::Failed(ZNK::StationUtils::PostMessageToUIThread(station, EmptyMessage(), false)));

  // Registered again under the same name: still nothing of the old registration arrives.
  ZNK::StationRegistry::RegisterStation(station, &recorder);
  // Pending messages belong to the registration they were posted to, not to the name, so a new
  // station of that name starts empty.
  EXPECT_EQ(ZNK::UIThread::Pump(), 0u);
  EXPECT_TRUE(recorder.mEntries.empty());

  // Disposed by a listener during delivery: the remaining listeners get nothing.
  Recorder second;
  ZNK::StationUtils::AddListener(station, &second);
  recorder.mOnMessage = [&](const ZNK::Message&) { ZNK::StationRegistry::DisposeStation(station); };
  Post(station, 2);
  Post(station, 3);
  // Message 2 counts as delivered although its second listener was cut off; message 3 went away
  // with the station and is not counted.
  EXPECT_EQ(ZNK::UIThread::Pump(), 1u);
  EXPECT_EQ(recorder.Sequences(), std::vector<int>{2});
  EXPECT_TRUE(second.mEntries.empty());
}

TEST(Messaging, StationNamesAndUniqueStations) {
  EXPECT_TRUE(ZNK::Failed(ZNK::StationRegistry::RegisterStation(u"")));
  Recorder recorder;
  const UTF16String first = ZNK::StationRegistry::RegisterUniqueStation(&recorder);
  const UTF16String second = ZNK::StationRegistry::RegisterUniqueStation();
  EXPECT_NE(first, second);
  EXPECT_TRUE(ZNK::StationRegistry::IsStationRegistered(first));
  EXPECT_TRUE(ZNK::StationRegistry::IsStationRegistered(second));
  // Registering an existing name keeps its listeners.
  EXPECT_EQ(ZNK::StationRegistry::RegisterStation(first), ZNK::kSuccess);
  Post(first, 7);
  Post(second, 8);
  ZNK::UIThread::Pump();
  EXPECT_EQ(recorder.Sequences(), std::vector<int>{7});
}

TEST(Messaging, RemovalOffTheUIThreadWaitsForTheRunningDelivery) {
  const UTF16String station = u"Test.Waiting";
  Recorder recorder;
  ZNK::StationRegistry::RegisterStation(station, &recorder);
  std::mutex lock;
  std::condition_variable changed;
  bool removerWaits = false;
  bool removerReturned = false;
  bool handlerDone = false;
  bool removedAfterHandler = false;
  // Tells the test that the removal has begun to wait for the running delivery, so no timing guess
  // is needed.
  ZNK::detail::SetDeliveryWaitObserver([&] {
    std::lock_guard guard(lock);
    removerWaits = true;
    changed.notify_all();
  });

  std::promise<void> entered;
  recorder.mOnMessage = [&](const ZNK::Message&) {
    // A promise can be set once, so this handler may run for one message only; the test posts
    // exactly one.
    entered.set_value();
    std::unique_lock guard(lock);
    // Wakes in either case: a removal that returned too early makes the next check fail instead of
    // leaving the test hanging.
    changed.wait(guard, [&] { return removerWaits || removerReturned; });
    EXPECT_FALSE(removerReturned);
    handlerDone = true;
  };
  std::thread remover([&] {
    entered.get_future().wait();
    ZNK::StationUtils::RemoveListener(station, &recorder);
    std::lock_guard guard(lock);
    // Read once the removal has returned. Had it come back during the handler, the flag would
    // still be false, and a caller could destroy a listener that is still in use.
    removedAfterHandler = handlerDone;
    removerReturned = true;
    changed.notify_all();
  });
  Post(station, 1);
  ZNK::UIThread::Pump();
  // The join comes before the flag is read without the lock and before the observer is cleared.
  remover.join();
  EXPECT_TRUE(removedAfterHandler);
  // The observer refers to local variables of this test, so it must be gone before they are.
  ZNK::detail::SetDeliveryWaitObserver({});
}

TEST(Messaging, RunDeliversUntilAskedToStop) {
  const UTF16String station = u"Test.Run";
  Recorder recorder;
  ZNK::StationRegistry::RegisterStation(station, &recorder);
  recorder.mOnMessage = [&](const ZNK::Message& m) {
    // The last of the 50 messages asks for the stop from inside its own delivery, so Run returns
    // with all of them counted.
    if (ZNK::MessageCast<ProgressMessage>(m)->mSequence == 49) ZNK::UIThread::RequestStop();
  };
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) Post(station, i);
  });
  EXPECT_EQ(ZNK::UIThread::Run(), 50u);
  poster.join();
  EXPECT_EQ(recorder.mEntries.size(), 50u);

  // A stop requested from another thread ends a Run with nothing to deliver.
  std::thread stopper([] { ZNK::UIThread::RequestStop(); });
  // The request may come before Run starts or while it waits. Both must end it, so an early
  // request may not be lost.
  EXPECT_EQ(ZNK::UIThread::Run(), 0u);
  stopper.join();
}

TEST(Messaging, AThrowingHandlerLeavesTheRestQueued) {
  const UTF16String station = u"Test.Throwing";
  Recorder recorder;
  ZNK::StationRegistry::RegisterStation(station, &recorder);
  recorder.mOnMessage = [](const ZNK::Message& m) {
    if (ZNK::MessageCast<ProgressMessage>(m)->mSequence == 2) throw std::runtime_error("handler");
  };
  for (int i = 1; i <= 4; ++i) Post(station, i);
  // The exception passes through the pump to its caller after message 1 was delivered and 2 was
  // recorded.
  EXPECT_THROW(ZNK::UIThread::Pump(), std::runtime_error);
  EXPECT_EQ(ZNK::UIThread::GetPendingCount(), 2u);
  // The pump works again after the exception and goes on with 3 and 4; message 2 is not delivered
  // a second time.
  EXPECT_EQ(ZNK::UIThread::Pump(), 2u);
  EXPECT_EQ(recorder.Sequences(), (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
