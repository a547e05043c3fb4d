// The headers of a ".pek" peak file and of a ".cfa"/".pek" pair as they are read back from
// a media cache folder: any bytes are accepted or refused without reading past them.

#include <cstdlib>
#include <cstring>

#include "FuzzTarget.h"
#include "Source/AudioPeakFile.h"
#include "Source/AudioSourceFileImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
  const int32_t header = ML::PeakFileHeaderFromBytes(inData, inSize);
  if (header < -1 || header > 1) std::abort();
  if (ML::AudioSourceFileImpl::ConformedPairFromBytes(inData, inSize) == 0) {
    // An accepted pair holds a complete peak file.
    uint32_t pekBytes = 0;
    std::memcpy(&pekBytes, inData, 4);
    if (ML::PeakFileHeaderFromBytes(inData + 4, pekBytes) != 0) std::abort();
  }
  return 0;
}

namespace {

// A complete peak file of one channel and one block (256 peaks), whose peaks are all 0.
std::string PeakFile(uint32_t inChannels, uint32_t inBlocks) {
  ML::PeakFileHeader h;
  h.mMagic = ML::kPeakFileMagic;
  h.mVersion = ML::kPeakFileVersion;
  h.mChannelCount = inChannels;
  h.mRate = 48000;
  h.mContentGuid = ZNK::Guid::Literal("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  h.mComplete = 1;
  h.mDataBytes = inChannels * inBlocks * 256 * 4;
  const auto bytes = ML::EncodePeakFileHeader(h);
  std::string file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  file.append(h.mDataBytes, '\0');
  return file;
}

std::string Pair(uint32_t inChannels, uint32_t inBlocks) {
  const std::string pek = PeakFile(inChannels, inBlocks);
  const uint32_t n = uint32_t(pek.size());
  std::string pair(4, '\0');
  std::memcpy(pair.data(), &n, 4);
  return pair + pek + std::string(size_t(inChannels) * inBlocks * 262144, '\0');
}

}  // namespace

std::vector<std::string> OstravinFuzz::Seeds() {
  std::string incomplete = PeakFile(2, 1);
  incomplete[60] = 0;
  return {PeakFile(1, 1), PeakFile(2, 3), incomplete, PeakFile(1, 1).substr(0, 64), Pair(1, 1),
          Pair(2, 1)};
}
