#pragma once
// The XMP read of a media file, shared by the targets of the formats: the input is the
// whole file, read as the host reads any file it imports.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OstravinFuzz {

// Starts the toolkit, as host start-up does, in a scratch folder of the process.
void StartXMP();
// Writes the input as a file with the extension (".wav") and reads its XMP.
int ReadXMP(const uint8_t* inData, size_t inSize, const char* inExtension);
// The bare file, and the same file after the toolkit wrote a small packet into it.
std::vector<std::string> XMPSeeds(const std::string& inBareFile, const char* inExtension);

}  // namespace OstravinFuzz
