// The host's one pause switch reaches the audio source queue: a run waits before its first
// step while background work is paused, and goes on when it is resumed.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "Importer/PauseWorkerThreads.h"
#include "MLFoundation/GlobalWorkQueue.h"
#include "ScriptedSource.h"
#include "Source/AudioSourceQueue.h"

namespace {

TEST(PauseAudioSourceQueue, PauseWorkerThreadsHoldsTheQueuesRunsUntilResumed) {
  auto work = ZNK::ThreadedWorkQueue::CreateManual();
  ML::sDeferredMediaProcessingQueue.Replace(work);
  ZNK::InterfaceRef<ML::AudioSourceQueue> queue = ML::GetAudioSourceQueue();
  SourceTest::ScriptedSourceRef source = SourceTest::MakeScriptedSource();
  source->mRemaining = 2;

  ML::PauseWorkerThreads(true);
  source->StartProcessing();
  // Let the work queue hand out the run: only the audio source queue's own pause holds it.
  work->Resume();
  std::promise<void> done;
  std::thread worker([&] {
    work->RunNext();
    done.set_value();
  });
  std::future<void> finished = done.get_future();
  // An unpaused queue would finish the run instead of holding it.
  while (!queue->GetCurrentSource() &&
         finished.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    std::this_thread::yield();
  EXPECT_EQ(0, source->mSteps);
  ML::PauseWorkerThreads(false);
  finished.wait();
  worker.join();
  EXPECT_EQ(2, source->mSteps);

  queue.Reset();
  work->Shutdown();
}

}  // namespace
