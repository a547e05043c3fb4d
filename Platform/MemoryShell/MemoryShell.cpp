// Blocks carry their size in a header in front of what the caller sees, so that the side
// that frees a block (often not the side that allocated it) can ask how big it is.

#include "SDK/MemoryShell.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A block header; its size keeps the caller's bytes aligned as malloc would.
struct alignas(alignof(std::max_align_t)) BlockHeader {
  std::size_t size;
  std::uint64_t tag;
};

// Marks live blocks, so that a pointer the shell never handed out (or already freed) is
// answered with size 0 and not freed instead of corrupting the heap.
constexpr std::uint64_t kLiveTag = 0x4f7374426c6f636bull;

BlockHeader* HeaderOf(const void* inPtr) {
  if (!inPtr) return nullptr;
  auto* header = reinterpret_cast<BlockHeader*>(
      const_cast<unsigned char*>(static_cast<const unsigned char*>(inPtr)) - sizeof(BlockHeader));
  return header->tag == kLiveTag ? header : nullptr;
}

}  // namespace

extern "C" void* DyNewPtr(std::size_t inSize) {
  if (inSize > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  void* raw = std::malloc(sizeof(BlockHeader) + inSize);
  if (!raw) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->size = inSize;
  header->tag = kLiveTag;
  return header + 1;
}

extern "C" std::size_t DyGetPtrSize(const void* inPtr) {
  const BlockHeader* header = HeaderOf(inPtr);
  return header ? header->size : 0;
}

extern "C" void DyDisposePtr(void* inPtr) {
  BlockHeader* header = HeaderOf(inPtr);
  if (!header) return;
  header->tag = 0;
  std::free(header);
}
