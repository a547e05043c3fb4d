/*
 * Covers the sample containers and the waveform job queue. Buffers are filled with values that
 * tell their channel and frame, so a sample copied from or to the wrong place shows up as a wrong
 * number. Windows and shells are then laid over such buffers, and the tests check what is written,
 * what is silenced and what stays untouched. The queue test holds one job at a gate, so that the
 * state of the jobs behind it can be checked without a race.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "AR/AudioBuffer.h"
#include "AR/AudioWaveformQueue.h"

namespace {

// The sample is base + channel * 100 + frame: with base 1, channel 1 frame 3 holds 104. Values
// stay distinct as long as a channel has no more than 100 frames.
AR::AudioBuffer Counting(uint32_t inChannels, uint32_t inFrames, float inBase) {
  AR::AudioBuffer b = AR::AudioBuffer::Zeroed(inChannels, inFrames);
  for (uint32_t c = 0; c < inChannels; ++c)
    for (uint32_t f = 0; f < inFrames; ++f) b.GetChannel(c)[f] = inBase + float(c * 100 + f);
  return b;
}

TEST(AudioSubBuffer, CopiesWithinBothBuffersAndSilencesTheRest) {
  struct Case {
    const char* mName;
    uint32_t mWindowChannels, mSourceChannels, mStart, mSourceFrame, mFrames;
  };
  const Case cases[] = {
      {"same shape", 2, 2, 0, 0, 4},
      {"window past the source's channels", 3, 2, 1, 2, 3},
      {"source past the window's channels", 1, 3, 0, 0, 4},
      {"more frames than the window holds", 2, 2, 2, 0, 100},
      {"source frame past its end", 2, 2, 0, 7, 4},
  };
  for (const Case& c : cases) {
    AR::AudioBuffer target = Counting(3, 6, 1000);  // three channels, whatever the window
    const AR::AudioBuffer before = target;
    const AR::AudioBuffer source = Counting(c.mSourceChannels, 8, 0);
    AR::AudioSubBuffer window;
    window.Init(c.mWindowChannels);
    window.Attach(&target, c.mStart);
    window.CopyFrom(source, c.mSourceFrame, c.mFrames);
    // Frames the window can really take: from start 2 in a buffer of 6, a request for 100 comes
    // down to 4.
    const uint32_t n = std::min(c.mFrames, 6 - c.mStart);
    for (uint32_t ch = 0; ch < 3; ++ch)
      for (uint32_t f = 0; f < 6; ++f) {
        float want = before.GetChannel(ch)[f];
        if (f >= c.mStart && f < c.mStart + n) {
          const uint32_t from = c.mSourceFrame + (f - c.mStart);
          // Inside the frame range, whatever has no source is expected as silence, even in target
          // channels beyond the window's own. With source frame 7 of 8, the first frame is copied
          // and the next three are zero.
          const bool has = ch < c.mWindowChannels && ch < c.mSourceChannels && from < 8;
          want = has ? source.GetChannel(ch)[from] : 0.0f;
        }
        ASSERT_EQ(target.GetChannel(ch)[f], want) << c.mName << " channel " << ch << " frame " << f;
      }
  }
  AR::AudioBuffer target = Counting(2, 6, 1);
  AR::AudioSubBuffer window;
  window.Init(2);
  window.Attach(&target, 4);
  window.ZeroRest();
  EXPECT_EQ(target.GetChannel(1)[3], 104.0f);
  EXPECT_EQ(target.GetChannel(1)[4], 0.0f);
  // Moving 10 frames on with 2 left must give an empty window, not a count wrapped below zero.
  window.Advance(10);
  EXPECT_EQ(window.GetFrameCount(), 0u);
}

TEST(AudioSubBuffer, AssignedWindowShiftsToTheEndOfItsBuffer) {
  AR::AudioBuffer target = Counting(2, 6, 0);
  AR::AudioSubBuffer window;
  window.Init(2);
  window.Assign(&target, 2);
  EXPECT_EQ(window.GetFrameCount(), 4u);
  window.ShiftOffset(3);
  EXPECT_EQ(window.GetStartFrame(), 5u);
  EXPECT_EQ(window.GetFrameCount(), 1u);
  // 600 is the source's channel 1, frame 0: 500 + 100 + 0.
  window.CopyFrom(Counting(2, 4, 500), 0, 4);  // only the one frame left is written
  EXPECT_EQ(target.GetChannel(1)[5], 600.0f);
  EXPECT_EQ(target.GetChannel(1)[4], 104.0f);
  // Start 5 plus this offset would wrap to 4 in 32 bits and bring two frames back; the window has
  // to end up empty instead.
  window.ShiftOffset(UINT32_MAX);
  EXPECT_EQ(window.GetFrameCount(), 0u);
}

TEST(AudioBuffer, CopyFromTheStartOfAShorterOrNarrowerSource) {
  AR::AudioBuffer target = Counting(3, 4, 1000);
  // Three frames are asked of a source with two: the third becomes silence and the fourth keeps
  // its old value. The missing third channel is silenced over the same three frames.
  target.CopyFrom(Counting(2, 2, 0), 3);
  const float want[3][4] = {{0, 1, 0, 1003}, {100, 101, 0, 1103}, {0, 0, 0, 1203}};
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t f = 0; f < 4; ++f) EXPECT_EQ(target.GetChannel(c)[f], want[c][f]) << c << f;
}

TEST(AudioBufferShell, ViewsTheSamplesOfAnotherBuffer) {
  AR::AudioBuffer held = Counting(6, 8, 0);
  AR::AudioBufferShell shell;
  shell.Init(2);
  EXPECT_EQ(shell.GetChannel(0), nullptr);
  shell.Assign(held);
  EXPECT_EQ(shell.GetChannelCount(), 2u);
  EXPECT_EQ(shell.GetFrameCount(), 8u);
  EXPECT_EQ(shell.GetChannel(1), held.GetChannel(1));
  EXPECT_EQ(shell.GetChannel(2), nullptr);
  shell.GetChannel(0)[3] = -1.0f;  // writes go to the held samples
  EXPECT_EQ(held.GetChannel(0)[3], -1.0f);

  float mono[4] = {1, 2, 3, 4};
  AR::AudioBufferShell wider;
  wider.Init(4);
  wider.Assign(held = AR::AudioBuffer::Zeroed(1, 4));  // fewer channels than the shell
  EXPECT_EQ(wider.GetChannel(1), nullptr);
  EXPECT_TRUE(wider.SetChannel(1, mono));
  EXPECT_FALSE(wider.SetChannel(4, mono));
  // SetChannel gets a bare pointer with no length, so the frame count must not exceed what mono
  // holds.
  wider.SetFrameCount(4);
  EXPECT_EQ(wider.GetChannel(1)[2], 3.0f);
}

TEST(AudioWaveformQueue, ClearDropsWaitingJobsAndShutdownRefusesMore) {
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  ASSERT_TRUE(AR::AudioWaveformQueue::QueueJob([&] {
    entered.set_value();
    released.wait();
    ++ran;
  }));
  // Without this wait the first job might still be in line, and Clear would drop it or the pending
  // count would be 3.
  entered.get_future().wait();
  AR::AudioWaveformQueue::QueueJob([&] { ran += 10; });
  // Requests queued on the work queue itself wait in the same line.
  class Request final : public ZNK::Object<ZNK::IThreadedQueueRequest> {
   public:
    // Keeps a reference, so the counter has to outlive the request.
    explicit Request(std::atomic<int>& ioRan) : mRan(ioRan) {}
    void Process() override { mRan += 1000; }
    std::atomic<int>& mRan;
  };
  ASSERT_TRUE(ZNK::Succeeded(
      AR::AudioWaveformQueue::GetQueue()->QueueRequest(ZNK::MakeObject<Request>(ran))));
  EXPECT_EQ(AR::AudioWaveformQueue::GetPendingCount(), 2u);
  AR::AudioWaveformQueue::Clear();
  EXPECT_EQ(AR::AudioWaveformQueue::GetPendingCount(), 0u);
  AR::AudioWaveformQueue::QueueJob([&] { ran += 100; });
  // Must precede Shutdown, which waits for the running job and would otherwise never return.
  release.set_value();
  AR::AudioWaveformQueue::Shutdown();  // waits for the running job
  // Every job adds a different power of ten, so the sum tells which ones ran: 11 or 1001 would
  // mean that a cleared job was still run.
  EXPECT_TRUE(ran == 1 || ran == 101) << ran;  // the last job may start before the shut-down
  EXPECT_TRUE(AR::AudioWaveformQueue::IsShutdown());
  EXPECT_TRUE(AR::AudioWaveformQueue::GetQueue()->IsShutdown());
  EXPECT_FALSE(AR::AudioWaveformQueue::QueueJob([] {}));
  EXPECT_EQ(AR::AudioWaveformQueue::CreateAudioWaveformBuffer()->GetPeakLists().size(), 0u);
}

}  // namespace
