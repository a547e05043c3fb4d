/*
 * Drives the queue that runs waiting audio sources on the deferred-media work queue. Starting a
 * source puts it in the waiting list and posts one work call, and a call takes a source and steps
 * it until it is done, stopped or shut down. The work queue is manual, so a test chooses when and
 * on which thread a call runs. Tests that need a source in mid-run use a worker thread and a gate
 * that holds its step, then join the worker before reading the counters.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "AR/AudioWaveformQueue.h"
#include "Importer/Ostravin.h"
#include "MLFoundation/GlobalWorkQueue.h"
#include "ScriptedSource.h"
#include "Source/AudioSourceQueue.h"
#include "ZNK/Listener.h"
#include "ZNK/StationRegistry.h"
#include "ZNK/UIThread.h"

namespace {

using SourceTest::MakeScriptedSource;
using SourceTest::ScriptedSourceRef;

// Gives the base-class pointer, so sources can be compared with those the queue returns.
ML::AudioSourceImpl* Impl(const ScriptedSourceRef& inSource) { return inSource.Get(); }

// The deferred-media work queue runs only when the test says so.
class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before any source starts, so that the work calls land in mWork, where the tests
    // count and run them.
    ML::sDeferredMediaProcessingQueue.Replace(mWork);
    mQueue = ML::GetAudioSourceQueue();
  }
  void TearDown() override {
    mQueue.Reset();
    mWork->Shutdown();
  }

  std::vector<ML::AudioSourceImpl*> Pending() {
    std::vector<ML::AudioSourceImpl*> out;
    for (const auto& s : mQueue->GetPendingSources()) out.push_back(s.Get());
    return out;
  }

  // A step that holds until the test lets it go.
  struct Gate {
    std::promise<void> mEntered;
    std::promise<void> mRelease;
    // Initialized from mRelease, so it must stay declared after it.
    std::shared_future<void> mReleased = mRelease.get_future().share();
    // Good for one step only: the second set_value on a promise throws, and so does the second
    // get_future in WaitEntered.
    void Hold(const ScriptedSourceRef& inSource, int32_t inResult) {
      inSource->mOnStep = [this, inResult] {
        mEntered.set_value();
        mReleased.wait();
        return inResult;
      };
    }
    void WaitEntered() { mEntered.get_future().wait(); }
    void Open() { mRelease.set_value(); }
  };

  ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> mWork = ZNK::ThreadedWorkQueue::CreateManual();
  ZNK::InterfaceRef<ML::AudioSourceQueue> mQueue;
};

TEST_F(QueueTest, WaitingRequestsAreUniqueAndReorderedOnlyOnRequest) {
  ScriptedSourceRef a = MakeScriptedSource(), b = MakeScriptedSource(), c = MakeScriptedSource();
  a->StartProcessing();
  b->StartProcessing();
  c->StartProcessing();
  a->StartProcessing();       // already waiting
  c->PrioritizeProcessing();  // waiting: its place stays
  // Five requests leave three entries in order of arrival. Prioritizing c does not move it, as it
  // was already waiting; only MoveRequestToFront does.
  EXPECT_EQ(Pending(), (std::vector<ML::AudioSourceImpl*>{Impl(a), Impl(b), Impl(c)}));
  EXPECT_EQ(mWork->GetPendingCount(), 3u);  // one work call per insertion
  mQueue->MoveRequestToFront(ML::AudioSourceImplRef(c));
  EXPECT_EQ(Pending(), (std::vector<ML::AudioSourceImpl*>{Impl(c), Impl(a), Impl(b)}));
  ScriptedSourceRef d = MakeScriptedSource();
  // A source that is not waiting can be neither removed nor moved, and neither call may add it.
  mQueue->RemoveRequest(ML::AudioSourceImplRef(d));
  mQueue->MoveRequestToFront(ML::AudioSourceImplRef(d));
  EXPECT_EQ(Pending().size(), 3u);
  // Not yet waiting, so this time prioritizing inserts the source, and at the front.
  d->PrioritizeProcessing();
  EXPECT_EQ(Pending().front(), Impl(d));

  // Three starts and one prioritized insertion make four calls; moving c posted none.
  EXPECT_EQ(mWork->RunPending(), 4u);
  for (auto& s : {a, b, c, d}) EXPECT_EQ(s->mSteps, 1);
  EXPECT_TRUE(Pending().empty());
}

TEST_F(QueueTest, ASourceRunsStepByStepWithTheEmptyStation) {
  ScriptedSourceRef a = MakeScriptedSource();
  a->mRemaining = 3;
  // Set to something else first, so that an empty value afterwards proves the run passed on the
  // empty station.
  a->mLastStation = ZNK::ImmutableString(u"unchanged");
  a->StartProcessing();
  // One work call carries the source through all three steps; it is not posted again between them.
  EXPECT_TRUE(mWork->RunNext());
  EXPECT_EQ(a->mSteps, 3);
  EXPECT_TRUE(a->mLastStation.empty());
  EXPECT_FALSE(mQueue->GetCurrentSource());
}

TEST_F(QueueTest, StoppedWhileWaitingIsNeverStepped) {
  ScriptedSourceRef a = MakeScriptedSource();
  a->StartProcessing();
  a->StopProcessing();
  mWork->RunPending();
  EXPECT_EQ(a->mSteps, 0);
  EXPECT_TRUE(a->IsStopped());
}

TEST_F(QueueTest, StoppedWhileRunningFinishesItsBlockThenIsCancelled) {
  ScriptedSourceRef a = MakeScriptedSource();
  Gate gate;
  // The held step answers 1, so only the stop can keep the run from taking another step.
  gate.Hold(a, 1);
  a->StartProcessing();
  std::thread worker([&] { mWork->RunNext(); });
  gate.WaitEntered();
  EXPECT_EQ(mQueue->GetCurrentSource().Get(), Impl(a));
  a->StartProcessing();  // running: not waiting twice
  EXPECT_TRUE(Pending().empty());
  // Withdraws the start made during the run and also marks the running source, which is cancelled
  // once its step returns.
  a->StopProcessing();
  gate.Open();
  worker.join();
  EXPECT_EQ(a->mSteps, 1);
  EXPECT_EQ(a->mCancels, 1);
  EXPECT_EQ(mWork->GetPendingCount(), 0u);  // the stop dropped the restart
}

TEST_F(QueueTest, AStartJustAfterAStopIsNotLost) {
  ScriptedSourceRef a = MakeScriptedSource();
  a->mRemaining = 2;
  Gate gate;
  gate.Hold(a, 1);
  a->StartProcessing();
  // The client starts again just as the run has seen the stop and is ending.
  a->mOnCancel = [&] {
    a->mOnCancel = nullptr;
    // The gate cannot hold a second step, so the restarted run has to go on without it.
    a->mOnStep = nullptr;
    a->StartProcessing();
  };
  std::thread worker([&] { mWork->RunNext(); });
  gate.WaitEntered();
  a->StopProcessing();
  gate.Open();
  worker.join();
  EXPECT_EQ(a->mCancels, 1);
  // The start made inside the cancel must have posted a work call of its own, as the ending run
  // does not pick the source up again.
  EXPECT_EQ(mWork->RunPending(), 1u);
  EXPECT_EQ(a->mSteps, 3);      // the held step, then the two units of work
  EXPECT_EQ(a->mRemaining, 0);  // the work was finished
}

TEST_F(QueueTest, APausedQueueRunsNoStepUntilResumed) {
  ScriptedSourceRef a = MakeScriptedSource();
  a->mRemaining = 2;
  mQueue->Pause(true);
  a->StartProcessing();
  std::promise<void> done;
  // RunNext does not return while the queue is paused, so it needs its own thread.
  std::thread worker([&] {
    mWork->RunNext();
    done.set_value();
  });
  auto finished = done.get_future();
  // The run holds before its first step; nothing moves while paused.
  while (!mQueue->GetCurrentSource()) std::this_thread::yield();
  // The source becomes current before the run waits out the pause, so the loop above ends although
  // no step was taken.
  EXPECT_EQ(a->mSteps, 0);
  mQueue->Pause(false);
  finished.wait();
  worker.join();
  EXPECT_EQ(a->mSteps, 2);
}

TEST_F(QueueTest, FinalShutdownCancelsWaitingSourcesAndWaitsForTheRunningOne) {
  ScriptedSourceRef running = MakeScriptedSource();
  Gate gate;
  gate.Hold(running, 1);
  running->StartProcessing();
  std::vector<ScriptedSourceRef> waiting{MakeScriptedSource(), MakeScriptedSource(),
                                         MakeScriptedSource()};
  for (auto& s : waiting) s->StartProcessing();
  std::thread worker([&] { mWork->RunNext(); });
  gate.WaitEntered();
  // Shutdown does not return while the step is held, so another thread must open the gate. Since
  // it waits for the cancels first, a shutdown that waited for the running source before
  // cancelling the others would hang here.
  std::thread opener([&] {
    // Let the running step end only once shut-down has cancelled the waiting sources.
    for (auto& s : waiting)
      while (s->mCancels == 0) std::this_thread::yield();
    gate.Open();
  });
  mQueue->Shutdown(true);
  opener.join();
  worker.join();
  EXPECT_TRUE(AR::AudioWaveformQueue::IsShutdown());
  for (auto& s : waiting) {
    EXPECT_EQ(s->mCancels, 1);
    EXPECT_EQ(s->mSteps, 0);
  }
  // The step in progress is allowed to finish; its answer of 1 leads to a cancel instead of a
  // second step.
  EXPECT_EQ(running->mSteps, 1);
  EXPECT_EQ(running->mCancels, 1);
  EXPECT_FALSE(mQueue->GetCurrentSource());

  // A final shut-down stays: a resume does not bring the queue back.
  mQueue->Pause(false);
  ScriptedSourceRef late = MakeScriptedSource();
  late->StartProcessing();
  mWork->RunPending();
  EXPECT_EQ(late->mSteps, 0);
  // A source started too late is cancelled, not left waiting for a run that will never come.
  EXPECT_EQ(late->mCancels, 1);
}

TEST_F(QueueTest, ShutdownOfAPausedQueueEndsTheWaitingRun) {
  ScriptedSourceRef a = MakeScriptedSource(), b = MakeScriptedSource();
  mQueue->Pause(true);
  a->StartProcessing();
  b->StartProcessing();
  std::thread worker([&] { mWork->RunNext(); });
  while (!mQueue->GetCurrentSource()) std::this_thread::yield();
  // Must wake the run held by the pause without a resume. The current source a and the waiting b
  // are then both cancelled without a step.
  mQueue->Shutdown(false);
  worker.join();
  EXPECT_EQ(a->mSteps, 0);
  EXPECT_EQ(a->mCancels, 1);
  EXPECT_EQ(b->mCancels, 1);
  // Only a final shutdown takes the waveform queue down too.
  EXPECT_FALSE(AR::AudioWaveformQueue::IsShutdown());

  // Not final: after a resume the queue takes work again.
  mQueue->Pause(false);
  ScriptedSourceRef c = MakeScriptedSource();
  c->StartProcessing();
  mWork->RunPending();
  EXPECT_EQ(c->mSteps, 1);
}

class Counter : public ZNK::Listener {
 public:
  void HandleMessage(const Pilvart::UTF16String&, const ZNK::Message& inMessage) override {
    if (ZNK::MessageCast<ML::AudioConformationInitStarted>(inMessage)) ++mStarted;
    if (ZNK::MessageCast<ML::AudioConformationInitEnded>(inMessage)) ++mEnded;
  }
  int mStarted = 0, mEnded = 0;
};

TEST_F(QueueTest, InitMessagesAndInterfaces) {
  Counter counter;
  ZNK::StationRegistry::RegisterStation(ML::kStationConformedAudio, &counter);
  mQueue->PostConformationInitStarted();
  mQueue->PostConformationInitEnded();
  ZNK::UIThread::Pump();
  EXPECT_EQ(counter.mStarted, 1);
  EXPECT_EQ(counter.mEnded, 1);
  // The station points to the local counter, so it is disposed of while the counter still exists.
  ZNK::StationRegistry::DisposeStation(ML::kStationConformedAudio);

  ZNK::InterfaceRef<ZNKUnknown> object;
  ML::CreateAudioSourceQueueInstance(object);
  EXPECT_TRUE(ZNK::InterfaceRef<ML::IAudioSourceQueue>(object));
  EXPECT_TRUE(ZNK::InterfaceRef<ZNK::IThreadedQueueRequest>(object));
  // An interface the object lacks gives an empty reference, which shows that the two checks above
  // can fail.
  EXPECT_FALSE(ZNK::InterfaceRef<AR::IAudioSource>(object));
}

}  // namespace
