#include "TestImporterScript.h"

#include <boost/locale/encoding_utf.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "SDK/ImporterInfo.h"

namespace TestImporter {
namespace {

struct InfoField {
  const char* name;
  std::size_t offset;
};

#define TEST_IMPORTER_FIELD(f) \
  { #f, offsetof(ImporterInfoRecord, f) }
constexpr InfoField kInfoFields[] = {
    TEST_IMPORTER_FIELD(importerType),
    TEST_IMPORTER_FIELD(canOpen),
    TEST_IMPORTER_FIELD(canSave),
    TEST_IMPORTER_FIELD(canDelete),
    TEST_IMPORTER_FIELD(canResize),
    TEST_IMPORTER_FIELD(canDoSubsize),
    TEST_IMPORTER_FIELD(canDoContinuousTime),
    TEST_IMPORTER_FIELD(noFile),
    TEST_IMPORTER_FIELD(addToMenu),
    TEST_IMPORTER_FIELD(hasSetup),
    TEST_IMPORTER_FIELD(reserved40),
    TEST_IMPORTER_FIELD(setupOnDblClick),
    TEST_IMPORTER_FIELD(keepLoaded),
    TEST_IMPORTER_FIELD(priority),
    TEST_IMPORTER_FIELD(canAsync),
    TEST_IMPORTER_FIELD(canCreate),
    TEST_IMPORTER_FIELD(canCalcSizes),
    TEST_IMPORTER_FIELD(canTrim),
    TEST_IMPORTER_FIELD(avoidAudioConform),
    TEST_IMPORTER_FIELD(canCopy),
    TEST_IMPORTER_FIELD(hasInstanceString),
    TEST_IMPORTER_FIELD(canValidatePrefs),
};
#undef TEST_IMPORTER_FIELD

std::string Trim(const std::string& inText) {
  const char* space = " \t\r\n";
  std::size_t first = inText.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return inText.substr(first, inText.find_last_not_of(space) - first + 1);
}

bool ParseNumber(const std::string& inText, std::int32_t& outValue) {
  if (inText.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(inText.c_str(), &end, 0);
  if (errno || *end || value < INT32_MIN || value > UINT32_MAX) return false;
  outValue = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return true;
}

// A number, or four characters read as the little-endian value of their bytes.
bool ParseType(const std::string& inText, std::int32_t& outValue) {
  if (ParseNumber(inText, outValue)) return true;
  if (inText.size() != 4) return false;
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(inText[i]);
  outValue = static_cast<std::int32_t>(value);
  return true;
}

std::vector<std::string> SplitList(const std::string& inText) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= inText.size()) {
    std::size_t comma = inText.find(',', start);
    if (comma == std::string::npos) comma = inText.size();
    std::string item = Trim(inText.substr(start, comma - start));
    if (!item.empty()) items.push_back(item);
    start = comma + 1;
  }
  return items;
}

// A backslash before n or r stands for a line feed or a carriage return.
std::string Unescape(const std::string& inText) {
  std::string text;
  for (std::size_t i = 0; i < inText.size(); ++i) {
    if (inText[i] == '\\' && i + 1 < inText.size() &&
        (inText[i + 1] == 'n' || inText[i + 1] == 'r')) {
      text += inText[++i] == 'n' ? '\n' : '\r';
    } else {
      text += inText[i];
    }
  }
  return text;
}

bool ApplyFormatKey(const std::string& inKey, const std::string& inValue, FormatScript& ioFormat) {
  std::int32_t number = 0;
  if (inKey == "name") {
    ioFormat.name = Unescape(inValue);
  } else if (inKey == "shortName") {
    ioFormat.shortName = Unescape(inValue);
  } else if (inKey == "extensions") {
    ioFormat.extensions = SplitList(inValue);
  } else if (inKey == "subtype") {
    std::size_t colon = inValue.find(':');
    if (colon == std::string::npos || !ParseType(Trim(inValue.substr(0, colon)), number))
      return false;
    ioFormat.subtypes.emplace_back(number, ToUTF16(Trim(inValue.substr(colon + 1))));
  } else if (!ParseNumber(inValue, number)) {
    return false;
  } else if (inKey == "flags") {
    ioFormat.flags = number;
  } else if (inKey == "canWriteMetaData") {
    ioFormat.canWriteMetaData = number;
  } else if (inKey == "importerWritesMetaData") {
    ioFormat.importerWritesMetaData = number;
  } else if (inKey == "answer") {
    ioFormat.answer = number;
  } else if (inKey == "subtypeBytes" && number >= 0) {
    ioFormat.subtypeBytes = static_cast<std::size_t>(number);
  } else if (inKey == "subtypesAnswer") {
    ioFormat.subtypesAnswer = number;
  } else {
    return false;
  }
  return true;
}

bool ParseDouble(const std::string& inText, double& outValue) {
  if (inText.empty()) return false;
  char* end = nullptr;
  outValue = std::strtod(inText.c_str(), &end);
  return *end == 0;
}

// Keys of the per-file selectors (37 to 55).
bool ApplyFileKey(const std::string& inKey, const std::string& inValue, Script& ioScript) {
  std::int32_t number = 0;
  TimeScript& time = ioScript.time;
  std::int32_t* const timeFields[] = {&time.day, &time.month, &time.year, &time.hours,
                                      &time.minutes};
  const char* const timeKeys[] = {"time.day", "time.month", "time.year", "time.hours",
                                  "time.minutes"};
  for (std::size_t i = 0; i < std::size(timeKeys); ++i)
    if (inKey == timeKeys[i]) return ParseNumber(inValue, *timeFields[i]);
  if (inKey == "time.seconds") return ParseDouble(inValue, time.seconds);
  if (inKey == "fileInfo.instanceString") {
    ioScript.fileInfoInstanceString = ToUTF16(inValue);
    return true;
  }
  if (inKey == "resolve.path") {
    ioScript.resolvePath = ToUTF16(inValue);
    return true;
  }
  if (inKey == "async.entry") {
    ioScript.asyncNoEntry = inValue == "none";
    return ioScript.asyncNoEntry;
  }
  if (!ParseNumber(inValue, number)) return false;
  if (inKey == "open.fileRef") {
    ioScript.openFileRef = number;
  } else if (inKey == "fileInfo.canBeQuieted") {
    ioScript.fileInfoCanBeQuieted = number;
  } else if (inKey == "resolve.terminated") {
    ioScript.resolveTerminated = number != 0;
  } else if (inKey == "async.answer") {
    ioScript.asyncAnswer = number;
  } else {
    return false;
  }
  return true;
}

bool ApplyLine(const std::string& inKey, const std::string& inValue, Script& ioScript) {
  std::int32_t number = 0;
  auto startsWith = [&](const char* prefix) { return inKey.rfind(prefix, 0) == 0; };
  if (startsWith("info.")) {
    std::string field = inKey.substr(5);
    if (field == "acceleratorHandler") {
      ioScript.acceleratorHandler = ToUTF16(inValue);
      return true;
    }
    for (const InfoField& f : kInfoFields) {
      if (field == f.name) {
        if (!ParseType(inValue, number)) return false;
        ioScript.infoFields[f.offset] = number;
        return true;
      }
    }
    return false;
  }
  if (inKey == "version") {
    if (inValue == "8" || inValue == "7")
      ioScript.version = inValue[0] - '0';
    else if (inValue == "none")
      ioScript.version = 0;
    else
      return false;
    return true;
  }
  if (inKey == "format") {
    FormatScript format;
    if (!ParseType(inValue, format.fileType)) return false;
    ioScript.formats.push_back(format);
    return true;
  }
  if (startsWith("format.")) {
    return !ioScript.formats.empty() &&
           ApplyFormatKey(inKey.substr(7), inValue, ioScript.formats.back());
  }
  if (inKey == "formats.pastEnd") {
    if (inValue == "end") {
      ioScript.pastEnd = PastEnd::End;
    } else if (inValue == "repeat") {
      ioScript.pastEnd = PastEnd::Repeat;
    } else if (ParseNumber(inValue, number)) {
      ioScript.pastEnd = PastEnd::Answer;
      ioScript.pastEndAnswer = number;
    } else {
      return false;
    }
    return true;
  }
  if (inKey == "answer.default") return ParseNumber(inValue, ioScript.defaultAnswer);
  if (startsWith("answer.")) {
    std::int32_t selector = 0;
    if (!ParseNumber(inKey.substr(7), selector) || !ParseNumber(inValue, number)) return false;
    ioScript.answers[selector] = number;
    return true;
  }
  if (startsWith("delay.")) {
    std::int32_t selector = 0;
    if (!ParseNumber(inKey.substr(6), selector) || !ParseNumber(inValue, number) || number < 0)
      return false;
    ioScript.delaysMs[selector] = number;
    return true;
  }
  if (startsWith("throw.")) {
    std::int32_t selector = 0;
    if (!ParseNumber(inKey.substr(6), selector)) return false;
    if (inValue == "std")
      ioScript.throws[selector] = ThrowKind::Std;
    else if (inValue == "int")
      ioScript.throws[selector] = ThrowKind::Int;
    else
      return false;
    return true;
  }
  return ApplyFileKey(inKey, inValue, ioScript);
}

}  // namespace

std::u16string ToUTF16(const std::string& inText) {
  return boost::locale::conv::utf_to_utf<char16_t>(inText);
}

int ApplyScript(const std::string& inText, Script& ioScript, std::string& ioError) {
  std::size_t start = 0;
  int lineNumber = 0;
  while (start < inText.size()) {
    std::size_t end = inText.find('\n', start);
    if (end == std::string::npos) end = inText.size();
    std::string line = Trim(inText.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    std::size_t equals = line.find('=');
    if (equals == std::string::npos ||
        !ApplyLine(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), ioScript)) {
      ioError = "line " + std::to_string(lineNumber) + ": " + line;
      return lineNumber;
    }
  }
  return 0;
}

}  // namespace TestImporter
