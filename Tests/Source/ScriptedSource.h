#pragma once
// An audio source whose steps the test scripts: by default each step does one of a set
// number of units of work; a hook may replace the work, block or throw.

#include <atomic>
#include <functional>

#include "Source/AudioSourceImpl.h"

namespace SourceTest {

class ScriptedSource : public ML::AudioSourceImpl {
 public:
  ScriptedSource() = default;

  int32_t Step(bool inAbort, const ZNK::ImmutableString& inStation) override {
    if (inAbort) return -2;
    StepEntry entry(*this);
    if (!entry.IsFirst()) {
      BackOff();
      return 1;
    }
    ++mSteps;
    mLastStation = inStation;
    if (mOnStep) return mOnStep();
    return --mRemaining > 0 ? 1 : 0;
  }
  void MarkFinished() override { ++mFinishedCalls; }
  void CancelProcessing() override {
    ++mCancels;
    if (mOnCancel) mOnCancel();
  }

  ZNK::Result Read(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, const ZNK::Time&,
                   bool) override {
    ioBuffer.Zero();
    return 0;
  }
  void PrefetchRange(const ZNK::Time&, uint32_t) override {}
  ZNK::Result ReadCached(const ZNK::Time&, AR::AudioBuffer&) override { return 0; }
  ZNK::Result ReadCachedVariant(const ZNK::Time&, AR::AudioBuffer&) override { return 0; }
  bool IsFinished(bool) override { return mFinishedCalls > 0; }
  void RegisterFilesWithBackend(int32_t) override {}
  void NotifyBackendAboutFiles(int32_t, int32_t) override {}
  Pilvart::UTF16String GetFilePath() override { return mPath; }
  Pilvart::UTF16String GetPeakFilePath() override { return {}; }
  ZNK::Result GetSizeOnDisk(uint64_t&) override { return 0; }
  ZNK::Result CopyFiles(const Pilvart::UTF16String&, const Pilvart::UTF16String&) override {
    return 0;
  }
  void RefreshPeakFileGuid() override {}
  void AdvanceForTesting(const ZNK::Time& inTime) { SetProcessedTime(inTime); }
  int32_t GetStepEntryCount() const { return mStepEntryCount.load(); }

  std::atomic<int> mSteps{0};
  std::atomic<int> mRemaining{1};
  std::atomic<int> mCancels{0};
  std::atomic<int> mFinishedCalls{0};
  ZNK::ImmutableString mLastStation;
  Pilvart::UTF16String mPath = u"/media/Take.wav";
  std::function<int32_t()> mOnStep;
  std::function<void()> mOnCancel;
};

using ScriptedSourceRef = ZNK::InterfaceRef<ScriptedSource>;

inline ScriptedSourceRef MakeScriptedSource() { return ZNK::MakeWeakObject<ScriptedSource>(); }

}  // namespace SourceTest
