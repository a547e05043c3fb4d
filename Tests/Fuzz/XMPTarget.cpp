// XMP read from a media file of one format, built once per format:
// OSTRAVIN_FUZZ_XMP_EXTENSION is the file's extension (".wav"), OSTRAVIN_FUZZ_XMP_BARE_FILE
// the maker of a minimal file of the format without XMP (MinimalWav).

#include "FuzzTarget.h"
#include "Metadata/MediaFiles.h"
#include "XMPFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OstravinFuzz::StartXMP();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
  return OstravinFuzz::ReadXMP(inData, inSize, OSTRAVIN_FUZZ_XMP_EXTENSION);
}

std::vector<std::string> OstravinFuzz::Seeds() {
  return XMPSeeds(OstravinTest::OSTRAVIN_FUZZ_XMP_BARE_FILE(), OSTRAVIN_FUZZ_XMP_EXTENSION);
}
