#pragma once
// What every fuzz target defines: libFuzzer's input function, optionally its one-time
// set-up, and the seed inputs its corpus starts from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize);
extern "C" int LLVMFuzzerInitialize(int* ioArgc, char*** ioArgv);

namespace OstravinFuzz {

// Small inputs that reach the target's main paths; written out as the start of a corpus.
std::vector<std::string> Seeds();

}  // namespace OstravinFuzz
