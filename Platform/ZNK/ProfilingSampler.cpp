/*
 * Collects durations in counter ticks, sets outliers apart and reports averages, extremes and
 * counts. AddSample fills mSamples; ClassifyOutliers then moves the values far from the average
 * into mLow and mHigh, which stay empty until it runs. Ticks become seconds only when a figure is
 * read, through the frequency of the same counter that Now() reads.
 */
#include "ZNK/ProfilingSampler.h"

#include <algorithm>
#include <numeric>

#include "Pilvart/Contract.h"
#include "Win/Counters.h"

namespace ZNK {

namespace {

const char kContractSource[] = "ZNKProfiling";

double AverageTicks(const std::vector<int64_t>& inValues) {
  const int64_t sum = std::accumulate(inValues.begin(), inValues.end(), int64_t(0));
  // With no values the divisor is 1, so the average is 0 and not a division of zero by zero.
  return double(sum) / double(inValues.empty() ? 1 : inValues.size());
}

double Seconds(double inTicks) { return inTicks / double(ProfilingSampler::GetFrequency()); }

}  // namespace

ProfilingSampler::ProfilingSampler(uint32_t inCapacity) : mCapacity(inCapacity) {
  mSamples.reserve(mCapacity);
  mLow.reserve(mCapacity);
  mHigh.reserve(mCapacity);
}

void ProfilingSampler::AddSample(int64_t inTicks) { mSamples.push_back(inTicks); }

void ProfilingSampler::Reset() {
  // Capacity grows to what mSamples holds now, so a next round of that size needs no reallocation:
  // 100 reserved and 250 held gives 250.
  mCapacity = std::max<uint32_t>(mCapacity, uint32_t(mSamples.size()));
  mSamples.clear();
  mLow.clear();
  mHigh.clear();
  mSamples.reserve(mCapacity);
  mLow.reserve(mCapacity);
  mHigh.reserve(mCapacity);
}

void ProfilingSampler::ClassifyOutliers(double inRatio) {
  // The ratio must lie in (0, 1]. Above 1 the limits would cross: ratio 2 with average 20 gives
  // low 40 and high 10.
  PLV_INPUT_CONTRACT_NAMED(inRatio > 0, kContractSource);
  PLV_INPUT_CONTRACT_NAMED(inRatio <= 1, kContractSource);
  // Earlier outliers rejoin the samples first, so each call judges the full set afresh and may use
  // another ratio.
  mSamples.insert(mSamples.end(), mLow.begin(), mLow.end());
  mSamples.insert(mSamples.end(), mHigh.begin(), mHigh.end());
  mLow.clear();
  mHigh.clear();
  if (mSamples.empty()) return;

  const int64_t sum = std::accumulate(mSamples.begin(), mSamples.end(), int64_t(0));
  const int64_t average = sum / int64_t(mSamples.size());
  // Samples 10, 10, 10 and 50 average 20; ratio 0.5 gives the limits 10 and 40. The tens equal the
  // lower limit and are kept, while 50 goes to mHigh.
  const auto low = int64_t(inRatio * double(average));
  const auto high = int64_t(double(average) / inRatio);
  std::vector<int64_t> kept;
  kept.reserve(mSamples.size());
  for (auto it = mSamples.rbegin(); it != mSamples.rend(); ++it) {
    if (*it < low)
      mLow.push_back(*it);
    else if (*it > high)
      mHigh.push_back(*it);
    else
      kept.push_back(*it);
  }
  // The values were walked from last to first, so reversing again restores the order of those
  // kept. mLow and mHigh stay reversed.
  mSamples.assign(kept.rbegin(), kept.rend());
}

double ProfilingSampler::GetAverage() const { return Seconds(AverageTicks(mSamples)); }
double ProfilingSampler::GetHighAverage() const { return Seconds(AverageTicks(mHigh)); }
double ProfilingSampler::GetLowAverage() const { return Seconds(AverageTicks(mLow)); }

double ProfilingSampler::GetMax() const {
  // Right after ClassifyOutliers each value in mHigh exceeds the kept ones, so the maximum is
  // found there if it holds any. GetMin mirrors this with mLow.
  const std::vector<int64_t>& from = mHigh.empty() ? mSamples : mHigh;
  return from.empty() ? 0.0 : Seconds(double(*std::max_element(from.begin(), from.end())));
}

double ProfilingSampler::GetMin() const {
  const std::vector<int64_t>& from = mLow.empty() ? mSamples : mLow;
  return from.empty() ? 0.0 : Seconds(double(*std::min_element(from.begin(), from.end())));
}

void ProfilingSampler::Report(std::ostream& ioOut) const {
  ioOut << "The average time without outliers was " << GetAverage() << "\n";
  ioOut << "The high average time was " << GetHighAverage() << "\n";
  ioOut << "The low average time was " << GetLowAverage() << "\n";
  ioOut << "The max time was " << GetMax() << "\n";
  ioOut << "The min time was " << GetMin() << "\n";
  ioOut << "The count without outliers was " << GetCount() << "\n";
  ioOut << "The high count was " << GetHighCount() << "\n";
  ioOut << "The low count was " << GetLowCount() << "\n";
}

int64_t ProfilingSampler::GetFrequency() {
  static const int64_t sFrequency = [] {
    int64_t frequency = 0;
    Win::QueryPerformanceFrequency(&frequency);
    // A frequency of at least 1 keeps Seconds from dividing by zero.
    return frequency > 0 ? frequency : int64_t(1);
  }();
  return sFrequency;
}

int64_t ProfilingSampler::Now() {
  int64_t ticks = 0;
  Win::QueryPerformanceCounter(&ticks);
  return ticks;
}

}  // namespace ZNK
