#pragma once
// The placeholder source handed out while an importer is still pending: the format of the
// real stream, silence for every read, no file, no background work. It holds the real
// stream for as long as it lives and is not pooled.

#include "AR/IAudioSource.h"
#include "MF/BinaryData.h"
#include "Source/AudioSourceImpl.h"

namespace ML {

class NullAudioSource final : public AudioSourceImpl {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("30154C11-BA1D-477C-AAE7-E65828B1A707");

  // Creates and initialises a source with the stream's channel type and duration at
  // inFrameRate; outSource gets it unless the result is a failure. The stream must answer
  // MF::ISource (else ZNK::NullInterfaceException); a null stream or an empty station
  // fails the input contract.
  static int32_t Create(ZNK::InterfaceRef<AR::IAudioSource> inSource,
                        const MF::BinaryData& inPrivateData, const ZNK::FrameRate& inFrameRate,
                        ZNK::InterfaceRef<AR::IAudioSource>& outSource,
                        const Pilvart::UTF16String& inNamePath,
                        const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
                        const ZNK::ImmutableString& inSourceStation);

  NullAudioSource() = default;

  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  int32_t Step(bool, const ZNK::ImmutableString&) override { return 0; }
  void MarkFinished() override {}
  void CancelProcessing() override {}

  ZNK::Result Read(const MF::BinaryData& inPrivateData, AR::AudioBuffer& ioBuffer,
                   const ZNK::Time& inStart, bool inNoCache) override;
  void PrefetchRange(const ZNK::Time&, uint32_t) override {}
  ZNK::Result ReadCached(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) override;
  ZNK::Result ReadCachedVariant(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) override;

  bool IsFinished(bool) override { return true; }
  Pilvart::UTF16String GetFilePath() override { return {}; }
  Pilvart::UTF16String GetPeakFilePath() override { return {}; }
  void RegisterFilesWithBackend(int32_t) override {}
  void NotifyBackendAboutFiles(int32_t, int32_t) override {}
  void RefreshPeakFileGuid() override {}
  ZNK::Result ProcessSynchronously(ZNK::InterfaceRef<MF::IAbort>,
                                   const ZNK::ImmutableString&) override {
    return 0;
  }
  // Leaves outBytes as it was.
  ZNK::Result GetSizeOnDisk(uint64_t&) override { return kSuccessResult; }
  ZNK::Result CopyFiles(const Pilvart::UTF16String&, const Pilvart::UTF16String&) override {
    return kSuccessResult;
  }

 private:
  int32_t Init(ZNK::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inPrivateData,
               const ZNK::FrameRate& inFrameRate, const Pilvart::UTF16String& inNamePath,
               const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
               const ZNK::ImmutableString& inSourceStation);

  ZNK::InterfaceRef<AR::IAudioSource> mSource;
  MF::BinaryData mPrivateData;
  Pilvart::UTF16String mNamePath;
  Pilvart::UTF16String mMediaPath;
  uint32_t mStreamIndex = 0;
  ZNK::ImmutableString mSourceStation;
};

}  // namespace ML
