#pragma once
// Timing statistics: samples in performance-counter ticks, split into low outliers, high
// outliers and the rest around their average. Times it reports are in seconds.
//
// One thread at a time.

#include <cstdint>
#include <ostream>
#include <vector>

namespace ZNK {

class ProfilingSampler {
 public:
  explicit ProfilingSampler(uint32_t inCapacity);

  void AddSample(int64_t inTicks);
  // Empties all three lists; the capacity grows to the sample count if that was larger.
  void Reset();
  // Moves the outliers back, then moves samples below ratio x average to the low and
  // above average / ratio to the high outliers (walking from the last sample). The ratio
  // must lie in (0, 1]: otherwise the input contract fails.
  void ClassifyOutliers(double inRatio);

  double GetAverage() const;  // of the samples without outliers
  double GetHighAverage() const;
  double GetLowAverage() const;
  double GetMax() const;
  double GetMin() const;
  uint32_t GetCount() const { return uint32_t(mSamples.size()); }
  uint32_t GetHighCount() const { return uint32_t(mHigh.size()); }
  uint32_t GetLowCount() const { return uint32_t(mLow.size()); }
  uint32_t GetCapacity() const { return mCapacity; }
  const std::vector<int64_t>& GetSamples() const { return mSamples; }
  const std::vector<int64_t>& GetLowOutliers() const { return mLow; }
  const std::vector<int64_t>& GetHighOutliers() const { return mHigh; }

  // Eight lines: the three averages, the maximum, the minimum and the three counts.
  void Report(std::ostream& ioOut) const;

  // Ticks per second, read once per process.
  static int64_t GetFrequency();
  static int64_t Now();

  // Adds the ticks between its construction and its destruction.
  class Scope {
   public:
    explicit Scope(ProfilingSampler& ioSampler) : mSampler(ioSampler), mStart(Now()) {}
    ~Scope() { mSampler.AddSample(Now() - mStart); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ProfilingSampler& mSampler;
    const int64_t mStart;
  };

 private:
  std::vector<int64_t> mSamples;
  std::vector<int64_t> mLow;
  std::vector<int64_t> mHigh;
  uint32_t mCapacity;
};

}  // namespace ZNK
