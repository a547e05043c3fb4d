#pragma once
// The test importer's size, trim, copy, save-as and analysis selectors (12, 13, 40, 42, 43,
// 44, 51). Script keys:
//   trim.size = n             selector 42 writes this size (default: leaves the preset -1)
//   trim.checkIn = n / trim.checkDuration = n   selector 43 writes this range
//   trim.stop = 0 | 1         selectors 40, 44 and 51 call the host's progress (50 of 100)
//                             once; with 1 an answer of 0 stops them (answer 300, no file)
//   copy.path = text          selector 51 writes this destination into the host's buffer
//                             (bounded by it) and copies the file there
//   analysis.text = text      selector 12's text (\n, \r, \t, \\ and \xHH escapes; the
//                             text is written without its NUL when it fills the buffer)
//   analysis.needed = n       selector 12 asks for a buffer of n bytes first
//   analysis.entries = len:flag:value,...   selector 13's entries
//   analysis.value = n        selector 13's value at offset 16
// Selectors 44 and 51 write the destination file (44: the bytes "trimmed"; 51: the source's
// bytes). Failures come from answer.<selector>, which replaces the handler's answer.
// Records are read only once one of these keys was given: before that, 12, 13, 40 and 51
// answer like selectors without a handler, and 42, 43 and 44 answer 0, whatever the host
// passes.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TestImporter {

struct Script;

struct TrimScript {
  bool enabled = false;  // a key was given
  std::optional<long long> size;
  std::optional<std::int32_t> checkIn;
  std::optional<std::int32_t> checkDuration;
  bool stop = true;
  std::optional<std::string> copyPath;
  std::string analysisText;
  std::optional<std::int32_t> analysisNeeded;
  std::vector<std::pair<std::uint32_t, std::int32_t>> analysisEntries;  // word 0, word 1
  std::int32_t analysisValue = 0;
};

// One "trim.", "copy." or "analysis." line (inKey whole); false for an unknown key or a
// bad value.
bool ApplyTrimKey(const std::string& inKey, const std::string& inValue, TrimScript& ioScript);

using TrimLogFields = std::vector<std::pair<std::string, std::string>>;

std::int32_t HandleTrimSelector(const Script& inScript, std::int32_t inSelector, void* inP1,
                                void* inP2, TrimLogFields& ioFields);

// Adapts HandleTrimSelector to the entry's handler table and its log line.
template <std::int32_t Selector, class Log>
std::int32_t TrimSelector(const Script& inScript, void* inP1, void* inP2, Log& ioLine) {
  TrimLogFields fields;
  const std::int32_t answer = HandleTrimSelector(inScript, Selector, inP1, inP2, fields);
  for (const auto& [key, value] : fields) ioLine.Add(key, value);
  return answer;
}

}  // namespace TestImporter
