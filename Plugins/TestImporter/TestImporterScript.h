#pragma once
// What a test tells the test importer to answer, and the parser of its script text.
//
// One "key = value" per line; lines starting with '#' and blank lines are skipped.
//   info.<field> = n               a field of the capability record (selector 0)
//   info.acceleratorHandler = text written into the host's handler-name buffer
//   version = 8 | 7 | none         answers of the version probes (selectors 36 and 28)
//   format = <type>                starts a format (selector 14); later format.* keys fill it:
//   format.flags / .canWriteMetaData / .importerWritesMetaData = n
//   format.name / .shortName = text   (text longer than the field fills it unterminated;
//                                  \n and \r stand for a line feed and a carriage return)
//   format.extensions = abc,de     extensions without dot; empty for none
//   format.answer = n              selector 14's answer for this index (default 0)
//   format.subtype = code:name     appends a subtype (selector 54); repeatable
//   format.subtypeBytes = n        size of the subtype block (default: whole entries)
//   format.subtypesAnswer = n      selector 54's answer (default 0)
//   formats.pastEnd = end | repeat | n   past the last format: 301, the last format again,
//                                  or answer n
//   answer.<selector> = n          the answer for a selector, after its handler ran
//   answer.default = n             the answer for selectors without a handler (default 3)
//   throw.<selector> = std | int   throw a std::runtime_error or an int from the entry
//   delay.<selector> = ms          take this long to answer (to widen races in tests)
//   open.fileRef = n               the file reference selector 39 gives (default: a new one
//                                  when the host has none, else the host's); -1 for none
//   fileInfo.canBeQuieted = n      selector 37's can-be-quieted byte
//   fileInfo.instanceString = text selector 37's instance string (256 units or more fill the
//                                  field unterminated)
//   resolve.path = text            the path selector 38 returns in a memory-shell block
//   resolve.terminated = 0 | 1     whether that block holds a NUL after the path (default 1)
//   time.day / .month / .year / .hours / .minutes = n   selector 55's fields (default 0)
//   time.seconds = x               selector 55's seconds (a decimal, nan or inf)
//   async.answer = n               the asynchronous entry's answer to codes 0, 1 and 3
//   async.entry = none             selector 46 succeeds without giving an entry
//   group.<n>.<field> = n          selector 37 for stream group n writes the record field
//                                  (hasVideo, width, sampleRate, audioDuration and the rest of
//                                  FileInfoFieldNames); a scripted group is answered 18 when
//                                  group n+1 is scripted too, else 0; unscripted groups get 2
//   group.<n>.answer = n           that group's answer instead
//   group.<n>.instanceString = text / group.<n>.text = text   the texts at 212 and 730
//   group.<n>.textFill = n         the text at 730 is n units of 'g' (2048 fill it unterminated)
//   group.<n>.settings = text      written over the host's settings block (up to its size)
//   settings.size = n              selector 38 with a settings record: the size the query asks
//   settings.bytes = text          written into the buffer of a fill (up to its size)
//   settings.written = n           the size a fill reports (default: the bytes written)
//   settings.queryAnswer = n / settings.fillAnswer = n   the two calls' answers (default 0)
//   indexing.*                     selector 48 and the request for it (TestImporterIndexing.h)
//   metadata.<KEY> = text | hex:0a0b..  the blob selector 23 gives for a four-character key
//                                  (first character most significant)
//   metadata.reportedBytes = n     the size the first call of selector 23 reports instead
//   metadata.writtenBytes = n      the size the second call reports instead
// Selector 24 logs the key and the bytes it was given (as hex).
// Selectors 39 and 46 act only when their answer is 0: a scripted failure leaves the host's
// records as they were.
// Numbers are decimal or 0x hex; a type may also be four characters, whose bytes in that
// order are the little-endian 32-bit value.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestImporterAudioScript.h"
#include "TestImporterIndexing.h"
#include "TestImporterTrim.h"

namespace TestImporter {

struct FormatScript {
  std::int32_t fileType = 0;
  std::int32_t flags = 0;
  std::int32_t canWriteMetaData = 0;
  std::int32_t importerWritesMetaData = 0;
  std::string name;
  std::string shortName;
  std::vector<std::string> extensions;
  std::int32_t answer = 0;
  std::vector<std::pair<std::int32_t, std::u16string>> subtypes;
  std::optional<std::size_t> subtypeBytes;
  std::int32_t subtypesAnswer = 0;
};

enum class PastEnd { End, Repeat, Answer };
enum class ThrowKind { Std, Int };

struct TimeScript {
  std::int32_t day = 0;
  std::int32_t month = 0;
  std::int32_t year = 0;
  std::int32_t hours = 0;
  std::int32_t minutes = 0;
  double seconds = 0;
};

// One stream group's answer to selector 37.
struct FileInfoGroupScript {
  std::map<std::string, long long> fields;
  std::optional<std::u16string> instanceString;
  std::optional<std::u16string> text;
  std::optional<std::int32_t> answer;
  std::optional<std::string> settings;
};

// Selector 38 as the settings exchange; only when some settings.* key was given.
struct SettingsScript {
  bool enabled = false;
  std::int32_t size = 0;
  std::string bytes;
  std::optional<std::int32_t> written;
  std::optional<std::int32_t> firstTime;  // what the plug-in leaves in the record's flag
  std::int32_t queryAnswer = 0;
  std::int32_t fillAnswer = 0;
};

struct Script {
  std::map<std::size_t, std::int32_t> infoFields;  // offset in the record -> value
  std::optional<std::u16string> acceleratorHandler;
  int version = 8;  // 8, 7 or 0 (none)
  std::vector<FormatScript> formats;
  PastEnd pastEnd = PastEnd::End;
  std::int32_t pastEndAnswer = 0;
  std::map<std::int32_t, std::int32_t> answers;
  std::int32_t defaultAnswer = 3;
  std::map<std::int32_t, ThrowKind> throws;
  std::map<std::int32_t, std::int32_t> delaysMs;
  std::optional<std::int32_t> openFileRef;
  std::int32_t fileInfoCanBeQuieted = 0;
  std::optional<std::u16string> fileInfoInstanceString;
  std::optional<std::u16string> resolvePath;
  bool resolveTerminated = true;
  TimeScript time;
  std::int32_t asyncAnswer = 0;
  bool asyncNoEntry = false;
  std::map<std::int32_t, FileInfoGroupScript> fileInfoGroups;
  SettingsScript settings;
  AudioScript audio;
  IndexingScript indexing;
  std::map<std::uint32_t, std::string> metaDataBlobs;
  std::optional<std::uint32_t> metaDataReportedBytes;
  std::optional<std::uint32_t> metaDataWrittenBytes;
  TrimScript trim;
};

// Applies the lines of inText to ioScript; 0, or the 1-based number of the first bad line
// (the lines before it are applied). ioError receives a description of the bad line.
int ApplyScript(const std::string& inText, Script& ioScript, std::string& ioError);

// Where a scriptable field of the file-info record lies; false for an unknown name.
bool FindFileInfoField(const std::string& inName, std::size_t& outOffset, std::size_t& outWidth,
                       bool& outIsFloat);

// UTF-8 text as UTF-16, for names that go into records.
std::u16string ToUTF16(const std::string& inText);

}  // namespace TestImporter
