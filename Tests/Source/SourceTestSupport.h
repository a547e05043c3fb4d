#pragma once
// Shared helpers of the audio source tests: files as bytes, and buffers of known samples.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AR/AudioBuffer.h"
#include "Pilvart/Strings.h"
#include "ZNK/PathUtils.h"

namespace SourceTest {

inline Pilvart::UTF16String U16(const std::filesystem::path& inPath) {
  return ZNK::PathUtils::FromOSPath(inPath.string());
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& inPath) {
  std::ifstream in(inPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& inPath, const std::vector<uint8_t>& inBytes) {
  std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(inBytes.data()), std::streamsize(inBytes.size()));
}

inline std::string Hex(const uint8_t* inBytes, size_t inCount) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < inCount; ++i) {
    if (i) s += ' ';
    s += kDigits[inBytes[i] >> 4];
    s += kDigits[inBytes[i] & 15];
  }
  return s;
}

// Sample f of channel c of a test signal; distinct for every frame and channel, within
// [-1, 1], exact in float.
inline float RampSample(uint32_t inChannel, int64_t inFrame) {
  return float(((inFrame * 7 + inChannel * 1001) % 4096) - 2048) / 2048.0f;
}

inline AR::AudioBuffer RampBuffer(uint32_t inChannels, int64_t inFirstFrame, uint32_t inFrames) {
  AR::AudioBuffer b = AR::AudioBuffer::Zeroed(inChannels, inFrames);
  for (uint32_t c = 0; c < inChannels; ++c)
    for (uint32_t f = 0; f < inFrames; ++f) b.GetChannel(c)[f] = RampSample(c, inFirstFrame + f);
  return b;
}

}  // namespace SourceTest
