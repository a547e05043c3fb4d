/*
 * Answers the size, trim, copy, save-as and analysis selectors from scripted values, and logs what
 * the host passed in. Script lines come in through ApplyTrimKey, which fills a TrimScript and
 * marks it enabled; HandleTrimSelector later reads that state and passes the call to one handler
 * per selector. The handlers copy the host's record into a local, log its fields, and where the
 * script or the handler has a value to give, write it back through the host's pointer. Trim, copy
 * and save-as ask the host's progress function before they go further, so a stopped call leaves no
 * destination file.
 */
#include "TestImporterTrim.h"

#include <algorithm>
#include <boost/locale/encoding_utf.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "SDK/ImporterAnalysis.h"
#include "SDK/ImporterEntry.h"
#include "SDK/ImporterRecords.h"
#include "SDK/ImporterTrim.h"
#include "TestImporterScript.h"

namespace TestImporter {
namespace {

// Upper bound for reading a path whose buffer length is unknown: a path without a NUL ends after
// this many units.
constexpr std::size_t kMaxPathUnits = 4096;

// The whole text has to be a number: end must reach the final NUL, so "12x" fails, and errno
// catches values outside 64 bits. It is cleared first because strtoll leaves it alone on success.
// Base 0 reads 0x10 as 16 and treats a leading zero as octal, so 010 is 8.
bool ParseLong(const std::string& inText, long long& outValue) {
  if (inText.empty()) return false;
  errno = 0;
  char* end = nullptr;
  outValue = std::strtoll(inText.c_str(), &end, 0);
  return errno == 0 && *end == '\0';
}

// Parses in 64 bits first so that a value such as 3000000000 is refused rather than wrapped. On
// failure outValue keeps what it had.
bool ParseInt(const std::string& inText, std::int32_t& outValue) {
  long long value = 0;
  if (!ParseLong(inText, value) || value < INT32_MIN || value > INT32_MAX) return false;
  outValue = std::int32_t(value);
  return true;
}

// \n, \r, \t, \\ and \xHH; false for any other escape.
bool Unescape(const std::string& inText, std::string& outText) {
  outText.clear();
  for (std::size_t i = 0; i < inText.size(); ++i) {
    if (inText[i] != '\\') {
      outText += inText[i];
      continue;
    }
    // A lone backslash at the end of the text has nothing to escape and is refused.
    if (++i >= inText.size()) return false;
    switch (inText[i]) {
      case 'n':
        outText += '\n';
        break;
      case 'r':
        outText += '\r';
        break;
      case 't':
        outText += '\t';
        break;
      case '\\':
        outText += '\\';
        break;
      case 'x': {
        // i stands on the 'x' here, so both digits at i + 1 and i + 2 must lie inside the text.
        // For "\x41" they are "41", which appends 'A'; i then moves on by 2 and the loop steps
        // past the last digit.
        if (i + 2 >= inText.size()) return false;
        const std::string hex = inText.substr(i + 1, 2);
        char* end = nullptr;
        const long byte = std::strtol(hex.c_str(), &end, 16);
        if (hex.size() != 2 || *end) return false;
        outText += char(byte);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// A null path gives empty text. Reading stops at the first NUL or after inLimit units, whichever
// comes first, so a buffer of known length has to be passed with that length.
std::string PathText(const ImpUTF16Char* inPath, std::size_t inLimit = kMaxPathUnits) {
  std::u16string text;
  for (std::size_t i = 0; inPath && i < inLimit && inPath[i]; ++i) text += inPath[i];
  return boost::locale::conv::utf_to_utf<char>(text);
}

// The host's progress once, halfway; true to go on.
bool Progress(const TrimScript& inScript, ImporterProgressFunc inProgress, void* inUser,
              TrimLogFields& ioFields) {
  // A host without a progress function cannot stop the call, and no "progress" field is logged.
  if (!inProgress) return true;
  const std::int32_t answer = inProgress(50, 100, inUser);
  ioFields.emplace_back("progress", std::to_string(answer));
  // An answer of 0 stops the call while stop is set, which is its default. With trim.stop = 0 the
  // answer is still logged but has no effect.
  return answer != 0 || !inScript.stop;
}

// The source is opened first, so a missing source returns before the destination is created or
// truncated. Binary mode on both sides keeps line ends as they are.
bool CopyBytes(const std::string& inFrom, const std::string& inTo) {
  std::ifstream from(inFrom, std::ios::binary);
  if (!from) return false;
  std::ofstream to(inTo, std::ios::binary);
  to << from.rdbuf();
  return bool(to);
}

std::int32_t CalcSize(const TrimScript& inScript, void* inP1, TrimLogFields& ioFields) {
  if (!inP1) return kImporterErrorUnsupported;
  ImporterCalcSizeRecord record;
  std::memcpy(&record, inP1, sizeof record);
  ioFields.emplace_back("hostData", record.hostPrivateData ? "set" : "null");
  ioFields.emplace_back("in", std::to_string(record.inPoint));
  ioFields.emplace_back("duration", std::to_string(record.duration));
  ioFields.emplace_back("size", std::to_string(record.size));
  ioFields.emplace_back("scale", std::to_string(record.scale));
  ioFields.emplace_back("sampleSize", std::to_string(record.sampleSize));
  // Without trim.size the record goes back with the size the host had put in.
  if (inScript.size) record.size = *inScript.size;
  std::memcpy(inP1, &record, sizeof record);
  return kImporterErrorNone;
}

std::int32_t CheckTrim(const TrimScript& inScript, void* inP1, TrimLogFields& ioFields) {
  if (!inP1) return kImporterErrorUnsupported;
  ImporterCheckTrimRecord record;
  std::memcpy(&record, inP1, sizeof record);
  ioFields.emplace_back("in", std::to_string(record.inPoint));
  ioFields.emplace_back("duration", std::to_string(record.duration));
  ioFields.emplace_back("first", std::to_string(record.firstFlag));
  ioFields.emplace_back("second", std::to_string(record.secondFlag));
  ioFields.emplace_back("scale", std::to_string(record.scale));
  ioFields.emplace_back("sampleSize", std::to_string(record.sampleSize));
  // The two keys work separately: with just trim.checkIn given, newDuration goes back as the host
  // preset it.
  if (inScript.checkIn) record.newInPoint = *inScript.checkIn;
  if (inScript.checkDuration) record.newDuration = *inScript.checkDuration;
  std::memcpy(inP1, &record, sizeof record);
  return kImporterErrorNone;
}

// Takes its record from the second parameter, unlike the size, check, copy and save-as handlers,
// which use the first.
std::int32_t Trim(const TrimScript& inScript, void* inP2, TrimLogFields& ioFields) {
  if (!inP2) return kImporterErrorUnsupported;
  ImporterTrimFileRecord record;
  std::memcpy(&record, inP2, sizeof record);
  const std::string destination = PathText(record.destinationPath);
  ioFields.emplace_back("in", std::to_string(record.inPoint));
  ioFields.emplace_back("duration", std::to_string(record.duration));
  ioFields.emplace_back("first", std::to_string(record.firstFlag));
  ioFields.emplace_back("second", std::to_string(record.secondFlag));
  ioFields.emplace_back("destination", destination);
  ioFields.emplace_back("scale", std::to_string(record.scale));
  ioFields.emplace_back("sampleSize", std::to_string(record.sampleSize));
  // Comes before the file is opened, since opening it would already create or empty the
  // destination.
  if (!Progress(inScript, record.progress, record.progressUser, ioFields))
    return kImporterErrorCancelled;
  std::ofstream(destination, std::ios::binary) << "trimmed";
  return kImporterErrorNone;
}

std::int32_t CopyFile(const TrimScript& inScript, void* inP1, TrimLogFields& ioFields) {
  if (!inP1) return kImporterErrorUnsupported;
  ImporterCopyFileRecord record;
  std::memcpy(&record, inP1, sizeof record);
  const std::string source = PathText(record.sourcePath);
  ioFields.emplace_back("source", source);
  // Logs the host's own destination, before copy.path may replace it below. The limit is the
  // length of the host's buffer, which need not hold a NUL.
  ioFields.emplace_back("destination", PathText(record.destinationPath, kImporterCopyPathLength));
  if (!Progress(inScript, record.progress, record.progressUser, ioFields))
    return kImporterErrorCancelled;
  if (inScript.copyPath && record.destinationPath) {
    const std::u16string path = boost::locale::conv::utf_to_utf<char16_t>(*inScript.copyPath);
    // One unit is kept back for the NUL, so a longer path is cut to kImporterCopyPathLength - 1
    // units.
    const std::size_t units = std::min<std::size_t>(path.size(), kImporterCopyPathLength - 1);
    // Writes straight into the host's buffer. The record itself needs no copy back, as its pointer
    // does not change.
    std::memcpy(record.destinationPath, path.data(), units * sizeof(ImpUTF16Char));
    record.destinationPath[units] = 0;
  }
  // Read again from the buffer, so the file goes to the very path the host finds there afterwards,
  // including any cut made above.
  const std::string destination = PathText(record.destinationPath, kImporterCopyPathLength);
  return CopyBytes(source, destination) ? kImporterErrorNone : kImporterErrorUnsupportedFileType;
}

// Logs both paths and the flag and asks for progress; it touches no file and writes nothing into
// the record.
std::int32_t SaveAs(const TrimScript& inScript, void* inP1, TrimLogFields& ioFields) {
  if (!inP1) return kImporterErrorUnsupported;
  ImporterSaveAsRecord record;
  std::memcpy(&record, inP1, sizeof record);
  ioFields.emplace_back("first", PathText(record.firstPath));
  ioFields.emplace_back("second", PathText(record.secondPath));
  ioFields.emplace_back("flag", std::to_string(int(record.flag)));
  if (!Progress(inScript, record.progress, record.progressUser, ioFields))
    return kImporterErrorCancelled;
  return kImporterErrorNone;
}

std::int32_t AnalysisText(const TrimScript& inScript, void* inP2, TrimLogFields& ioFields) {
  if (!inP2) return kImporterErrorUnsupported;
  ImporterStreamAnalysisRecord record;
  std::memcpy(&record, inP2, sizeof record);
  ioFields.emplace_back("bufferSize", std::to_string(record.bufferSize));
  ioFields.emplace_back("timeFormat", std::to_string(record.timeFormat));
  // Size negotiation: with analysis.needed = 64 and a host buffer of 16, the record gets 64 and
  // the answer is 0 with no text written. When the host calls again with exactly 64, the sizes
  // match and the text is delivered.
  if (inScript.analysisNeeded && record.bufferSize != *inScript.analysisNeeded) {
    record.bufferSize = *inScript.analysisNeeded;
    std::memcpy(inP2, &record, sizeof record);
    return kImporterErrorNone;
  }
  if (!record.buffer || record.bufferSize <= 0) return kImporterErrorUnsupported;
  const std::size_t capacity = std::size_t(record.bufferSize);
  const std::string& text = inScript.analysisText;
  const std::size_t count = std::min(text.size(), capacity);
  std::memcpy(record.buffer, text.data(), count);
  // The NUL is added when there is room for it: 5 characters in a buffer of 8 are terminated, 8 or
  // more fill it without one.
  if (count < capacity) record.buffer[count] = '\0';
  return kImporterErrorNone;
}

std::int32_t AnalysisData(const TrimScript& inScript, void* inP2, TrimLogFields& ioFields) {
  if (!inP2) return kImporterErrorUnsupported;
  ImporterAnalysisDataRecord record;
  std::memcpy(&record, inP2, sizeof record);
  ioFields.emplace_back("dataSize", std::to_string(record.dataSize));
  ioFields.emplace_back("data", record.data ? "set" : "null");
  const std::int32_t needed =
      std::int32_t(inScript.analysisEntries.size() * sizeof(ImporterAnalysisEntry));
  // A null data pointer makes the call a size query: nothing is copied, but dataSize and value are
  // still set.
  if (record.data) {
    // Counts whole entries, so a buffer that ends inside an entry does not get that entry. A
    // negative dataSize counts as 0.
    const std::size_t fit =
        std::size_t(record.dataSize > 0 ? record.dataSize : 0) / sizeof(ImporterAnalysisEntry);
    for (std::size_t i = 0; i < fit && i < inScript.analysisEntries.size(); ++i) {
      const ImporterAnalysisEntry entry{inScript.analysisEntries[i].first,
                                        inScript.analysisEntries[i].second};
      std::memcpy(reinterpret_cast<char*>(record.data) + i * sizeof entry, &entry, sizeof entry);
    }
  }
  // Reports the bytes needed for the full list even when fewer entries fitted, so the host can
  // tell that its buffer was short.
  record.dataSize = needed;
  record.value = inScript.analysisValue;
  std::memcpy(inP2, &record, sizeof record);
  return kImporterErrorNone;
}

// Returns false both for an unknown key and for a bad value.
bool ApplyKey(const std::string& inKey, const std::string& inValue, TrimScript& ioScript) {
  if (inKey == "trim.size") {
    long long value = 0;
    if (!ParseLong(inValue, value)) return false;
    ioScript.size = value;
    return true;
  }
  if (inKey == "trim.checkIn" || inKey == "trim.checkDuration") {
    std::int32_t value = 0;
    if (!ParseInt(inValue, value)) return false;
    (inKey == "trim.checkIn" ? ioScript.checkIn : ioScript.checkDuration) = value;
    return true;
  }
  if (inKey == "trim.stop") {
    if (inValue != "0" && inValue != "1") return false;
    ioScript.stop = inValue == "1";
    return true;
  }
  if (inKey == "copy.path") {
    ioScript.copyPath = inValue;
    return true;
  }
  // Unescape writes directly into the script, so after a bad escape the text up to that point
  // stays there.
  if (inKey == "analysis.text") return Unescape(inValue, ioScript.analysisText);
  if (inKey == "analysis.needed") {
    std::int32_t value = 0;
    if (!ParseInt(inValue, value) || value <= 0) return false;
    ioScript.analysisNeeded = value;
    return true;
  }
  if (inKey == "analysis.value") return ParseInt(inValue, ioScript.analysisValue);
  // Replaces the whole list, and an empty value leaves it empty. An item that does not parse ends
  // the line with false, with the items before it already stored.
  if (inKey == "analysis.entries") {
    ioScript.analysisEntries.clear();
    std::stringstream list(inValue);
    std::string item;
    while (std::getline(list, item, ',')) {
      long long length = 0, flag = 0;
      std::int32_t value = 0;
      const std::size_t first = item.find(':'), second = item.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos ||
          !ParseLong(item.substr(0, first), length) ||
          !ParseLong(item.substr(first + 1, second - first - 1), flag) ||
          !ParseInt(item.substr(second + 1), value) || length < 0 || length > 0x7fffffff ||
          (flag != 0 && flag != 1))
        return false;
      // The length is limited to 31 bits above so that bit 31 is free for the flag. "5:1:-3"
      // becomes the words 0x80000005 and -3.
      ioScript.analysisEntries.emplace_back(std::uint32_t(length) | (flag ? 0x80000000u : 0u),
                                            value);
    }
    return true;
  }
  return false;
}  // namespace

}  // namespace TestImporter

bool ApplyTrimKey(const std::string& inKey, const std::string& inValue, TrimScript& ioScript) {
  const bool applied = ApplyKey(inKey, inValue, ioScript);
  // A refused line does not enable the script, so the selectors keep their plain answers until
  // some key is accepted.
  if (applied) ioScript.enabled = true;
  return applied;
}

std::int32_t HandleTrimSelector(const Script& inScript, std::int32_t inSelector, void* inP1,
                                void* inP2, TrimLogFields& ioFields) {
  const TrimScript& script = inScript.trim;
  // Here the parameters are at most tested for null and no record is read, so a host may pass
  // anything. The size, check and trim selectors answer 0 without a log field; the others answer
  // like a selector that has no handler.
  if (!script.enabled) {
    if (inSelector == kImporterSelectorCalcSize || inSelector == kImporterSelectorCheckTrim ||
        inSelector == kImporterSelectorTrimFile)
      return kImporterErrorNone;
    ioFields.emplace_back("p1", inP1 ? "set" : "null");
    ioFields.emplace_back("p2", inP2 ? "set" : "null");
    return inScript.defaultAnswer;
  }
  ioFields.emplace_back("p1", inP1 ? "set" : "null");
  ioFields.emplace_back("p2", inP2 ? "set" : "null");
  // One accepted key turns on all of these handlers. With just analysis.value given, the copy
  // selector already copies files.
  switch (inSelector) {
    case kImporterSelectorGetStreamAnalysisInfo:
      return AnalysisText(script, inP2, ioFields);
    case kImporterSelectorGetAnalysisData:
      return AnalysisData(script, inP2, ioFields);
    case kImporterSelectorPathCall:
      return SaveAs(script, inP1, ioFields);
    case kImporterSelectorCalcSize:
      return CalcSize(script, inP1, ioFields);
    case kImporterSelectorCheckTrim:
      return CheckTrim(script, inP1, ioFields);
    case kImporterSelectorTrimFile:
      return Trim(script, inP2, ioFields);
    case kImporterSelectorCopyFile:
      return CopyFile(script, inP1, ioFields);
    default:
      return kImporterErrorUnsupported;
  }
}

}  // namespace TestImporter
