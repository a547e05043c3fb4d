#pragma once
// Contract checks: a failed check is reported with its condition text, the source name
// (file name without folder and extension) and the line, then raised as the input or
// output contract error.

namespace Pilvart::contract {

[[noreturn]] void InputContractFailed(const char* inCondition, const char* inSourceName, int inLine);
[[noreturn]] void OutputContractFailed(const char* inCondition, const char* inSourceName, int inLine);

// "/a/b/ImporterInstance.cpp" -> "ImporterInstance", into a static buffer per call site.
const char* SourceNameFromPath(const char* inPath);

}  // namespace Pilvart::contract

// The source name defaults to the file the check is written in.
#define PLV_INPUT_CONTRACT(cond)                                                     \
  do {                                                                               \
    if (!(cond))                                                                     \
      ::Pilvart::contract::InputContractFailed(                                      \
          #cond, ::Pilvart::contract::SourceNameFromPath(__FILE__), __LINE__);       \
  } while (0)

#define PLV_OUTPUT_CONTRACT(cond)                                                    \
  do {                                                                               \
    if (!(cond))                                                                     \
      ::Pilvart::contract::OutputContractFailed(                                     \
          #cond, ::Pilvart::contract::SourceNameFromPath(__FILE__), __LINE__);       \
  } while (0)

// For checks in headers and templates whose reports must name a particular source.
#define PLV_INPUT_CONTRACT_NAMED(cond, sourceName)                                   \
  do {                                                                               \
    if (!(cond)) ::Pilvart::contract::InputContractFailed(#cond, sourceName, __LINE__); \
  } while (0)

#define PLV_OUTPUT_CONTRACT_NAMED(cond, sourceName)                                  \
  do {                                                                               \
    if (!(cond)) ::Pilvart::contract::OutputContractFailed(#cond, sourceName, __LINE__); \
  } while (0)
