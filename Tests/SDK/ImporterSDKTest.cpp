// The SDK headers as host code includes them on a 64-bit build. Their own static_asserts
// check the widened layouts when this file compiles; what is checked here is how the
// headers behave inside host code.

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "SDK/ImporterSDK.h"

namespace {

// The records' packing must not leak into code that includes the headers.
struct AfterSDK {
  char c;
  std::int64_t i;
};
static_assert(alignof(AfterSDK) == 8 && sizeof(AfterSDK) == 16, "SDK packing leaked");

static_assert(std::is_same_v<ImpUTF16Char, char16_t>, "UTF-16 text is char16_t in C++");
static_assert(std::is_same_v<ML::ImporterInfoRecord, ImporterInfoRecord>);
static_assert(std::is_same_v<decltype(&xImportEntry), ImporterEntryFunc>);
static_assert(sizeof(void*) == 8, "this suite checks the 64-bit layout");

// Records are read the way host code reads them: through the struct fields, from bytes a
// plug-in wrote at the widened offsets, with no alignment assumed.
TEST(ImporterSDK, FieldsReadBackFromUnalignedLittleEndianBytes) {
  alignas(8) unsigned char bytes[1 + sizeof(ImporterOpenRecord)] = {};
  unsigned char* record = bytes + 1;
  const std::int32_t creation = 0x01020304;
  void* privateData = &bytes;
  std::memcpy(record + 32, &privateData, sizeof privateData);
  std::memcpy(record + 48, &creation, sizeof creation);
  record[44] = 1;

  ImporterOpenRecord open;
  std::memcpy(&open, record, sizeof open);
  EXPECT_EQ(privateData, open.privateData);
  EXPECT_EQ(creation, open.creationValue);
  EXPECT_EQ(1, open.reopen);
  EXPECT_EQ(0x04, record[48]);  // little-endian
}

}  // namespace
