/*
 * Stands in for a stream that cannot be read yet: its reads succeed at once with zeroed buffers.
 * Create makes the object and runs Init, which keeps the real stream, takes the channel type and
 * duration from it and reports the whole duration as processed, so a client sees a finished source
 * with nothing left to step. The caller gets the source only once Init has succeeded.
 */
#include "Source/NullAudioSource.h"

#include "MF/ISource.h"
#include "Pilvart/Contract.h"

namespace ML {

int32_t NullAudioSource::Create(ZNK::InterfaceRef<AR::IAudioSource> inSource,
                                const MF::BinaryData& inPrivateData,
                                const ZNK::FrameRate& inFrameRate,
                                ZNK::InterfaceRef<AR::IAudioSource>& outSource,
                                const Pilvart::UTF16String& inNamePath,
                                const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
                                const ZNK::ImmutableString& inSourceStation) {
  ZNK::InterfaceRef<NullAudioSource> source = ZNK::MakeWeakObject<NullAudioSource>();
  const int32_t result = source->Init(std::move(inSource), inPrivateData, inFrameRate, inNamePath,
                                      inMediaPath, inStreamIndex, inSourceStation);
  // On a failure outSource keeps what it held, and the half-initialised object goes with the local
  // reference.
  if (!ZNK::Failed(result)) outSource = ZNK::InterfaceRef<AR::IAudioSource>(source);
  return result;
}

ZNK::Result NullAudioSource::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  // Answering the class's own ID lets a caller recognise the placeholder behind an interface; the
  // pointer handed out carries a reference that the caller must release.
  if (outInterface && inIID == kClassID) {
    *outInterface = this;
    AddRef();
    return ZNK::kSuccess;
  }
  return AudioSourceImpl::QueryInterface(inIID, outInterface);
}

int32_t NullAudioSource::Init(ZNK::InterfaceRef<AR::IAudioSource> inSource,
                              const MF::BinaryData& inPrivateData,
                              const ZNK::FrameRate& inFrameRate,
                              const Pilvart::UTF16String& inNamePath,
                              const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
                              const ZNK::ImmutableString& inSourceStation) {
  PLV_INPUT_CONTRACT(inSource != NULL);
  PLV_INPUT_CONTRACT(!inSourceStation.empty());
  mSource = std::move(inSource);
  mNamePath = inNamePath;
  mMediaPath = inMediaPath;
  mStreamIndex = inStreamIndex;
  mSourceStation = inSourceStation;
  // inSource has been moved from, so the stream is reached through mSource from here on.
  ZNK::InterfaceRef<MF::ISource> stream(mSource);
  const ZNK::Time duration = stream->GetDuration();
  const int32_t result = AudioSourceImpl::Init(mSource->GetChannelType(), inFrameRate, duration);
  if (ZNK::Failed(result)) {
    SetError(result, GetStationName());
    return result;
  }
  mPrivateData = inPrivateData;
  // A 10 s stream reports 10 s processed from the outset, in step with IsFinished answering true.
  SetProcessedTime(duration);
  mBlockCache->Resize(mBlockCount);
  return kSuccessResult;
}

ZNK::Result NullAudioSource::Read(const MF::BinaryData&, AR::AudioBuffer& ioBuffer,
                                  const ZNK::Time&, bool) {
  ioBuffer.Zero();
  return kSuccessResult;
}

ZNK::Result NullAudioSource::ReadCached(const ZNK::Time&, AR::AudioBuffer& ioBuffer) {
  ioBuffer.Zero();
  return 0;
}

ZNK::Result NullAudioSource::ReadCachedVariant(const ZNK::Time&, AR::AudioBuffer& ioBuffer) {
  ioBuffer.Zero();
  return 0;
}

}  // namespace ML
