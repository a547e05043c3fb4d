/*
 * Runs one waveform generation as a queue request and repeats it while its audio is not yet there.
 * The factory call packs the arguments into a Request, whose Process calls the generator and,
 * after a failed read, blocks on the gate until the time the generator named.
 */
#include "AR/AudioWaveform.h"

#include "ZNK/Object.h"

namespace AR {

namespace {

class Request final : public ZNK::Object<ZNK::IThreadedQueueRequest> {
 public:
  Request(ZNK::InterfaceRef<IAudioWaveformGenerator> inGenerator, ZNK::Time inStart,
          ZNK::Time inEnd, uint32_t inPointCount, AudioWaveformBufferRef inBuffer,
          AudioWaveformGateRef inGate)
      : mGenerator(std::move(inGenerator)),
        mStart(inStart),
        mEnd(inEnd),
        mPointCount(inPointCount),
        mBuffer(std::move(inBuffer)),
        mGate(std::move(inGate)) {}

  void Process() override {
    for (;;) {
      ZNK::Time retry;
      const ZNK::Result result =
          mGenerator->Generate(mStart, mEnd, mPointCount, mBuffer, false, mGate, retry);
      // Success and other failures end the request here; only a failed read is worth repeating,
      // and only with a gate to wait on.
      if (result != kWaveformResult_ReadFailed || !mGate) return;
      // Checked before blocking, since a wait on the waveform queue's single thread holds up the
      // requests behind it.
      if (AudioWaveformQueue::IsAborted() || !mBuffer->IsWanted()) return;
      if (!mGate->WaitUntil(retry)) return;
    }
  }

 private:
  ZNK::InterfaceRef<IAudioWaveformGenerator> mGenerator;
  ZNK::Time mStart;
  ZNK::Time mEnd;
  uint32_t mPointCount;
  AudioWaveformBufferRef mBuffer;
  AudioWaveformGateRef mGate;
};

}  // namespace

ZNK::InterfaceRef<ZNK::IThreadedQueueRequest> AudioWaveformRequest::CreateAudioWaveformRequest(
    const ZNK::InterfaceRef<IAudioWaveformGenerator>& inGenerator, const ZNK::Time& inStart,
    const ZNK::Time& inEnd, uint32_t inPointCount, const AudioWaveformBufferRef& inBuffer,
    const AudioWaveformGateRef& inGate) {
  return ZNK::MakeObject<Request>(inGenerator, inStart, inEnd, inPointCount, inBuffer, inGate);
}

}  // namespace AR
