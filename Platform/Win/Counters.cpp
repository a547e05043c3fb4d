/*
 * Serves the tick counters, the performance counter and Sleep from one replaceable time source
 * that counts nanoseconds. SourceOwner keeps the source alive, while readers take its raw pointer
 * from an atomic without locking; the mutex serialises SetTimeSource calls.
 */
#include "Win/Counters.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace Win {
namespace {

class SteadyTimeSource : public TimeSource {
 public:
  int64_t Now() override {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  }
  void Sleep(uint32_t inMilliseconds) override {
    if (inMilliseconds == 0)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(inMilliseconds));
  }
};

std::mutex sSourceMutex;
// Never destroyed, so threads that outlive static destruction can still read the time.
std::shared_ptr<TimeSource>& SourceOwner() {
  static auto* sOwner = new std::shared_ptr<TimeSource>(std::make_shared<SteadyTimeSource>());
  return *sOwner;
}
// Read on every call; a function-local static so that callers during start-up find it.
std::atomic<TimeSource*>& Source() {
  static std::atomic<TimeSource*> sSource{SourceOwner().get()};
  return sSource;
}

}  // namespace

void ManualTimeSource::Sleep(uint32_t inMilliseconds) {
  mSlept += inMilliseconds;
  // Widened before multiplying, since 5000 ms is already 5,000,000,000 ns and exceeds 32 bits.
  Advance(int64_t(inMilliseconds) * 1000000);
  std::this_thread::yield();
}

std::shared_ptr<TimeSource> SetTimeSource(std::shared_ptr<TimeSource> inSource) {
  if (!inSource) inSource = std::make_shared<SteadyTimeSource>();
  std::lock_guard<std::mutex> lock(sSourceMutex);
  // After the swap inSource holds the previous source, which is returned so that the caller can
  // put it back later.
  std::swap(SourceOwner(), inSource);
  Source() = SourceOwner().get();
  return inSource;
}

uint64_t GetTickCount64() { return uint64_t(Source().load()->Now() / 1000000); }

// Keeps the low 32 bits. Unsigned subtraction still gives the elapsed time across one wrap: 5 -
// 4294967290 is 11.
uint32_t GetTickCount() { return uint32_t(GetTickCount64()); }

bool QueryPerformanceCounter(int64_t* outCount) {
  if (!outCount) return false;
  *outCount = Source().load()->Now();
  return true;
}

bool QueryPerformanceFrequency(int64_t* outFrequency) {
  if (!outFrequency) return false;
  *outFrequency = 1000000000;
  return true;
}

void Sleep(uint32_t inMilliseconds) { Source().load()->Sleep(inMilliseconds); }

}  // namespace Win
