#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "SDK/MemoryShell.h"

namespace {

TEST(MemoryShell, BlocksKeepTheirSizeUntilDisposed) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{516}, std::size_t{1100},
                           std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    void* block = DyNewPtr(size);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t));
    EXPECT_EQ(size, DyGetPtrSize(block));
    std::memset(block, 0xab, size);  // the whole size is usable
    DyDisposePtr(block);
  }
}

TEST(MemoryShell, NullForeignAndImpossibleRequestsAreHarmless) {
  EXPECT_EQ(0u, DyGetPtrSize(nullptr));
  DyDisposePtr(nullptr);

  // A pointer the shell never handed out (a plug-in's static buffer): size 0, not freed.
  alignas(std::max_align_t) static unsigned char sForeign[64] = {};
  EXPECT_EQ(0u, DyGetPtrSize(sForeign + 32));
  DyDisposePtr(sForeign + 32);

  EXPECT_EQ(nullptr, DyNewPtr(SIZE_MAX));
  EXPECT_EQ(nullptr, DyNewPtr(SIZE_MAX - 8));
}

}  // namespace
