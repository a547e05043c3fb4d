/*
 * Reads audio samples and peaks from a plug-in importer. Initialize supplies the instance and the
 * plug-in's file record and must run first; a read without an instance throws. Read takes a
 * position and ReadNext continues or restarts; both hold an UnquietPeriodGuard, let Refusal decide
 * whether to go on, and pass to CallAudioSelector, which fits the buffer to the plug-in's channel
 * count and fills the request under the instance's lock. A read that fails leaves silence in the
 * buffer. GetPeaks sends its own request in a like way and turns the floats into 16-bit values.
 */
#include "Importer/AudioImporterStream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "ChannelType.h"
#include "Importer/Ostravin.h"
#include "Importer/ResultCodes.h"
#include "Importer/UnquietPeriodGuard.h"
#include "MF/MediaTypes.h"
#include "Pilvart/Contract.h"
#include "PluginSupport/SDKConversions.h"
#include "SDK/ImporterAudio.h"
#include "SDK/ImporterEntry.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/Exception.h"

namespace ML {

namespace {

const void* FirstByteOrNull(const MF::BinaryData& inData) {
  return inData.IsEmpty() ? nullptr : inData.Data();
}

// The instance's lock for one plug-in request: taken to fill the request's private data,
// then kept for the call, or released before it in separate-process mode.
class RequestLock {
 public:
  RequestLock(IImporterInstance& inInstance, bool inSeparateProcess, const char* inSite)
      : mSection(&inInstance.GetCriticalSection()), mSeparateProcess(inSeparateProcess) {
    mSection->Lock(inSite);
  }
  ~RequestLock() { Release(); }
  RequestLock(const RequestLock&) = delete;
  RequestLock& operator=(const RequestLock&) = delete;

  // The request is ready: the call follows.
  void Prepared() {
    if (mSeparateProcess) Release();
  }

 private:
  void Release() {
    // The exchange clears mSection, so when Prepared() has already unlocked, the destructor does
    // nothing and the section is unlocked just once.
    if (mSection) std::exchange(mSection, nullptr)->Unlock();
  }

  ZNK::CriticalSection* mSection;
  bool mSeparateProcess;
};

void RequireBuffer(const AudioBufferView& inBuffer) {
  PLV_INPUT_CONTRACT(inBuffer.mFrameCount >= 0 && inBuffer.mChannelCount >= 0);
  PLV_INPUT_CONTRACT(inBuffer.mChannels || inBuffer.mChannelCount == 0);
}

int16_t ToPeakValue(float inSample) {
  const auto scaled = static_cast<float>(double(inSample) * 32767.0);
  // NaN would pass through std::clamp unchanged and has no integer value to cast to, so it is
  // caught first. As examples, 1.5 scales to 49150.5 and becomes 32767, and -1.0 becomes -32767.
  if (std::isnan(scaled)) return 0;
  // Plug-ins may report peaks beyond full scale; they must not wrap.
  const float clamped = std::clamp(scaled, -32768.0f, 32767.0f);
  return static_cast<int16_t>(std::nearbyint(clamped));
}

}  // namespace

void AudioBufferView::Zero() const {
  if (!mChannels || mFrameCount <= 0) return;
  for (int32_t c = 0; c < mChannelCount; ++c)
    if (mChannels[c]) std::fill_n(mChannels[c], mFrameCount, 0.0f);
}

ZNK::InterfaceRef<AudioImporterStream> AudioImporterStream::Create() {
  return ZNK::MakeObject<AudioImporterStream>();
}

void AudioImporterStream::Initialize(const SDKFileInfoRecord& inRecord,
                                     ImporterInstanceRef inInstance, bool inIsLegacy,
                                     bool inSynthetic, const ZNK::FrameRate& inReferenceRate) {
  mInstance = std::move(inInstance);
  mRate = ZNK::FrameRate(double(inRecord.audioSampleRate));
  mMediaKind = inRecord.durationMode != 0 ? MF::kMediaKind_OpenEnded : MF::kMediaKind_Ordinary;

  const auto defaultDuration =
      ZNK::Time::FromTicks((inIsLegacy ? kLegacyDefaultDurationSeconds : kDefaultDurationSeconds) *
                           ZNK::kTicksPerSecond);
  // The order decides: a still takes the default length even if it has video, and the audio
  // duration counts only for a file that is neither.
  if (inRecord.isStill) {
    mDuration = defaultDuration;
  } else if (inRecord.hasVideo) {
    const ZNK::FrameRate videoRate =
        ConvertTDBToFrameRate({0, inRecord.videoTimeScale, inRecord.videoSampleSize});
    if (inRecord.durationMode == 2) {
      mDuration = defaultDuration;
    } else {
      // A plug-in that gives no sample size has no frames to count.
      const int32_t sampleSize = inRecord.videoSampleSize;
      // Only whole frames count: a duration of 300800 with a sample size of 1001 gives 300. The
      // test also keeps out a division by zero.
      const int64_t frames = sampleSize > 0 ? inRecord.videoDuration / sampleSize : 0;
      mDuration = ZNK::Time(frames, videoRate);
    }
  } else {
    const int64_t samples = inRecord.audioDuration;
    mDuration = ZNK::Time(samples, mRate);
    // A length that reaches a later reference frame once ten samples are added is stretched to
    // that frame. At 48000 samples and 25 frames a second a frame is 1920 samples, so only a tiny
    // shortfall is made up. A zero rate means no reference, and the sample length stands.
    if (!inReferenceRate.IsZero()) {
      // Saturates like the time arithmetic: a plug-in may give any 64-bit duration.
      int64_t longer = 0;
      if (__builtin_add_overflow(samples, 10, &longer)) longer = INT64_MAX;
      const ZNK::Time lengthened = ZNK::Time(longer, mRate);
      const int64_t frame = lengthened.ToFrame64(inReferenceRate);
      if (frame > mDuration.ToFrame64(inReferenceRate))
        mDuration = ZNK::Time(frame, inReferenceRate);
    }
  }

  mChannelCount = inRecord.audioChannelCount;
  mChannelType = ChannelTypeFromChannelCount(static_cast<uint32_t>(mChannelCount));
  mIsLegacy = inIsLegacy;
  mSynthetic = inSynthetic;
  mSampleType = SDKToBEAudioSampleType(inRecord.audioSampleType);
  mAudioFlags = static_cast<uint32_t>(inRecord.audioValue);
}

ZNK::Result AudioImporterStream::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  // The class id gives the object itself, so a caller holding an interface can get back to this
  // class; the reference added here belongs to that caller.
  if (outInterface && inIID == kClassID) {
    *outInterface = this;
    AddRef();
    return ZNK::kSuccess;
  }
  return Object::QueryInterface(inIID, outInterface);
}

ZNK::Result AudioImporterStream::CallAudioSelector(const MF::BinaryData& inPrivateData,
                                                   int32_t inSelector, int64_t inPosition,
                                                   const AudioBufferView& ioBuffer,
                                                   int32_t inFrameOffset) {
  const bool separateProcess = Ostravin::GetLoadImportersInSeparateProcess();
  // The offset must not exceed the frame count, or this and the sizes below turn negative. Read
  // keeps to that by capping its lead, and ReadNext passes 0.
  const int32_t frames = ioBuffer.mFrameCount - inFrameOffset;

  // The plug-in writes as many channels as it reported, never as many as the buffer has.
  std::vector<float*> channels;
  std::vector<float> scratch;
  float** channelArrays = const_cast<float**>(ioBuffer.mChannels);
  // The buffer's own pointers serve when the counts match and nothing is skipped. Otherwise a
  // table of mChannelCount pointers is built. With 6 plug-in channels and a buffer of 2, channels
  // 0 and 1 go to the buffer and 2 to 5 into scratch, which is dropped on return; at 512 frames
  // channel 3 starts at index 512. With a wider buffer scratch is empty and the extra channels
  // stay silent.
  if (ioBuffer.mChannelCount != mChannelCount || inFrameOffset != 0) {
    const int32_t shared = std::min(ioBuffer.mChannelCount, mChannelCount);
    scratch.resize(size_t(mChannelCount - shared) * size_t(frames));
    channels.resize(size_t(mChannelCount));
    for (int32_t c = 0; c < mChannelCount; ++c)
      channels[size_t(c)] = c < shared ? ioBuffer.mChannels[c] + inFrameOffset
                                       : scratch.data() + size_t(c - shared) * size_t(frames);
    channelArrays = channels.data();
  }
  // What a plug-in leaves unwritten, a short read or channels the stream lacks, is silence.
  for (int32_t c = 0; c < ioBuffer.mChannelCount; ++c)
    std::fill_n(ioBuffer.mChannels[c] + inFrameOffset, frames, 0.0f);

  ImporterAudioRequest request;
  // Cleared as a whole, so fields not set below reach the plug-in as zero.
  std::memset(&request, 0, sizeof request);
  request.position = inPosition;
  request.frameCount = frames;
  request.channels = channelArrays;
  request.privateSettings = FirstByteOrNull(inPrivateData);

  RequestLock lock(*mInstance, separateProcess, "AudioImporterStream::Read");
  // The private data is fetched under the lock. Prepared() lets go of it only in separate-process
  // mode; otherwise the calls below run locked, both of them on a sequential restart.
  request.privateData = mInstance->GetPrivateData();
  lock.Prepared();
  const ZNK::Guid noOperation;
  if (inSelector == kImporterSelectorImportAudioSequential) {
    // A restart positions the plug-in; only the next read's answer counts.
    mInstance->CallModuleSelector(inPrivateData, kImporterSelectorImportAudioSequential, &request,
                                  noOperation, 0);
    inSelector = kImporterSelectorImportAudioNext;
  }
  return mInstance->CallModuleSelector(inPrivateData, inSelector, &request, noOperation, 0);
}

// Zero or more means the read may go on. A negative result has already silenced the buffer, so
// callers just return it. The guard's failure comes before the channel count.
ZNK::Result AudioImporterStream::Refusal(const UnquietPeriodGuard& inPeriod,
                                         const AudioBufferView& ioBuffer) const {
  ZNK::Result result = 0;
  if (!inPeriod.Succeeded())
    result = inPeriod.GetResult();
  else if (!HasUsableChannelCount())
    result = kMLResult_ImporterGeneralError;
  if (result < 0) ioBuffer.Zero();
  return result;
}

ZNK::Result AudioImporterStream::Read(const MF::BinaryData& inPrivateData,
                                      const AudioBufferView& ioBuffer, const ZNK::Time& inStart,
                                      int32_t) {
  RequireBuffer(ioBuffer);
  if (!mInstance) throw ZNK::NullInterfaceException();
  UnquietPeriodGuard period(mInstance, 0);
  // A legacy stream ends here with the guard's result, so the plug-in isn't asked for samples.
  if (mIsLegacy && period.Succeeded()) return period.GetResult();
  if (const ZNK::Result refused = Refusal(period, ioBuffer); refused < 0) return refused;

  // Before zero there is silence: -1 would ask the plug-in to continue instead.
  int64_t position = inStart.ToFrame64(mRate);
  int32_t lead = 0;
  if (position < 0) {
    // The minimum is taken in 64 bits, as -position can be beyond int32_t. Starting at -100 with
    // 512 frames gives 100 silent frames, and the plug-in is asked for 412 from position 0.
    // Starting at -600 is silence throughout and returns 0 without a call.
    lead = int32_t(std::min<int64_t>(-position, ioBuffer.mFrameCount));
    for (int32_t c = 0; c < ioBuffer.mChannelCount; ++c)
      std::fill_n(ioBuffer.mChannels[c], lead, 0.0f);
    position = 0;
    if (lead == ioBuffer.mFrameCount) return 0;
  }
  const ZNK::Result result =
      CallAudioSelector(inPrivateData, kImporterSelectorImportAudio, position, ioBuffer, lead);
  if (result < 0) ioBuffer.Zero();
  return result;
}

ZNK::Result AudioImporterStream::ReadNext(const MF::BinaryData& inPrivateData,
                                          const AudioBufferView& ioBuffer, bool inRestart) {
  PLV_INPUT_CONTRACT(!mIsLegacy);
  RequireBuffer(ioBuffer);
  if (!mInstance) throw ZNK::NullInterfaceException();
  UnquietPeriodGuard period(mInstance, 0);
  if (const ZNK::Result refused = Refusal(period, ioBuffer); refused < 0) return refused;
  const int64_t position = inRestart ? kImporterAudioPositionStart : kImporterAudioPositionContinue;
  // Without the flag the plain selector is used and the position alone says start or continue.
  // With it a restart has its own selector, which CallAudioSelector turns into two calls.
  int32_t selector = kImporterSelectorImportAudio;
  if (mAudioFlags & kAudioFlagHasSequentialReads)
    selector =
        inRestart ? kImporterSelectorImportAudioSequential : kImporterSelectorImportAudioNext;
  const ZNK::Result result = CallAudioSelector(inPrivateData, selector, position, ioBuffer, 0);
  if (result < 0) ioBuffer.Zero();
  return result;
}

AudioPeaks AudioImporterStream::GetPeaks(const MF::BinaryData& inPrivateData,
                                         const ZNK::Time& inStart, const ZNK::FrameRate& inPeakRate,
                                         uint32_t inPeakCount) {
  AudioPeaks peaks;
  const int32_t channelCount = HasUsableChannelCount() ? mChannelCount : 0;
  peaks.mChannels.resize(size_t(channelCount));
  PLV_INPUT_CONTRACT(!mIsLegacy);
  // The request carries the count as int32_t, so a larger one would not survive the cast below.
  PLV_INPUT_CONTRACT(inPeakCount <= uint32_t(std::numeric_limits<int32_t>::max()));
  if (!mInstance) throw ZNK::NullInterfaceException();
  const bool separateProcess = Ostravin::GetLoadImportersInSeparateProcess();

  const size_t count = inPeakCount;
  // Each block holds its channels end to end, with a pointer to where each one starts: at 100
  // peaks channel 1 begins at index 100. The vectors must not be resized once the pointers are
  // taken.
  std::vector<float> maxima(size_t(channelCount) * count), minima(maxima.size());
  const auto channels = static_cast<size_t>(channelCount);
  std::vector<float*> maximaChannels(channels), minimaChannels(channels);
  for (size_t c = 0; c < size_t(channelCount); ++c) {
    maximaChannels[c] = maxima.data() + c * count;
    minimaChannels[c] = minima.data() + c * count;
  }

  bool succeeded = false;
  {
    // The inner block ends the period and the lock before the conversion below, which needs only
    // local data.
    UnquietPeriodGuard period(mInstance, 0);
    if (period.Succeeded() && channelCount > 0) {
      ImporterPeaksRequest request;
      std::memset(&request, 0, sizeof request);
      request.privateSettings = FirstByteOrNull(inPrivateData);
      request.start = inStart.ToFrame64(mRate);
      request.peakRate = static_cast<float>(inPeakRate.GetValue());
      request.peakCount = static_cast<int32_t>(inPeakCount);
      request.maxima = maximaChannels.data();
      request.minima = minimaChannels.data();
      RequestLock lock(*mInstance, separateProcess, "AudioImporterStream::GetPeaks");
      request.privateData = mInstance->GetPrivateData();
      lock.Prepared();
      succeeded = ZNK::Succeeded(mInstance->CallModuleSelector(
          inPrivateData, kImporterSelectorGetPeaks, &request, ZNK::Guid(), 0));
    }
  }

  for (size_t c = 0; c < size_t(channelCount); ++c) {
    std::vector<AudioPeak>& channel = peaks.mChannels[c];
    // Sized before the success test, so after a failure a channel still has inPeakCount default
    // peaks and callers can index the result the same way.
    channel.resize(count);
    if (!succeeded) continue;
    for (size_t j = 0; j < count; ++j)
      channel[j] = {ToPeakValue(maximaChannels[c][j]), ToPeakValue(minimaChannels[c][j])};
  }
  return peaks;
}

namespace {

// The buffer's channels as a view; the pointers live as long as the holder.
struct BufferChannels {
  // mView points into mPointers, so the holder must outlive any use of the view; a copy's view
  // would still point into the first holder's vector.
  explicit BufferChannels(AR::AudioBuffer& inBuffer) : mPointers(inBuffer.GetChannelCount()) {
    for (uint32_t c = 0; c < inBuffer.GetChannelCount(); ++c) mPointers[c] = inBuffer.GetChannel(c);
    mView = {mPointers.data(), int32_t(mPointers.size()), int32_t(inBuffer.GetFrameCount())};
  }
  std::vector<float*> mPointers;
  AudioBufferView mView;
};

}  // namespace

ZNK::Result AudioImporterStream::Read(const MF::BinaryData& inPrivateData,
                                      AR::AudioBuffer& ioBuffer, const ZNK::Time& inStart, bool) {
  // BufferChannels narrows the frame count to int32_t, and this check keeps the value intact.
  PLV_INPUT_CONTRACT(ioBuffer.GetFrameCount() <= uint32_t(std::numeric_limits<int32_t>::max()));
  const BufferChannels channels(ioBuffer);
  return Read(inPrivateData, channels.mView, inStart);
}

ZNK::Result AudioImporterStream::ReadNext(const MF::BinaryData& inPrivateData,
                                          AR::AudioBuffer& ioBuffer, bool inRestart) {
  PLV_INPUT_CONTRACT(ioBuffer.GetFrameCount() <= uint32_t(std::numeric_limits<int32_t>::max()));
  const BufferChannels channels(ioBuffer);
  return ReadNext(inPrivateData, channels.mView, inRestart);
}

void AudioImporterStream::GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) {
  outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
}

}  // namespace ML
