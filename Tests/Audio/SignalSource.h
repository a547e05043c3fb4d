/*
 * Gives tests audio whose expected peaks can be computed from the same function that makes the
 * samples. MakeSignalSource sets channel type, rate and length first; MakePeaks relies on those
 * and then feeds the signal to the peak file. Peaks and reads both get their samples from Fill, so
 * they agree frame for frame. A test steers the answers through the public members, and a source
 * on which MakePeaks was not called stands for one without a peak file.
 */
#pragma once
// An audio source of the host's family whose samples come from a function of channel and
// frame: every read is counted, reads can be made to fail, and its finished state, peak
// time and peak file are set by the test.

#include <atomic>
#include <functional>

#include "Pilvart/Strings.h"
#include "Source/AudioSourceImpl.h"

namespace WaveformTest {

using Signal = std::function<float(uint32_t inChannel, int64_t inFrame)>;

class SignalSource : public ML::AudioSourceImpl {
 public:
  static constexpr ZNK::Guid kRenderedIID =
      ZNK::Guid::Literal("02F8A641-0380-4C13-B8E4-64B71AE34607");

  // inChannelType is a type, not a count: 1 gives two channels and 3 gives sixteen.
  void Setup(int32_t inChannelType, double inRate, int64_t inFrames, Signal inSignal) {
    mSignal = std::move(inSignal);
    Init(inChannelType, ZNK::FrameRate(inRate), ZNK::Time(inFrames, ZNK::FrameRate(inRate)));
    mFrames = inFrames;
    SetPeakTime(GetDuration());
  }
  // Peaks of the whole signal, in memory.
  void MakePeaks() {
    CreatePeakFile(u"/nonexistent/Signal.pek", ZNK::Guid());
    // Goes in chunks so that a long signal needs no single large buffer. 200000 frames make three
    // chunks of 65536 and a last one of 3392.
    for (int64_t f = 0; f < mFrames; f += 65536) {
      const uint32_t n = uint32_t(std::min<int64_t>(65536, mFrames - f));
      AR::AudioBuffer b = AR::AudioBuffer::Zeroed(GetChannelCount(), n);
      Fill(b, f);
      mPeakFile->AddSamples(b);
    }
  }
  void SetPeakTimeForTesting(const ZNK::Time& inTime) { SetPeakTime(inTime); }

  void Fill(AR::AudioBuffer& ioBuffer, int64_t inFirst) const {
    for (uint32_t c = 0; c < ioBuffer.GetChannelCount(); ++c)
      for (uint32_t i = 0; i < ioBuffer.GetFrameCount(); ++i) {
        const int64_t f = inFirst + i;
        // Frames before 0 or past the end are silence, so mSignal is called only for frames that
        // exist.
        ioBuffer.GetChannel(c)[i] = f >= 0 && f < mFrames ? mSignal(c, f) : 0.0f;
      }
  }

  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override {
    if (mRendered && inIID == kRenderedIID) {
      *outInterface = static_cast<AR::IAudioSource*>(this);
      // The caller gets a reference of its own and has to release it.
      AddRef();
      return 0;
    }
    return AudioSourceImpl::QueryInterface(inIID, outInterface);
  }

  int32_t Step(bool, const ZNK::ImmutableString&) override { return 0; }
  void MarkFinished() override {}
  void CancelProcessing() override {}
  ZNK::Result Read(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, const ZNK::Time& inStart,
                   bool) override {
    Fill(ioBuffer, inStart.ToFrame64(GetFrameRate()));
    return 0;
  }
  void PrefetchRange(const ZNK::Time&, uint32_t) override {}
  ZNK::Result ReadCached(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) override {
    // Forwards so that both ways of reading share the failure switch and a call counts once.
    return ReadCachedVariant(inStart, ioBuffer);
  }
  ZNK::Result ReadCachedVariant(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) override {
    // Counted before the failure check: a failed read counts too, and leaves the buffer untouched.
    ++mReads;
    if (mFailReads) return static_cast<ZNK::Result>(0xa007012fu);
    Fill(ioBuffer, inStart.ToFrame64(GetFrameRate()));
    return 0;
  }
  bool IsFinished(bool) override { return mFinished; }
  void RegisterFilesWithBackend(int32_t) override {}
  void NotifyBackendAboutFiles(int32_t, int32_t) override {}
  Pilvart::UTF16String GetFilePath() override { return {}; }
  Pilvart::UTF16String GetPeakFilePath() override { return {}; }
  ZNK::Result GetSizeOnDisk(uint64_t&) override { return 0; }
  ZNK::Result CopyFiles(const Pilvart::UTF16String&, const Pilvart::UTF16String&) override {
    return 0;
  }
  void RefreshPeakFileGuid() override {}

  // Atomic because the waveform queue's thread uses them while the test's thread may look.
  std::atomic<int> mReads{0};
  std::atomic<bool> mFailReads{false};
  std::atomic<bool> mFinished{true};
  bool mRendered = false;

 private:
  Signal mSignal;
  int64_t mFrames = 0;
};

using SignalSourceRef = ZNK::InterfaceRef<SignalSource>;

inline SignalSourceRef MakeSignalSource(int32_t inChannelType, double inRate, int64_t inFrames,
                                        Signal inSignal) {
  auto source = ZNK::MakeWeakObject<SignalSource>();
  source->Setup(inChannelType, inRate, inFrames, std::move(inSignal));
  return source;
}

}  // namespace WaveformTest
