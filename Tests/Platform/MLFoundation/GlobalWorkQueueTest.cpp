#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MLFoundation/GlobalWorkQueue.h"
#include "ZNK/Object.h"

namespace {

using ZNK::InterfaceRef;
using ZNK::ThreadedWorkQueue;

class Request : public ZNK::Object<ZNK::IThreadedQueueRequest> {
 public:
  void Process() override {
    mThread = std::this_thread::get_id();
    ++mRuns;
  }
  std::thread::id mThread;
  std::atomic<int> mRuns{0};
};

TEST(GlobalWorkQueue, TestsPutAManualQueueInPlaceBeforeFirstUse) {
  auto manual = ThreadedWorkQueue::CreateManual();
  ML::sDeferredMediaProcessingQueue.Replace(manual);

  // What the host's code does: take a counted copy, or call through the global.
  InterfaceRef<ThreadedWorkQueue> held = ML::sDeferredMediaProcessingQueue;
  EXPECT_EQ(held.Get(), manual.Get());
  auto request = ZNK::MakeObject<Request>();
  EXPECT_EQ(ML::sDeferredMediaProcessingQueue->QueueRequest(request), ZNK::kSuccess);
  EXPECT_EQ(request->mRuns, 0);
  EXPECT_TRUE(manual->RunNext());
  EXPECT_EQ(request->mRuns, 1);
  EXPECT_EQ(request->mThread, std::this_thread::get_id());

  // The other queue is untouched by the replacement.
  EXPECT_NE(ML::sLowPriorityRenderQueue.Get().Get(), manual.Get());
}

TEST(GlobalWorkQueue, QueuesAreMadeOnceWithOneThreadOfTheirOwn) {
  auto deferred = ML::sDeferredMediaProcessingQueue.Get();
  auto render = ML::sLowPriorityRenderQueue.Get();
  ASSERT_TRUE(deferred);
  ASSERT_TRUE(render);
  EXPECT_NE(deferred.Get(), render.Get());
  EXPECT_EQ(ML::sDeferredMediaProcessingQueue.Get().Get(), deferred.Get());
  EXPECT_EQ(deferred->GetThreadCount(), 1u);
  EXPECT_EQ(render->GetThreadCount(), 1u);

  auto request = ZNK::MakeObject<Request>();
  ASSERT_EQ(deferred->QueueRequest(request), ZNK::kSuccess);
  deferred->WaitUntilIdle();
  EXPECT_EQ(request->mRuns, 1);
  EXPECT_NE(request->mThread, std::this_thread::get_id());
}

TEST(GlobalWorkQueue, AQueueCanBeRemoved) {
  auto before = ML::sLowPriorityRenderQueue.Get();
  ML::sLowPriorityRenderQueue.Replace(nullptr);
  EXPECT_FALSE(ML::sLowPriorityRenderQueue.Get());
  EXPECT_THROW(ML::sLowPriorityRenderQueue->Pause(), ZNK::NullInterfaceException);
  // A holder of the earlier queue keeps a working queue.
  EXPECT_EQ(before->QueueRequest(ZNK::MakeObject<Request>()), ZNK::kSuccess);
  before->WaitUntilIdle();
}

}  // namespace
