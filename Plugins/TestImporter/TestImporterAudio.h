#pragma once
// The test importer's audio selectors, dispatched from its entry like the others.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TestImporterScript.h"

namespace TestImporter {

using AudioLogFields = std::vector<std::pair<std::string, long long>>;

// Selectors 25, 29, 30 and 49: p1 the file reference, p2 the request. The fields to log
// are appended to ioFields.
std::int32_t HandleAudioSelector(const Script& inScript, std::int32_t inSelector, void* inP1,
                                 void* inP2, AudioLogFields& ioFields);

// Adapts HandleAudioSelector to the entry's handler table and its log line.
template <std::int32_t Selector, class Log>
std::int32_t AudioSelector(const Script& inScript, void* inP1, void* inP2, Log& ioLine) {
  AudioLogFields fields;
  const std::int32_t answer = HandleAudioSelector(inScript, Selector, inP1, inP2, fields);
  for (const auto& [key, value] : fields) ioLine.Add(key, value);
  return answer;
}

}  // namespace TestImporter
