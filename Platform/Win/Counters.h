#pragma once
// Windows tick and performance counters and Sleep over the monotonic clock: the counters
// never go back and do not follow changes of the wall clock. A test may put a time source
// of its own under all three, so that code that sleeps or times itself runs at once.

#include <atomic>
#include <cstdint>
#include <memory>

namespace Win {

// Milliseconds since an arbitrary start; wraps after about 49.7 days.
uint32_t GetTickCount();
uint64_t GetTickCount64();

// Counter in units of QueryPerformanceFrequency per second (here nanoseconds). Both answer
// true; a null output answers false.
bool QueryPerformanceCounter(int64_t* outCount);
bool QueryPerformanceFrequency(int64_t* outFrequency);

// Sleep(0) gives up the rest of the time slice.
void Sleep(uint32_t inMilliseconds);

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  // Nanoseconds since an arbitrary start, never decreasing.
  virtual int64_t Now() = 0;
  virtual void Sleep(uint32_t inMilliseconds) = 0;
};

// Time that passes only when a thread sleeps or the test advances it: Sleep moves it on by
// the time asked for and returns at once.
class ManualTimeSource : public TimeSource {
 public:
  int64_t Now() override { return mNow.load(); }
  void Sleep(uint32_t inMilliseconds) override;
  void Advance(int64_t inNanoseconds) { mNow += inNanoseconds; }
  // Milliseconds asked for by all sleeps so far.
  uint64_t SleptMilliseconds() const { return mSlept.load(); }

 private:
  std::atomic<int64_t> mNow{1000000000};
  std::atomic<uint64_t> mSlept{0};
};

// Test seam: the source under the counters and Sleep; null restores the real clock. Returns
// the previous source. Set it while no other thread reads the counters.
std::shared_ptr<TimeSource> SetTimeSource(std::shared_ptr<TimeSource> inSource);

}  // namespace Win
