/*
 * Turns script text into the Script that the selectors read. ApplyScript cuts the text into lines
 * and hands each key and value to ApplyLine, which picks a parser by the key's prefix and leaves
 * the rest to ApplyFileKey. A false from a parser travels back up and becomes the number of the
 * bad line. Two tables tie key names to places in the SDK's records. Lines take effect in order,
 * so format.* lines need a format line before them.
 */
#include "TestImporterScript.h"

#include <boost/locale/encoding_utf.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "SDK/ImporterFileInfo.h"
#include "SDK/ImporterInfo.h"

namespace TestImporter {
namespace {

// Ties the part of a key after "info." to a byte offset in ImporterInfoRecord. The Script keeps
// the offset, not the name.
struct InfoField {
  const char* name;
  std::size_t offset;
};

// The key text is made from the member's own name, so the two cannot drift apart, but renaming a
// member also renames its script key.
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

// Text of nothing but spaces returns early, since no first character exists to count from. For "
// ab " the first kept character is 2 and the last is 3, so the length is 2.
std::string Trim(const std::string& inText) {
  const char* space = " \t\r\n";
  std::size_t first = inText.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return inText.substr(first, inText.find_last_not_of(space) - first + 1);
}

// Takes the signed and the unsigned 32-bit range together, so -1 and 0xffffffff both give -1. A
// caller that needs a count must test for a negative result itself, which also refuses values
// above INT32_MAX. outValue is left alone on failure.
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
  // The number form wins: "1234" is the number 1234, not four characters.
  if (ParseNumber(inText, outValue)) return true;
  if (inText.size() != 4) return false;
  std::uint32_t value = 0;
  // Going from the last character to the first puts the first one in the lowest byte: "ABCD"
  // becomes 0x44434241. The cast keeps a character above 0x7f from spreading its sign bit over the
  // others.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(inText[i]);
  outValue = static_cast<std::int32_t>(value);
  return true;
}

// Blank items are dropped, so "a, ,b" gives two. The last item takes the end of the text as its
// comma, which moves start past the end and stops the loop.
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
    // The length test keeps a backslash at the very end as it is. Other pairs are not escapes, so
    // a backslash before t stays as two characters.
    if (inText[i] == '\\' && i + 1 < inText.size() &&
        (inText[i + 1] == 'n' || inText[i + 1] == 'r')) {
      text += inText[++i] == 'n' ? '\n' : '\r';
    } else {
      text += inText[i];
    }
  }
  return text;
}

// Text keys stand before the ParseNumber branch and numeric keys after it, so a new text key has
// to go above that branch or its value is refused as a bad number. The caller passes the format
// that was added last.
bool ApplyFormatKey(const std::string& inKey, const std::string& inValue, FormatScript& ioFormat) {
  std::int32_t number = 0;
  if (inKey == "name") {
    ioFormat.name = Unescape(inValue);
  } else if (inKey == "shortName") {
    ioFormat.shortName = Unescape(inValue);
  } else if (inKey == "extensions") {
    ioFormat.extensions = SplitList(inValue);
  } else if (inKey == "subtype") {
    // The first colon ends the type, so the name may hold colons of its own: "ABCD:Wide: two" has
    // the name "Wide: two". Each such line adds a subtype instead of replacing one.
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

// Empty text is refused up front because strtod would stop at its terminating NUL, which looks
// like a complete parse.
bool ParseDouble(const std::string& inText, double& outValue) {
  if (inText.empty()) return false;
  char* end = nullptr;
  outValue = std::strtod(inText.c_str(), &end);
  return *end == 0;
}

// Describes where a value belongs in SDKFileInfoRecord and how many bytes it takes there. isFloat
// tells that the bytes hold a float, so an integer must be converted, not copied.
struct FileInfoField {
  const char* name;
  std::size_t offset;
  std::size_t width;
  bool isFloat;
};

// The key may differ from the member, as width does from imageWidth. Offset and width come from
// the member itself and follow a change of the record's layout. The macro marks integers, which is
// why sampleRate is written out by hand.
#define FILE_INFO_FIELD(name, member) \
  { name, offsetof(SDKFileInfoRecord, member), sizeof(SDKFileInfoRecord::member), false }

// These names are also the keys under which group values are stored. The audio code looks up
// "channels" and "audioDuration" by name, so renaming either row would make it fall back to its
// defaults without an error.
const FileInfoField kFileInfoFields[] = {
    FILE_INFO_FIELD("hasVideo", hasVideo),
    FILE_INFO_FIELD("hasAudio", hasAudio),
    FILE_INFO_FIELD("width", imageWidth),
    FILE_INFO_FIELD("height", imageHeight),
    FILE_INFO_FIELD("pixelDepth", pixelDepth),
    FILE_INFO_FIELD("subType", subType),
    FILE_INFO_FIELD("fieldType", fieldType),
    FILE_INFO_FIELD("alphaType", alphaType),
    FILE_INFO_FIELD("matte0_7", matteColor0_7),
    FILE_INFO_FIELD("matte16_23", matteColor16_23),
    FILE_INFO_FIELD("matte8_15", matteColor8_15),
    FILE_INFO_FIELD("invertAlpha", invertAlpha),
    FILE_INFO_FIELD("isStill", isStill),
    FILE_INFO_FIELD("durationMode", durationMode),
    FILE_INFO_FIELD("parNum", pixelAspectNumerator),
    FILE_INFO_FIELD("parDen", pixelAspectDenominator),
    FILE_INFO_FIELD("rollCrawl", isRollCrawl),
    FILE_INFO_FIELD("asyncFrames", asyncFrames),
    FILE_INFO_FIELD("syncSourceVideo", syncSourceVideo),
    FILE_INFO_FIELD("hasPulldown", hasPulldown),
    FILE_INFO_FIELD("pulldownCadence", pulldownCadence),
    FILE_INFO_FIELD("startOffset", startOffsetFrames),
    FILE_INFO_FIELD("videoFlag3", videoFlag3),
    FILE_INFO_FIELD("interpretation", interpretationFlags),
    FILE_INFO_FIELD("timeScale", videoTimeScale),
    FILE_INFO_FIELD("sampleSize", videoSampleSize),
    FILE_INFO_FIELD("videoDuration", videoDuration),
    FILE_INFO_FIELD("channels", audioChannelCount),
    {"sampleRate", offsetof(SDKFileInfoRecord, audioSampleRate), sizeof(float), true},
    FILE_INFO_FIELD("sampleType", audioSampleType),
    FILE_INFO_FIELD("audioDuration", audioDuration),
    FILE_INFO_FIELD("audioValue", audioValue),
    FILE_INFO_FIELD("analysis", hasAnalysisData),
    FILE_INFO_FIELD("multiple", multipleStreamGroups),
    FILE_INFO_FIELD("streamFlagA", streamFlagA),
};

#undef FILE_INFO_FIELD

// Group fields are held in 64 bits whatever the width of their member. A value too large even for
// that sets errno and is refused.
bool ParseLongLong(const std::string& inText, long long& outValue) {
  if (inText.empty()) return false;
  errno = 0;
  char* end = nullptr;
  outValue = std::strtoll(inText.c_str(), &end, 0);
  return !errno && !*end;
}

// "group.<n>.<key>" keys of selector 37.
bool ApplyGroupKey(const std::string& inKey, const std::string& inValue, Script& ioScript) {
  // The prefix "group." has 6 characters. In "group.0.width" the next dot is at 7, so the number
  // is the one character at 6 and the field starts at 8.
  const std::size_t dot = inKey.find('.', 6);
  if (dot == std::string::npos) return false;
  std::int32_t group = 0;
  if (!ParseNumber(inKey.substr(6, dot - 6), group) || group < 0) return false;
  const std::string field = inKey.substr(dot + 1);
  // The first mention of a group creates it, so its keys can come in any order and groups need not
  // be numbered without gaps.
  FileInfoGroupScript& script = ioScript.fileInfoGroups[group];
  if (field == "instanceString") {
    script.instanceString = ToUTF16(inValue);
    return true;
  }
  if (field == "text") {
    script.text = ToUTF16(inValue);
    return true;
  }
  if (field == "settings") {
    script.settings = inValue;
    return true;
  }
  std::int32_t number = 0;
  if (field == "answer") {
    if (!ParseNumber(inValue, number)) return false;
    script.answer = number;
    return true;
  }
  // Gives a text of a chosen length without spelling it out: 5 makes "ggggg". It fills the same
  // member as the text key, so the later of the two lines counts.
  if (field == "textFill") {
    if (!ParseNumber(inValue, number) || number < 0) return false;
    script.text = std::u16string(static_cast<std::size_t>(number), u'g');
    return true;
  }
  std::size_t offset = 0, width = 0;
  bool isFloat = false;
  long long value = 0;
  // The lookup serves only to check the name here; the offset and width it returns are not kept,
  // because the value is stored under its name.
  if (!FindFileInfoField(field, offset, width, isFloat) || !ParseLongLong(inValue, value))
    return false;
  script.fields[field] = value;
  return true;
}

// The bytes are taken as text before the number parse, which would refuse them. enabled is set
// only once a key has been accepted, so a bad line does not switch the settings on.
bool ApplySettingsKey(const std::string& inKey, const std::string& inValue, Script& ioScript) {
  SettingsScript& settings = ioScript.settings;
  if (inKey == "settings.bytes") {
    settings.bytes = inValue;
    settings.enabled = true;
    return true;
  }
  std::int32_t number = 0;
  if (!ParseNumber(inValue, number)) return false;
  if (inKey == "settings.size")
    settings.size = number;
  else if (inKey == "settings.written")
    settings.written = number;
  else if (inKey == "settings.firstTime")
    settings.firstTime = number;
  else if (inKey == "settings.queryAnswer")
    settings.queryAnswer = number;
  else if (inKey == "settings.fillAnswer")
    settings.fillAnswer = number;
  else
    return false;
  settings.enabled = true;
  return true;
}

// Keys of selectors 23 and 24.
bool ApplyMetaDataKey(const std::string& inKey, const std::string& inValue, Script& ioScript) {
  std::int32_t number = 0;
  // The two counts must be tested before the blob keys, whose length check would refuse them.
  if (inKey == "metadata.reportedBytes" || inKey == "metadata.writtenBytes") {
    if (!ParseNumber(inValue, number) || number < 0) return false;
    (inKey == "metadata.reportedBytes" ? ioScript.metaDataReportedBytes
                                       : ioScript.metaDataWrittenBytes) =
        static_cast<std::uint32_t>(number);
    return true;
  }
  // The prefix "metadata." has 9 characters, and what follows must be exactly four bytes.
  const std::string key = inKey.substr(9);
  if (key.size() != 4) return false;
  std::uint32_t code = 0;
  // The first character ends up in the highest byte: "ABCD" becomes 0x41424344. This is the
  // reverse of ParseType and must agree with the order KeyText uses for the log.
  for (unsigned char c : key) code = (code << 8) | c;
  std::string bytes = inValue;
  // The hex form carries bytes that a trimmed line of text cannot, such as a NUL or a line feed:
  // "hex:0aff" gives the two bytes 0x0a and 0xff. An odd number of digits is refused, since the
  // last byte would be incomplete.
  if (inValue.rfind("hex:", 0) == 0) {
    bytes.clear();
    const std::string digits = inValue.substr(4);
    if (digits.size() % 2) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      char* end = nullptr;
      const std::string pair = digits.substr(i, 2);
      const long value = std::strtol(pair.c_str(), &end, 16);
      if (*end) return false;
      bytes.push_back(static_cast<char>(value));
    }
  }
  // Assignment, so a second line for the same key replaces the blob.
  ioScript.metaDataBlobs[code] = bytes;
  return true;
}

// Keys of the per-file selectors (37 to 55).
bool ApplyFileKey(const std::string& inKey, const std::string& inValue, Script& ioScript) {
  std::int32_t number = 0;
  if (inKey.rfind("metadata.", 0) == 0) return ApplyMetaDataKey(inKey, inValue, ioScript);
  TimeScript& time = ioScript.time;
  // The two arrays run in parallel: an entry added to one needs its partner at the same place in
  // the other.
  std::int32_t* const timeFields[] = {&time.day, &time.month, &time.year, &time.hours,
                                      &time.minutes};
  const char* const timeKeys[] = {"time.day", "time.month", "time.year", "time.hours",
                                  "time.minutes"};
  // Only the form of the number is checked, so a script can set a month of 13.
  for (std::size_t i = 0; i < std::size(timeKeys); ++i)
    if (inKey == timeKeys[i]) return ParseNumber(inValue, *timeFields[i]);
  if (inKey == "time.seconds") return ParseDouble(inValue, time.seconds);
  if (inKey.rfind("group.", 0) == 0) return ApplyGroupKey(inKey, inValue, ioScript);
  if (inKey.rfind("settings.", 0) == 0) return ApplySettingsKey(inKey, inValue, ioScript);
  if (inKey.rfind("indexing.", 0) == 0) return ApplyIndexingKey(inKey, inValue, ioScript.indexing);
  if (inKey == "fileInfo.instanceString") {
    ioScript.fileInfoInstanceString = ToUTF16(inValue);
    return true;
  }
  if (inKey == "resolve.path") {
    ioScript.resolvePath = ToUTF16(inValue);
    return true;
  }
  // "none" is the one value accepted; any other clears the flag and makes the line a bad one.
  if (inKey == "async.entry") {
    ioScript.asyncNoEntry = inValue == "none";
    return ioScript.asyncNoEntry;
  }
  // The keys below take a number, so keys with text values have to be handled above this line.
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

// The first branch that matches the key decides, and its false is final: a bad value is not
// offered to a later branch.
bool ApplyLine(const std::string& inKey, const std::string& inValue, Script& ioScript) {
  std::int32_t number = 0;
  // Searching backwards from position 0 can match only at the start, so the rest of the key is not
  // scanned.
  auto startsWith = [&](const char* prefix) { return inKey.rfind(prefix, 0) == 0; };
  if (startsWith("info.")) {
    std::string field = inKey.substr(5);
    if (field == "acceleratorHandler") {
      ioScript.acceleratorHandler = ToUTF16(inValue);
      return true;
    }
    for (const InfoField& f : kInfoFields) {
      if (field == f.name) {
        // ParseType lets a member be given as four characters as well as a number.
        if (!ParseType(inValue, number)) return false;
        ioScript.infoFields[f.offset] = number;
        return true;
      }
    }
    return false;
  }
  if (inKey == "version") {
    // "none" is kept as 0, apart from the two real versions.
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
    // The new entry becomes the target of the format.* lines that follow, up to the next format
    // line.
    ioScript.formats.push_back(format);
    return true;
  }
  if (startsWith("format.")) {
    // Without a format there is nothing for back() to return, so the line is refused before the
    // call.
    return !ioScript.formats.empty() &&
           ApplyFormatKey(inKey.substr(7), inValue, ioScript.formats.back());
  }
  // The two words are tried first; a number means that the scripted answer is given past the end.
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
  // Must stand before the "answer." prefix, which would try to read "default" as a selector number
  // and fail.
  if (inKey == "answer.default") return ParseNumber(inValue, ioScript.defaultAnswer);
  if (startsWith("answer.")) {
    std::int32_t selector = 0;
    // Both numbers are parsed before the map is touched, so a bad line adds no entry. The selector
    // may be written in hexadecimal: answer.0x29 is selector 41.
    if (!ParseNumber(inKey.substr(7), selector) || !ParseNumber(inValue, number)) return false;
    ioScript.answers[selector] = number;
    return true;
  }
  if (startsWith("delay.")) {
    std::int32_t selector = 0;
    // A negative delay is refused here, so users of the map need not test for one.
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
  if (startsWith("audio.")) return ApplyAudioKey(inKey.substr(6), inValue, ioScript.audio);
  if (startsWith("trim.") || startsWith("copy.") || startsWith("analysis."))
    return ApplyTrimKey(inKey, inValue, ioScript.trim);
  // ApplyFileKey comes last and refuses what it does not know, which is how an unknown key becomes
  // an error.
  return ApplyFileKey(inKey, inValue, ioScript);
}

}  // namespace

// Names must match exactly. The outputs are left alone when the name is not found, so they may be
// read only after true.
bool FindFileInfoField(const std::string& inName, std::size_t& outOffset, std::size_t& outWidth,
                       bool& outIsFloat) {
  for (const FileInfoField& field : kFileInfoFields) {
    if (inName != field.name) continue;
    outOffset = field.offset;
    outWidth = field.width;
    outIsFloat = field.isFloat;
    return true;
  }
  return false;
}

// Expects UTF-8. By default utf_to_utf skips invalid sequences, so bad bytes vanish from the
// result instead of raising an error.
std::u16string ToUTF16(const std::string& inText) {
  return boost::locale::conv::utf_to_utf<char16_t>(inText);
}

// Lines are applied straight to ioScript as they are read, and the first bad one stops the work.
// The good lines before it stay in effect, and those after it are not looked at.
int ApplyScript(const std::string& inText, Script& ioScript, std::string& ioError) {
  std::size_t start = 0;
  int lineNumber = 0;
  while (start < inText.size()) {
    std::size_t end = inText.find('\n', start);
    // The last line needs no line feed.
    if (end == std::string::npos) end = inText.size();
    std::string line = Trim(inText.substr(start, end - start));
    start = end + 1;
    // Counted before blank lines and comments are skipped, so the number matches the line as an
    // editor shows it.
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    // The first equals sign splits the line, so a value may contain more of them. A # starts a
    // comment only at the beginning of a line; further on it is part of the value.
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
