#pragma once
// The importer of a plug-in that makes media without a file. Its path, and so its first
// instance's string and its importer-pool key, is the decimal text of its file type; what
// would come from a file is fixed, and its audio is served by a synthetic audio source.
//
// Locks: Initialize and GetFilePath hold the importer lock (instance 0's critical section).
//
// Results: Initialize answers the first failure of opening instance 0 or setting up its
// streams; CreateSource answers kMLResult_Success in every case, with an empty source for
// a media type that is neither video nor audio.

#include "Importer/IMediaModule.h"
#include "Importer/Importer.h"
#include "ZNK/WeakReference.h"

namespace ML {

class SyntheticImporter final : public Importer, public ZNK::BrokeredReferenceCount {
 public:
  static constexpr ZNK::Guid kImplementationID =
      ZNK::Guid::Literal("42008E7A-DE6F-4270-96DE-7E287ABB9B4B");

  // The module must not be null (input contract).
  static ZNK::InterfaceRef<SyntheticImporter> Create(
      const ZNK::InterfaceRef<IMediaModule>& inModule, int32_t inFileType,
      const ZNK::FrameRate& inVideoRate, const ZNK::FrameRate& inAudioRate,
      const FrameBounds& inFrameBounds, const MF::PixelAspectRatio& inPixelAspectRatio);

  ZNK::Result Initialize(MF::BinaryData& ioPrivateData, BE::DependencyMap& ioDependencies,
                         Pilvart::UTF16String& outText);

  int32_t AddRef() override { return BrokeredAddRef(); }
  int32_t Release() override { return BrokeredRelease(); }
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;
  ZNK::ReferenceBrokerHandle GetWeakReference() override { return GetBrokerHandle(); }

  // BE::IMediaInfo
  ZNK::Guid GetImplementationID() const { return kImplementationID; }
  Pilvart::UTF16String GetFilePath() override;
  MF::BinaryData GetMediaStateData() override { return {}; }
  ZNK::Result CreateSource(const ZNK::Guid& inMediaType, uint32_t inIndex,
                           const MF::BinaryData& inPrivateData, const ZNK::FrameRate& inRate,
                           const Pilvart::UTF16String& inExistingFilePath,
                           MF::SourceRef& outSource) override;
  ZNK::Result GetPixelAspectRatio(const MF::BinaryData& inPrivateData,
                                  const FrameBounds& inFrameBounds, MF::PixelAspectRatio& outRatio,
                                  bool& outFromHost) override;
  ZNK::Result GetFieldType(const MF::BinaryData& inPrivateData, int32_t& outFieldType,
                           bool& outFromHost) override;
  ZNK::Result GetAlphaInfo(const MF::BinaryData& inPrivateData, int32_t& outAlphaType,
                           uint32_t& outMatteColor, bool& outAlphaFlag, bool& outStraight,
                           bool& outFromHost) override;
  ZNK::Result OpenStreams(MF::BinaryData& ioPrivateData, BE::DependencyMap& ioDependencies,
                          const ZNK::FrameRate& inVideoRate, const ZNK::FrameRate& inAudioRate,
                          const FrameBounds& inFrameBounds,
                          const MF::PixelAspectRatio& inPixelAspectRatio, int32_t inStreamGroup,
                          bool& outMoreGroups, bool& outMultipleGroups, bool inFlag,
                          Pilvart::UTF16String& outText) override;
  // The module's match name as bytes, without terminator.
  MF::BinaryData GetIdentityData();

  SyntheticImporter();
  ~SyntheticImporter() override;
};

using SyntheticImporterRef = ZNK::InterfaceRef<SyntheticImporter>;

// Makes SyntheticImporter the creator of importers for file-less modules.
void InstallSyntheticImporterCreation();

}  // namespace ML
