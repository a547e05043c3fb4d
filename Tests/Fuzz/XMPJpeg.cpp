// XMP read from a .jpg file.

#include "FuzzTarget.h"
#include "Metadata/MediaFiles.h"
#include "XMPFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OstravinFuzz::StartXMP();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
  return OstravinFuzz::ReadXMP(inData, inSize, ".jpg");
}

// XMPSeeds updates a file through the toolkit, so LLVMFuzzerInitialize has to run before the seeds
// are asked for.
std::vector<std::string> OstravinFuzz::Seeds() {
  return XMPSeeds(OstravinTest::MinimalJpeg(), ".jpg");
}
