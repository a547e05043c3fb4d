#pragma once
// Reads typed values off the front of a fuzz input (past the end every value is zero and
// every byte run empty, so a short input is still a whole case), and the helpers of targets
// and their seeds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace OstravinFuzz {

class Input {
 public:
  Input(const uint8_t* inData, size_t inSize)
      : mData(reinterpret_cast<const char*>(inData)), mSize(inSize) {}

  size_t Remaining() const { return mSize - mPos; }
  bool Empty() const { return mPos == mSize; }

  // Little-endian, zero-filled when the input runs out.
  template <class T>
  T Take() {
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)] = {};
    const size_t n = std::min(sizeof(T), Remaining());
    std::memcpy(bytes, mData + mPos, n);
    mPos += n;
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  bool TakeBool() { return Take<uint8_t>() & 1; }

  // Up to inCount bytes.
  std::string_view TakeBytes(size_t inCount) {
    const size_t n = std::min(inCount, Remaining());
    std::string_view bytes(mData + mPos, n);
    mPos += n;
    return bytes;
  }
  // A run whose length (up to inMaxCount) comes first, in one byte or two.
  std::string_view TakeSized(size_t inMaxCount) {
    const size_t length = inMaxCount <= 0xff ? Take<uint8_t>() : Take<uint16_t>();
    return TakeBytes(inMaxCount ? length % (inMaxCount + 1) : 0);
  }
  std::string_view TakeRest() { return TakeBytes(Remaining()); }

 private:
  const char* mData;
  size_t mSize;
  size_t mPos = 0;
};

// Encoders for seeds, the inverse of the reads above.
template <class T>
void Put(std::string& ioBytes, T inValue) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &inValue, sizeof bytes);
  ioBytes.append(bytes, sizeof bytes);
}
inline void PutSized(std::string& ioBytes, std::string_view inRun, size_t inMaxCount) {
  if (inMaxCount <= 0xff)
    Put(ioBytes, uint8_t(inRun.size()));
  else
    Put(ioBytes, uint16_t(inRun.size()));
  ioBytes += inRun;
}

// A broken promise of the code under test: abort, as a sanitizer report does.
inline void Check(bool inCondition) {
  if (!inCondition) std::abort();
}

// UTF-16 units as little-endian bytes.
inline std::string Units(std::u16string_view inText) {
  std::string bytes;
  for (char16_t c : inText) {
    bytes += char(c & 0xff);
    bytes += char(c >> 8);
  }
  return bytes;
}

}  // namespace OstravinFuzz
