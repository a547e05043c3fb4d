/*
 * Serves audio requests of any position and length from fixed-size blocks of an importer stream.
 * Position turns a start time into a block number and an offset, and each reading loop then walks
 * on block by block. MakeBlock fetches missing blocks from the importer and caches them; Read and
 * PrefetchRange go through it, while ReadCachedVariant only looks blocks up. Create runs Init
 * before it hands the object out, because the importer stream and channel count have no usable
 * values before that.
 */
#include "Source/SyntheticAudioSource.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "Audio/AudioWaveform.h"
#include "ChannelType.h"
#include "Importer/ResultCodes.h"
#include "Source/AudioSourceImpl.h"
#include "ZNK/Exception.h"

namespace ML {

SyntheticAudioSource::SyntheticAudioSource() : mBlockCache(BlockCache::Create(3)) {}

SyntheticAudioSource::~SyntheticAudioSource() {
  if (mBlockCache) mBlockCache->PurgeAll();
}

// outSource is assigned last, so it keeps its old value when Init throws.
void SyntheticAudioSource::Create(ZNK::InterfaceRef<AR::IAudioSource>& outSource,
                                  const ZNK::InterfaceRef<AR::IAudioSource>& inImporterSource,
                                  const MF::BinaryData& inPrivateData,
                                  const ZNK::FrameRate& inRate) {
  auto source = ZNK::MakeWeakObject<SyntheticAudioSource>();
  source->Init(inImporterSource, inPrivateData, inRate);
  outSource = ZNK::InterfaceRef<AR::IAudioSource>(static_cast<AR::IAudioSource*>(source.Get()));
}

void SyntheticAudioSource::Init(const ZNK::InterfaceRef<AR::IAudioSource>& inImporterSource,
                                const MF::BinaryData& inPrivateData, const ZNK::FrameRate& inRate) {
  if (!inImporterSource) throw ZNK::NullInterfaceException();
  mImporterSource = inImporterSource;
  mPrivateData = inPrivateData;
  mFrameRate = inRate;
  mChannelType = mImporterSource->GetChannelType();
  mChannelCount = ChannelCountFromChannelType(mChannelType);
}

// Each successful query adds a reference that the caller has to release. Failure codes of the base
// class are folded into the single not-found code.
ZNK::Result SyntheticAudioSource::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (!outInterface) return kMLResult_InterfaceNotFound;
  // The object's identity is its IAudioSource.
  if (inIID == ZNKUnknown::kIID) {
    *outInterface = static_cast<ZNKUnknown*>(static_cast<AR::IAudioSource*>(this));
    AddRef();
    return 0;
  }
  if (inIID == kClassID) {
    *outInterface = this;
    AddRef();
    return 0;
  }
  const ZNK::Result result = WeakObject::QueryInterface(inIID, outInterface);
  return ZNK::Failed(result) ? kMLResult_InterfaceNotFound : result;
}

// The importer is asked for MF::ISource on each call, not in Init, so a stream without it can
// still be read and only this call throws.
ZNK::Time SyntheticAudioSource::GetDuration() {
  auto source = ZNK::InterfaceRef<MF::ISource>::Query(mImporterSource.Get());
  if (!source) throw ZNK::NullInterfaceException();
  return source->GetDuration();
}

void SyntheticAudioSource::GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) {
  outSelf = ZNK::InterfaceRef<ZNKUnknown>(static_cast<AR::IAudioSource*>(this));
}

void SyntheticAudioSource::CreateWaveform(ZNK::InterfaceRef<AR::IAudioWaveform>& outWaveform) {
  AudioWaveform::CreateForSyntheticSource(
      outWaveform, ZNK::InterfaceRef<AR::IAudioSource>(static_cast<AR::IAudioSource*>(this)));
}

bool SyntheticAudioSource::Position(const ZNK::Time& inStart, int32_t& outBlock,
                                    uint32_t& outOffset) const {
  // Start times before zero count as frame 0; otherwise frame -1 would give offset 4,294,967,295
  // after the cast. Frame 70,000 lies in block 1 at offset 4,464.
  const int64_t frame = std::max<int64_t>(inStart.ToFrame64(mFrameRate), 0);
  const int64_t block = frame / kAudioBlockFrames;
  // Frame numbers have 64 bits but cache keys have 32, so a larger block number would be cut to a
  // wrong key.
  if (block > std::numeric_limits<int32_t>::max()) return false;
  outBlock = int32_t(block);
  outOffset = uint32_t(frame % kAudioBlockFrames);
  return true;
}

AudioBufferHandle SyntheticAudioSource::MakeBlock(int32_t inBlock) {
  // Made before the lookup so that a miss has a buffer to fill; a hit hands back the cached block
  // through the same handle.
  AudioBufferHandle handle(std::make_unique<AR::AudioBuffer>(kAudioBlockFrames, true));
  if (mBlockCache->Lookup(inBlock, handle)) return handle;
  // A whole block is read even if the caller needs only a few frames, so later requests in the
  // same range can find it cached.
  handle->Init(mChannelCount, kAudioBlockFrames);
  (void)mImporterSource->Read(mPrivateData, *handle.Get(),
                              ZNK::Time(int64_t(inBlock) * kAudioBlockFrames, mFrameRate), false);
  const std::string label = "Synthetic Audio Source block number " + std::to_string(inBlock);
  mBlockCache->Insert(inBlock, handle, Pilvart::UTF8to16(label), handle.GetByteSize());
  return handle;
}

ZNK::Result SyntheticAudioSource::Read(const MF::BinaryData&, AR::AudioBuffer& ioBuffer,
                                       const ZNK::Time& inStart, bool) {
  int32_t block = 0;
  uint32_t offset = 0;
  uint32_t remaining = ioBuffer.GetFrameCount();
  if (!Position(inStart, block, offset)) {
    ioBuffer.Zero();
    ioBuffer.NotifyComplete();
    return kMLResult_Success;
  }
  uint32_t at = 0;
  for (;;) {
    // 100 frames from frame 65,500 take 36 from block 0, then 64 from block 1, written at position
    // 36.
    const uint32_t n = std::min(kAudioBlockFrames - offset, remaining);
    const AudioBufferHandle data = MakeBlock(block);
    ioBuffer.CopyFrom(*data.Get(), offset, at, n);
    remaining -= n;
    // Tested before the increment, so the block number cannot overflow.
    if (remaining == 0 || block == std::numeric_limits<int32_t>::max()) break;
    at += n;
    ++block;
    offset = 0;
  }
  ioBuffer.NotifyComplete();
  return kMLResult_Success;
}

// Loads the blocks on the calling thread and returns when they are done. A count of zero still
// loads the block at inStart.
void SyntheticAudioSource::PrefetchRange(const ZNK::Time& inStart, uint32_t inFrameCount) {
  int32_t block = 0;
  uint32_t offset = 0;
  if (!Position(inStart, block, offset)) return;
  uint32_t remaining = inFrameCount;
  for (;;) {
    const uint32_t n = std::min(kAudioBlockFrames - offset, remaining);
    (void)MakeBlock(block);
    remaining -= n;
    if (remaining == 0 || block == std::numeric_limits<int32_t>::max()) return;
    ++block;
    offset = 0;
  }
}

ZNK::Result SyntheticAudioSource::ReadCached(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) {
  // Reads come from any thread, so no state is shared between them.
  return ReadCachedVariant(inStart, ioBuffer);
}

ZNK::Result SyntheticAudioSource::ReadCachedVariant(const ZNK::Time& inStart,
                                                    AR::AudioBuffer& ioBuffer) {
  ZNK::Result result = 0;
  int32_t block = 0;
  uint32_t offset = 0;
  AR::AudioSubBuffer destination;
  destination.Init(mChannelCount);
  destination.Attach(&ioBuffer, 0);
  if (!Position(inStart, block, offset)) {
    destination.ZeroRest();
    ioBuffer.NotifyComplete();
    return kMLResult_AudioBlockNotCached;
  }
  uint32_t remaining = ioBuffer.GetFrameCount();
  for (;;) {
    const uint32_t n = std::min(kAudioBlockFrames - offset, remaining);
    AudioBufferHandle data;
    if (mBlockCache->Lookup(block, data)) {
      destination.CopyFrom(*data.Get(), offset, n);
    } else {
      // The rest of the buffer is cleared, not just this block's share, and the loop goes on: a
      // later cached block is copied over the zeros. Once a block was missing, the result stays at
      // not cached.
      destination.ZeroRest();
      result = kMLResult_AudioBlockNotCached;
    }
    remaining -= n;
    if (remaining == 0 || block == std::numeric_limits<int32_t>::max()) break;
    destination.Advance(n);
    ++block;
    offset = 0;
  }
  ioBuffer.NotifyComplete();
  return result;
}

void SyntheticAudioSource::GetPeaks(ZNK::InterfaceRef<AR::IAudioWaveformBuffer>& outPeaks,
                                    const MF::BinaryData&, const ZNK::Time& inStart,
                                    const ZNK::FrameRate& inPeakRate, uint32_t inPeakCount) {
  // Peak requests bypass the block cache and go straight to the importer.
  auto source = ZNK::InterfaceRef<AR::IPeakAudioSource>::Query(mImporterSource.Get());
  if (!source) throw ZNK::NullInterfaceException();
  source->GetPeaks(outPeaks, mPrivateData, inStart, inPeakRate, inPeakCount);
}

Pilvart::UTF16String SyntheticAudioSource::GetBlockLabel(int32_t inBlock) {
  uint32_t id = 0;
  Pilvart::UTF16String label;
  mBlockCache->GetEntryInfo(inBlock, id, label);
  return label;
}

void SyntheticAudioSource::PurgeBlockForTesting(int32_t inBlock) {
  uint32_t id = 0;
  Pilvart::UTF16String label;
  // The cache purges by entry id, so the block number is translated first; for an uncached block
  // nothing happens.
  if (mBlockCache->GetEntryInfo(inBlock, id, label)) {
    mBlockCache->Purge(id);
  }
}

}  // namespace ML
