/*
 * Moves frames between the host and plug-ins, either by copying or adopting memory-shell blocks or
 * by lending a frame's own memory through handles. Incoming blocks pass through ReadFrameHeader
 * before their pixels are touched. Lent frames are tracked in one process-wide registry under a
 * mutex, where a handle is the address of a record and a world is a number that maps to such a
 * record. A handle must be made before its worlds, and disposing of it removes them too.
 */
#include "VF/RPix.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "SDK/ImporterVideo.h"
#include "SDK/MemoryShell.h"
#include "VF/VideoFrame.h"
#include "ZNK/Object.h"

namespace VF {
namespace {

// The frame reference keeps pixels valid for as long as the record exists; both layout values are
// read once, when the handle is made.
struct RPixRecord {
  MF::VideoFrameRef frame;
  uint8_t* pixels = nullptr;
  int64_t rowBytes = 0;
};

// Every pointer in worlds is also in rpix. The mutex guards all members, and nextWorld stays
// between 1 and 0x7fff.
struct Registry {
  std::mutex mutex;
  std::set<RPixRecord*> rpix;
  std::map<int16_t, RPixRecord*> worlds;
  int16_t nextWorld = 1;
};

// Allocated once and not destroyed, so the registry can still be used while other static objects
// are being torn down at exit.
Registry& GetRegistry() {
  static Registry* sRegistry = new Registry;
  return *sRegistry;
}

// Compares the address without dereferencing it, so a foreign handle gives null instead of a bad
// read. The caller must hold the mutex, and keep it while using the record.
RPixRecord* Find(Registry& inRegistry, RPixHandle inHandle) {
  auto* record = static_cast<RPixRecord*>(inHandle);
  return inRegistry.rpix.count(record) ? record : nullptr;
}

// Bytes behind a handle, holding what they belong to; a frame when they form one.
class RPixMemory final : public ZNK::Object<IVideoFrameMemoryAccess> {
 public:
  RPixMemory(MF::VideoFrameRef inFrame, const uint8_t* inData, uint64_t inSize)
      : mFrame(std::move(inFrame)), mData(inData), mSize(inSize) {}
  RPixMemory(std::vector<uint8_t> inBytes, MF::VideoFrameRef inFrame)
      : mFrame(std::move(inFrame)), mBytes(std::move(inBytes)) {
    // Set after the move, so that the pointer refers to the member's storage.
    mData = mBytes.data();
    mSize = mBytes.size();
  }

  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override {
    // Without a frame the request falls through to the base class. For copied bytes the frame has
    // its own pixels, so changes to it do not show in GetData.
    if (outInterface && inIID == MF::IVideoFrame::kIID && mFrame)
      return mFrame->QueryInterface(inIID, outInterface);
    return Object::QueryInterface(inIID, outInterface);
  }
  const uint8_t* GetData() override { return mData; }
  uint64_t GetSize() override { return mSize; }

 private:
  MF::VideoFrameRef mFrame;
  std::vector<uint8_t> mBytes;
  const uint8_t* mData = nullptr;
  uint64_t mSize = 0;
};

VideoFrameMemoryRef MakeMemory(ZNK::InterfaceRef<RPixMemory> inMemory) {
  return VideoFrameMemoryRef(static_cast<IVideoFrameMemoryAccess*>(inMemory.Get()));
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
  // This test has to come before the FindPixelFormat call below, whose result is dereferenced
  // without a null check.
  if (VideoFrame::RowBytesFor(format, header.width, header.height) < 0)
    return kVFResult_BadParameter;
  const int64_t rowLength = int64_t(header.width) * FindPixelFormat(format)->bytesPerPixel;
  // The offset test keeps the pixels clear of the header and rules out negative offsets. With 4
  // BGRA pixels a row, 2 rows and 20 row bytes, rowLength is 16 and needed is the offset plus 36,
  // not 40.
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

// Gives both fields the header's single field type and makes the pixels square.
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
  // Goes row by row because the block's row bytes may differ from the new frame's. Padding is not
  // copied.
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
  // Adoption asks for full row bytes on the last row as well: the 4 by 2 example above needs the
  // offset plus 40 here. The attributes come from the copied header, as the block has changed
  // hands by then.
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

// Each call makes a separate handle, even for the same frame, and each holds its own reference
// until DisposeRPixFromVideoFrame.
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
    // Worlds over this handle go in the same locked step, so pwGetRPix cannot return a deleted
    // record. A handle that is not registered has already returned above.
    for (auto it = registry.worlds.begin(); it != registry.worlds.end();)
      it = it->second == record ? registry.worlds.erase(it) : std::next(it);
  }
  delete record;  // releases the frame outside the lock
}

// The pointer is used after the mutex is released, so it is good only while the handle, or another
// reference to the frame, lives.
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

// Several worlds may share one handle. The loop tries each of the 32767 numbers at most once, and
// after 0x7fff the next is 1, which leaves 0 free to mean failure.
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

// Drops the number only; the handle and its frame stay until they are disposed of. An unknown
// world is ignored.
void pwDispose(int16_t inWorld, int32_t) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  registry.worlds.erase(inWorld);
}

VideoFrameMemoryRef GetRPixHandFrameMapping(RPixHandle inHandle) {
  if (!inHandle) return {};
  Registry& registry = GetRegistry();
  {
    std::lock_guard lock(registry.mutex);
    // The registry is asked first, and the new object takes its own frame reference under the
    // lock, so the mapping outlives a later disposal of the handle. Its size includes row padding.
    if (RPixRecord* record = Find(registry, inHandle)) {
      const int32_t height = record->frame->GetBounds().Height();
      return MakeMemory(ZNK::MakeObject<RPixMemory>(record->frame, record->pixels,
                                                    uint64_t(record->rowBytes) * height));
    }
  }
  const size_t size = DyGetPtrSize(inHandle);
  if (size == 0) return {};
  const auto* bytes = static_cast<const uint8_t*>(inHandle);
  MF::VideoFrameRef frame;
  // A block that is no valid frame block is not an error here: its bytes are still returned, just
  // without a frame.
  if (ZNK::Failed(GetVideoFrameFromRPix(inHandle, frame))) frame = {};
  return MakeMemory(
      ZNK::MakeObject<RPixMemory>(std::vector<uint8_t>(bytes, bytes + size), std::move(frame)));
}

void* NewRPixBlockFromVideoFrame(const MF::VideoFrameRef& inFrame) {
  PixelView view;
  if (!inFrame || !GetPixelView(inFrame.Get(), view) || !view.info) return nullptr;
  const uint32_t sdkFormat = BEToSDKPixelFormat(inFrame->GetPixelFormat());
  if (sdkFormat == kSDKPixelFormat_Bad) return nullptr;
  const int64_t rowLength = int64_t(view.width) * view.info->bytesPerPixel;
  const int64_t size = int64_t(sizeof(ImporterFrameBuffer)) + rowLength * view.height;
  // Row bytes must fit the header's 32-bit field, and the total includes the header. Rows are
  // packed: 1920 by 1080 in BGRA takes 7680 bytes a row and 8294400 for the pixels.
  if (rowLength <= 0 || rowLength > INT32_MAX || size > kMaxFrameBytes) return nullptr;
  auto* block = static_cast<uint8_t*>(DyNewPtr(size_t(size)));
  if (!block) return nullptr;
  ImporterFrameBuffer header = {};
  header.width = view.width;
  header.height = view.height;
  header.rowBytes = int32_t(rowLength);
  header.pixelFormat = int32_t(sdkFormat);
  header.fieldType = inFrame->GetFieldType();
  header.alphaType = inFrame->GetAlphaType();
  header.pixelOffset = int32_t(sizeof header);
  std::memcpy(block, &header, sizeof header);
  for (int32_t row = 0; row < view.height; ++row)
    std::memcpy(block + sizeof header + rowLength * row, view.Row(row), size_t(rowLength));
  return block;
}

// Copies the bytes as they are and adds no header, so the result is a frame block only if the
// memory already held one.
void* NewRPixFromVideoMemoryAccess(const VideoFrameMemoryRef& inMemory, bool, int32_t) {
  if (!inMemory) return nullptr;
  const uint8_t* data = inMemory->GetData();
  const uint64_t size = inMemory->GetSize();
  if (!data || size == 0 || size > uint64_t(kMaxFrameBytes)) return nullptr;
  void* block = DyNewPtr(size_t(size));
  if (block) std::memcpy(block, data, size_t(size));
  return block;
}

// Counts handles, not worlds or memory-shell blocks.
int32_t GetLiveRPixCount() {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  return int32_t(registry.rpix.size());
}

}  // namespace VF
