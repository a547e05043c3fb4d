#pragma once
// The audio source of an importer that makes audio without a file: it reads the
// importer's audio stream in blocks of 65,536 frames on demand and keeps every block in a
// cache the media manager controls, so repeated reads, prefetches and waveform scans ask
// the plug-in once per block until the manager drops it. Peaks and the duration are the
// importer stream's own.
//
// Threads: every operation may be called from any thread; each read keeps its windows and
// block handles on its own stack, and the block cache has its own lock. Two threads that
// make the same missing block both read it from the importer; the first insertion wins.
//
// Results: Read 0x20070000 (an importer read that fails is not seen: its block is cached
// as the importer left it); ReadCached and ReadCachedVariant 0, or
// kMLResult_AudioBlockNotCached with the frames of uncached blocks zero. A missing
// importer interface raises ZNK::NullInterfaceException.

#include <cstdint>

#include "AR/AudioWaveform.h"
#include "AR/IAudioSource.h"
#include "AR/IPeakAudioSource.h"
#include "MF/BinaryData.h"
#include "MF/ISource.h"
#include "MF/MediaMap.h"
#include "Source/AudioBufferHandle.h"
#include "ZNK/FrameRate.h"
#include "ZNK/WeakReference.h"

namespace ML {

class SyntheticAudioSource final
    : public ZNK::WeakObject<MF::ISource, AR::IAudioSource, AR::IAsyncAudioSource,
                             AR::IPeakAudioSource, ZNK::IWeakReferenceCapable> {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("317604DE-5273-44CF-9F1E-583225E1ECB4");
  // Queries for the class ID reach the object from any of its interfaces.
  static constexpr ZNK::Guid kIID = kClassID;

  // The new source's IAudioSource; inImporterSource answers MF::ISource (the duration) and
  // AR::IPeakAudioSource (peaks) where those are asked for.
  static void Create(ZNK::InterfaceRef<AR::IAudioSource>& outSource,
                     const ZNK::InterfaceRef<AR::IAudioSource>& inImporterSource,
                     const MF::BinaryData& inPrivateData, const ZNK::FrameRate& inRate);

  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // MF::ISource
  ZNK::Time GetDuration() override;
  int32_t GetMediaKind() override { return MF::kMediaKind_Ordinary; }
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override;

  // AR::IAudioSource
  ZNK::FrameRate GetFrameRate() override { return mFrameRate; }
  int32_t GetChannelType() override { return mChannelType; }
  int32_t GetSampleType() override { return AR::kSampleType_Float32; }
  ZNK::Result Read(const MF::BinaryData& inPrivateData, AR::AudioBuffer& ioBuffer,
                   const ZNK::Time& inStart, bool inNoCache) override;
  void CreateWaveform(ZNK::InterfaceRef<AR::IAudioWaveform>& outWaveform) override;

  // AR::IAsyncAudioSource
  void PrefetchRange(const ZNK::Time& inStart, uint32_t inFrameCount) override;
  ZNK::Result ReadCached(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) override;
  ZNK::Result ReadCachedVariant(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) override;

  // AR::IPeakAudioSource: the importer's peaks, asked with this source's private data.
  void GetPeaks(ZNK::InterfaceRef<AR::IAudioWaveformBuffer>& outPeaks,
                const MF::BinaryData& inPrivateData, const ZNK::Time& inStart,
                const ZNK::FrameRate& inPeakRate, uint32_t inPeakCount) override;

  uint32_t GetChannelCount() const { return mChannelCount; }
  size_t GetCachedBlockCount() { return mBlockCache->GetEntryCount(); }
  // The label of a cached block, empty when it is not cached.
  Pilvart::UTF16String GetBlockLabel(int32_t inBlock);
  // The manager's view: drops a cached block as a purge would.
  void PurgeBlockForTesting(int32_t inBlock);

 private:
  template <class T, class... Args>
  friend ZNK::InterfaceRef<T> ZNK::MakeWeakObject(Args&&...);
  SyntheticAudioSource();
  ~SyntheticAudioSource() override;

  void Init(const ZNK::InterfaceRef<AR::IAudioSource>& inImporterSource,
            const MF::BinaryData& inPrivateData, const ZNK::FrameRate& inRate);
  // Block and offset of a start time; false beyond the last block number.
  bool Position(const ZNK::Time& inStart, int32_t& outBlock, uint32_t& outOffset) const;
  AudioBufferHandle MakeBlock(int32_t inBlock);

  using BlockCache = MF::MediaMap<int32_t, AudioBufferHandle>;

  ZNK::InterfaceRef<AR::IAudioSource> mImporterSource;
  MF::BinaryData mPrivateData;
  ZNK::FrameRate mFrameRate;
  int32_t mChannelType = -1;
  uint32_t mChannelCount = 0;
  ZNK::InterfaceRef<BlockCache> mBlockCache;
};

}  // namespace ML
