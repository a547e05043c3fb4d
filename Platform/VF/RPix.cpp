#include "VF/RPix.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "SDK/ImporterVideo.h"
#include "SDK/MemoryShell.h"
#include "VF/VideoFrame.h"

namespace VF {
namespace {

struct RPixRecord {
  MF::VideoFrameRef frame;
  uint8_t* pixels = nullptr;
  int64_t rowBytes = 0;
};

struct Registry {
  std::mutex mutex;
  std::set<RPixRecord*> rpix;
  std::map<int16_t, RPixRecord*> worlds;
  int16_t nextWorld = 1;
};

Registry& GetRegistry() {
  static Registry* sRegistry = new Registry;
  return *sRegistry;
}

RPixRecord* Find(Registry& inRegistry, RPixHandle inHandle) {
  auto* record = static_cast<RPixRecord*>(inHandle);
  return inRegistry.rpix.count(record) ? record : nullptr;
}

// The block's header, checked against the block's size.
ZNK::Result ReadFrameHeader(const void* inBlock, ImporterFrameBuffer& outHeader,
                            MF::PixelFormat& outFormat) {
  if (!inBlock) return kVFResult_BadParameter;
  const size_t blockSize = DyGetPtrSize(inBlock);
  ImporterFrameBuffer header;
  if (blockSize < sizeof header) return kVFResult_BadParameter;
  std::memcpy(&header, inBlock, sizeof header);
  const MF::PixelFormat format = SDKToBEPixelFormat(uint32_t(header.pixelFormat));
  if (VideoFrame::RowBytesFor(format, header.width, header.height) < 0)
    return kVFResult_BadParameter;
  const int64_t rowLength = int64_t(header.width) * FindPixelFormat(format)->bytesPerPixel;
  if (header.rowBytes < rowLength || header.pixelOffset < int32_t(sizeof header))
    return kVFResult_BadParameter;
  // The last row needs only its pixels, not its padding.
  const int64_t needed =
      int64_t(header.pixelOffset) + int64_t(header.rowBytes) * (header.height - 1) + rowLength;
  if (needed > int64_t(blockSize)) return kVFResult_BadParameter;
  outHeader = header;
  outFormat = format;
  return ZNK::kSuccess;
}

void SetFrameAttributes(const ImporterFrameBuffer& inHeader, MF::IVideoFrame* ioFrame) {
  ioFrame->SetPixelAspectRatio(MF::PixelAspectRatio(1, 1));
  ioFrame->SetFieldTypes(inHeader.fieldType, inHeader.fieldType);
  ioFrame->SetAlphaType(inHeader.alphaType);
}

}  // namespace

ZNK::Result GetVideoFrameFromRPix(const void* inBlock, MF::VideoFrameRef& outFrame) {
  ImporterFrameBuffer header;
  MF::PixelFormat format;
  if (const ZNK::Result read = ReadFrameHeader(inBlock, header, format); ZNK::Failed(read))
    return read;
  MF::VideoFrameRef frame;
  const ZNK::Result created = CreateVideoFrame(format, header.width, header.height,
                                               MF::PixelAspectRatio(1, 1), false, false, frame);
  if (ZNK::Failed(created)) return created;
  PixelView view;
  if (!GetPixelView(frame.Get(), view)) return kVFResult_Failed;
  const auto* source = static_cast<const uint8_t*>(inBlock) + header.pixelOffset;
  const size_t rowLength = size_t(view.RowLength());
  for (int32_t row = 0; row < header.height; ++row)
    std::memcpy(view.Row(row), source + int64_t(row) * header.rowBytes, rowLength);
  SetFrameAttributes(header, frame.Get());
  outFrame = std::move(frame);
  return ZNK::kSuccess;
}

ZNK::Result TakeVideoFrameFromRPix(void*& ioBlock, MF::VideoFrameRef& outFrame) {
  ImporterFrameBuffer header;
  MF::PixelFormat format;
  if (const ZNK::Result read = ReadFrameHeader(ioBlock, header, format); ZNK::Failed(read))
    return read;
  // Padding past the last row may be missing: such a block is copied, as is one whose
  // rows are not aligned as the host's own frames.
  const size_t blockSize = DyGetPtrSize(ioBlock);
  MF::VideoFrameRef frame;
  if (int64_t(header.pixelOffset) + int64_t(header.rowBytes) * header.height <=
          int64_t(blockSize) &&
      ZNK::Succeeded(AdoptVideoFrame(ioBlock, header.pixelOffset, format, header.width,
                                     header.height, header.rowBytes, frame))) {
    SetFrameAttributes(header, frame.Get());
    outFrame = std::move(frame);
    return ZNK::kSuccess;
  }
  return GetVideoFrameFromRPix(ioBlock, outFrame);
}

void rpixDispose(void* inBlock) { DyDisposePtr(inBlock); }

RPixHandle NewRPixFromVideoFrame(const MF::VideoFrameRef& inFrame, bool, int32_t) {
  auto layout = ZNK::InterfaceRef<IVideoFrameLayout>::Query(inFrame.Get());
  auto buffer = ZNK::InterfaceRef<IVideoFrameBuffer>::Query(inFrame.Get());
  if (!layout || !buffer || !buffer->GetPixels()) return nullptr;
  auto* record = new RPixRecord{inFrame, buffer->GetPixels(), layout->GetRowBytes()};
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  registry.rpix.insert(record);
  return record;
}

void DisposeRPixFromVideoFrame(RPixHandle inHandle) {
  Registry& registry = GetRegistry();
  RPixRecord* record = nullptr;
  {
    std::lock_guard lock(registry.mutex);
    record = Find(registry, inHandle);
    if (!record) return;
    registry.rpix.erase(record);
    for (auto it = registry.worlds.begin(); it != registry.worlds.end();)
      it = it->second == record ? registry.worlds.erase(it) : std::next(it);
  }
  delete record;  // releases the frame outside the lock
}

uint8_t* rpixGetPixels(RPixHandle inHandle) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  RPixRecord* record = Find(registry, inHandle);
  return record ? record->pixels : nullptr;
}

int64_t rpixGetRowbytes(RPixHandle inHandle) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  RPixRecord* record = Find(registry, inHandle);
  return record ? record->rowBytes : 0;
}

uint8_t* rpixLockPixels(RPixHandle inHandle) { return rpixGetPixels(inHandle); }

int16_t pwNew(RPixHandle inHandle) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  RPixRecord* record = Find(registry, inHandle);
  if (!record) return 0;
  // 16-bit handles wrap; skip 0 and those still in use.
  for (int attempts = 0; attempts < 0x7fff; ++attempts) {
    int16_t world = registry.nextWorld;
    registry.nextWorld = int16_t(world == 0x7fff ? 1 : world + 1);
    if (!registry.worlds.count(world)) {
      registry.worlds[world] = record;
      return world;
    }
  }
  return 0;
}

RPixHandle pwGetRPix(int16_t inWorld) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.worlds.find(inWorld);
  return it == registry.worlds.end() ? nullptr : it->second;
}

void pwDispose(int16_t inWorld, int32_t) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  registry.worlds.erase(inWorld);
}

int32_t GetLiveRPixCount() {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  return int32_t(registry.rpix.size());
}

}  // namespace VF
