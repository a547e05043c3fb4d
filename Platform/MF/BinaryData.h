#pragma once
// A byte blob: an importer's private instance data, and part of cache and pool keys.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace MF {

class BinaryData {
 public:
  BinaryData() = default;
  // Copies inSize bytes from inData. A null pointer gives an empty blob whatever the
  // size; a non-null pointer with size 0 is an input contract violation.
  BinaryData(const void* inData, size_t inSize);

  const uint8_t* Data() const { return mBytes.data(); }
  uint8_t* Data() { return mBytes.data(); }
  size_t Size() const { return mBytes.size(); }
  bool IsEmpty() const { return mBytes.empty(); }
  void Resize(size_t inSize) { mBytes.resize(inSize); }
  void Clear() { mBytes.clear(); }

  const std::vector<uint8_t>& Bytes() const { return mBytes; }
  std::vector<uint8_t>::const_iterator begin() const { return mBytes.begin(); }
  std::vector<uint8_t>::const_iterator end() const { return mBytes.end(); }

  friend bool operator==(const BinaryData&, const BinaryData&) = default;
  friend auto operator<=>(const BinaryData&, const BinaryData&) = default;

 private:
  std::vector<uint8_t> mBytes;
};

}  // namespace MF
