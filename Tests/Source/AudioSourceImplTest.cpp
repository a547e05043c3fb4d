/*
 * Exercises one audio source on its own: format and block count from Init, error reporting, the
 * loop in ProcessSynchronously, the exclusion between steps, and its place in the queue. The
 * sources are scripted: mOnStep and mRemaining decide what a step does, while mSteps, mCancels and
 * mFinishedCalls record what happened. The fixture installs a manually run work queue, so started
 * sources stay waiting, and sends the step back-off to a recorder. Threads appear only where a
 * step has to be caught while it is running.
 */
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Importer/ResultCodes.h"
#include "MLFoundation/GlobalWorkQueue.h"
#include "ScriptedSource.h"
#include "Source/AudioSourceImpl.h"
#include "Source/AudioSourceQueue.h"
#include "Support/ContractCapture.h"
#include "ZNK/Listener.h"
#include "ZNK/StationRegistry.h"
#include "ZNK/StationUtils.h"
#include "ZNK/UIThread.h"

namespace {

using SourceTest::MakeScriptedSource;
using SourceTest::ScriptedSourceRef;

// Shared by the whole file and not emptied by the fixture, so a test that compares it must clear
// it first.
std::vector<uint32_t> sBackOffs;
void RecordBackOff(uint32_t inMilliseconds) { sBackOffs.push_back(inMilliseconds); }

class Recorder : public ZNK::Listener {
 public:
  void HandleMessage(const Pilvart::UTF16String&, const ZNK::Message& inMessage) override {
    // The cast gives null for other message types. mCount still counts them, so comparing it with
    // the size of mErrors shows whether anything but errors arrived.
    if (auto* e = ZNK::MessageCast<ML::AudioSourceError>(inMessage)) mErrors.push_back(*e);
    ++mCount;
  }
  std::vector<ML::AudioSourceError> mErrors;
  int mCount = 0;
};

class AudioSourceImplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ML::sDeferredMediaProcessingQueue.Replace(ZNK::ThreadedWorkQueue::CreateManual());
    // The back-off function is set through the class, not on one source, so the previous one is
    // kept for TearDown to put back.
    AudioSourceImpl_previous = ML::AudioSourceImpl::SetStepBackOffForTesting(RecordBackOff);
  }
  void TearDown() override {
    ML::AudioSourceImpl::SetStepBackOffForTesting(AudioSourceImpl_previous);
  }
  ML::AudioSourceImpl::BackOffFunction AudioSourceImpl_previous = nullptr;
};

TEST_F(AudioSourceImplTest, FormatAndBlockCount) {
  struct Case {
    int32_t mChannelType;
    int64_t mFrames;
    uint32_t mChannels, mBlocks;
  };
  // The block count is the frames divided by 65536, rounded down, plus one. So 65535 frames give 1
  // block, 65536 give 2 and 3 * 65536 give 4; an exact multiple gets one block more, and zero
  // frames still get one. Channel types outside 0 to 3 give 0 channels, yet Init succeeds.
  const Case cases[] = {
      {0, 0, 1, 1},      {1, 65535, 2, 1},     {2, 65536, 6, 2},
      {3, 65537, 16, 2}, {4, 3 * 65536, 0, 4}, {-1, 10, 0, 1},
  };
  for (const Case& c : cases) {
    ScriptedSourceRef s = MakeScriptedSource();
    const ZNK::Time d(c.mFrames, ZNK::kFrameRate_Audio48000);
    EXPECT_EQ(s->Init(c.mChannelType, ZNK::kFrameRate_Audio48000, d), ML::kMLResult_Success);
    EXPECT_EQ(s->GetChannelCount(), c.mChannels) << c.mChannelType;
    EXPECT_EQ(s->GetBlockCount(), c.mBlocks) << c.mFrames;
    EXPECT_EQ(s->GetDuration(), d);
    EXPECT_EQ(s->GetChannelType(), c.mChannelType);
    EXPECT_EQ(s->GetSampleType(), 6);
  }
  // A plug-in's absurd duration is refused instead of cut into billions of blocks.
  ScriptedSourceRef s = MakeScriptedSource();
  EXPECT_EQ(s->Init(1, ZNK::kFrameRate_Audio48000, ZNK::kTime_Max),
            ML::kMLResult_AudioSourceReadFailed);
  // Zero marks the refused source; a source with an empty duration would have one block.
  EXPECT_EQ(s->GetBlockCount(), 0u);
}

TEST_F(AudioSourceImplTest, ContractsOfInitAndSetError) {
  OstravinTest::ContractCapture contracts;
  ScriptedSourceRef s = MakeScriptedSource();
  contracts.ExpectInputContract(
      [&] { s->Init(1, ZNK::FrameRate::FromTicksPerFrame(-5292000), ZNK::kTime_Zero); },
      "inFrameRate >= ZNK::kFrameRate_Zero", "AudioSourceImpl");
  contracts.ExpectInputContract(
      [&] { s->Init(1, ZNK::kFrameRate_Audio48000, ZNK::Time::FromTicks(-1)); },
      "inDuration >= ZNK::kTime_Zero", "AudioSourceImpl");
  contracts.ExpectInputContract([&] { s->SetError(ML::kMLResult_Success, {}); },
                                "ZNK::ResultFailed(inError) == true", "AudioSourceImpl");
  // The rejected success code must not have been stored as an error, nor may the two rejected Init
  // calls have left one.
  EXPECT_EQ(s->GetError(), ML::kMLResult_Success);
}

TEST_F(AudioSourceImplTest, SetErrorPostsOnceToAGivenStationOnly) {
  Recorder recorder;
  const Pilvart::UTF16String station = u"Test.Station.Errors";
  ZNK::StationRegistry::RegisterStation(station, &recorder);
  ScriptedSourceRef s = MakeScriptedSource();
  // With an empty station the error is stored and the finish hook runs, but nothing is posted. The
  // single message counted below belongs to the second call.
  s->SetError(ML::kMLResult_AudioFileWriteFailed, ZNK::ImmutableString());
  EXPECT_EQ(s->mFinishedCalls, 1);
  EXPECT_EQ(s->GetError(), ML::kMLResult_AudioFileWriteFailed);
  s->SetError(ML::kMLResult_AudioSourceReadFailed, ZNK::ImmutableString(station));
  // Delivery happens in the pump, so the recorder can be checked only after it.
  ZNK::UIThread::Pump();
  ASSERT_EQ(recorder.mErrors.size(), 1u);
  EXPECT_EQ(recorder.mCount, 1);
  EXPECT_EQ(recorder.mErrors[0].mError, ML::kMLResult_AudioSourceReadFailed);
  EXPECT_EQ(recorder.mErrors[0].mPath, u"/media/Take.wav");
  EXPECT_EQ(recorder.mErrors[0].Clone()->GetMessageID(), ML::AudioSourceError::GetClassMessageID());
  // The station was given a pointer to the local recorder, so it is disposed of before the
  // recorder goes out of scope.
  ZNK::StationRegistry::DisposeStation(station);
}

class Abort : public ZNK::Object<MF::IAbort> {
 public:
  bool IsAborted() override { return mAborted; }
  bool mAborted = false;
};

TEST_F(AudioSourceImplTest, ProcessSynchronouslyMapsTheLastStep) {
  struct Case {
    int32_t mLast;
    ZNK::Result mExpected;
  };
  // A step answers 1 for more work, 0 for done, -1 for failure and -2 for cancelled. Here the
  // first two calls answer 1 and the third answers mLast, so the loop must end after exactly three
  // calls. In the failing case the step sets the error itself, and that same code is expected
  // back.
  for (const Case& c : {Case{0, 0}, Case{-1, ML::kMLResult_AudioSourceReadFailed},
                        Case{-2, ML::kMLResult_Cancelled}}) {
    ScriptedSourceRef s = MakeScriptedSource();
    int calls = 0;
    s->mOnStep = [&] {
      if (++calls < 3) return 1;
      if (c.mLast == -1) s->SetError(ML::kMLResult_AudioSourceReadFailed, {});
      return c.mLast;
    };
    EXPECT_EQ(s->ProcessSynchronously(nullptr, ZNK::ImmutableString(u"S")), c.mExpected);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(s->mLastStation, ZNK::ImmutableString(u"S"));
  }

  // An abort that answers true: one step call, which gives up at once.
  ScriptedSourceRef s = MakeScriptedSource();
  s->mRemaining = 100;
  auto abort = ZNK::MakeObject<Abort>();
  abort->mAborted = true;
  EXPECT_EQ(s->ProcessSynchronously(ZNK::InterfaceRef<MF::IAbort>(abort), {}),
            ML::kMLResult_Cancelled);
  EXPECT_EQ(s->mSteps, 0);

  ZNK::InterfaceRef<ML::AudioSourceQueue> queue = ML::GetAudioSourceQueue();
  // The queue's flag cancels a synchronous run even without an abort object. It lives in the
  // queue, not in the source, so it must be cleared before the next run can finish its two units
  // of work.
  queue->SetConformationAborted(true);
  EXPECT_EQ(s->ProcessSynchronously(nullptr, {}), ML::kMLResult_Cancelled);
  queue->SetConformationAborted(false);
  s->mRemaining = 2;
  EXPECT_EQ(s->ProcessSynchronously(nullptr, {}), 0);
  EXPECT_EQ(s->mSteps, 2);
}

TEST_F(AudioSourceImplTest, AStepRunningKeepsOtherStepsAndCancelsOut) {
  ScriptedSourceRef s = MakeScriptedSource();
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  // Blocks the first step inside the source. The promise can be set only once, so a second step
  // that got into this hook would throw.
  s->mOnStep = [&] {
    entered.set_value();
    released.wait();
    return 0;
  };
  std::thread first([&] { s->Step(false, {}); });
  entered.get_future().wait();
  sBackOffs.clear();
  // The refused step answers 1, as if work were left, so a calling loop tries again; it backs off
  // once for 50 ms rather than spinning.
  EXPECT_EQ(s->Step(false, {}), 1);
  EXPECT_EQ(sBackOffs, std::vector<uint32_t>{50});
  s->CancelIfIdle();
  EXPECT_EQ(s->mCancels, 0);
  release.set_value();
  // Opening the gate is not enough: the step must have left the source before CancelIfIdle can
  // find it idle.
  first.join();
  s->CancelIfIdle();
  EXPECT_EQ(s->mCancels, 1);
  EXPECT_EQ(s->GetStepEntryCount(), 0);
}

TEST_F(AudioSourceImplTest, AStepThatThrowsStillLeaves) {
  ScriptedSourceRef s = MakeScriptedSource();
  // The return type is spelled out because a lambda that only throws would otherwise return void.
  // If the throw left the entry count raised, later steps would be turned away as though one were
  // still running.
  s->mOnStep = []() -> int32_t { throw std::runtime_error("step"); };
  EXPECT_THROW(s->Step(false, {}), std::runtime_error);
  EXPECT_EQ(s->GetStepEntryCount(), 0);
  s->mOnStep = nullptr;
  EXPECT_EQ(s->Step(false, {}), 0);
}

TEST_F(AudioSourceImplTest, AnswersItsInterfacesAndClassID) {
  ScriptedSourceRef s = MakeScriptedSource();
  ZNK::InterfaceRef<AR::IAudioSource> audio(s);
  ASSERT_TRUE(audio);
  EXPECT_TRUE(ZNK::InterfaceRef<MF::ISource>(audio));
  EXPECT_TRUE(ZNK::InterfaceRef<AR::IAsyncAudioSource>(audio));
  EXPECT_TRUE(ZNK::InterfaceRef<AR::IAudioSourceFile>(audio));
  EXPECT_TRUE(ZNK::InterfaceRef<ZNK::IWeakReferenceCapable>(audio));
  ML::AudioSourceImplRef impl(audio);
  // Asking by class ID must lead back to the very same object, not to a wrapper.
  EXPECT_EQ(impl.Get(), static_cast<ML::AudioSourceImpl*>(s.Get()));
  void* out = nullptr;
  EXPECT_EQ(s->QueryInterface(ML::AudioPeakFile::kClassID, &out), ML::kMLResult_InterfaceNotFound);
}

TEST_F(AudioSourceImplTest, MoveToFrontOnlyBeforeAnyWork) {
  ZNK::InterfaceRef<ML::AudioSourceQueue> queue = ML::GetAudioSourceQueue();
  ScriptedSourceRef a = MakeScriptedSource(), b = MakeScriptedSource();
  a->StartProcessing();
  b->StartProcessing();
  // One block's worth of frames counts as work done, which bars this source from moving ahead.
  // From the order a, b, moving b gives b, a, and the request for a then changes nothing.
  a->AdvanceForTesting(ZNK::Time(65536, ZNK::kFrameRate_Audio48000));
  auto pending = queue->GetPendingSources();
  b->MoveToFrontIfPending();
  a->MoveToFrontIfPending();  // has done work: stays behind
  pending = queue->GetPendingSources();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].Get(), static_cast<ML::AudioSourceImpl*>(b.Get()));
  a->StopProcessing();
  b->StopProcessing();
  EXPECT_TRUE(queue->GetPendingSources().empty());
  EXPECT_TRUE(a->IsStopped());
}

}  // namespace
