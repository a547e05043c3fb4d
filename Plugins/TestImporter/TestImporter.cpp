// A scriptable importer plug-in for tests: it answers what its script says, logs every call
// with the records it was given, and counts how often its library was loaded.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <boost/locale/encoding_utf.hpp>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SDK/ImporterSDK.h"
#include "SDK/ImporterSettings.h"
#include "TestImporterAudio.h"
#include "TestImporterControl.h"
#include "TestImporterFiles.h"
#include "TestImporterIndexing.h"
#include "TestImporterMetaData.h"
#include "TestImporterScript.h"
#include "TestImporterVideo.h"
#include "TestImporterTrim.h"

namespace TestImporter {
namespace {

// Answers a host's selector calls from a script and writes down what each call brought, so that
// tests can steer a host through normal, odd and failing plug-in behaviour. Loading the library
// sets its name, counts the load and applies a script named in the environment. From then on
// xImportEntry finds the selector's handler, lets it read and fill the host's records, applies a
// scripted answer or exception and records the call. Everything works on one process-wide State
// behind a mutex, which is let go during scripted delays and while the host is asked for indexing.
// Instance data and asynchronous importers are heap objects that the host holds by pointer and
// gives back through close and dispose; counters track those still out.
constexpr std::size_t kMaxScriptBytes = 1 << 20;

struct State {
  // Recursive, so that a thread which is inside a handler can enter the plug-in again without
  // blocking on itself. Other threads wait.
  std::recursive_mutex mutex;
  std::string name;       // the library's file name without ".so"
  std::string envPrefix;  // OSTRAVIN_<NAME>_
  Script script;
  std::vector<std::string> log;
  // Holds selector calls only. Calls to the asynchronous entry add a line to log but nothing here,
  // so log can be the longer of the two.
  std::vector<std::int32_t> selectors;
  std::string errors;
  long long loads = 0;
  // Per-file state: instance data and asynchronous importers handed to the host.
  std::int32_t nextInstanceID = 1;
  // Used when the script sets no reference and the host passed none: the first such opens get 100,
  // 101 and so on.
  std::int32_t nextFileRef = 100;
  // Raised when OpenFile makes instance data and lowered when CloseFile deletes it, so a value
  // above 0 after the last close means the host still owes a close.
  long long liveInstances = 0;
  long long liveAsyncImporters = 0;
};

// Never destroyed: a host may call in while the process shuts down.
State& GetState() {
  static State* sState = new State;
  return *sState;
}

// Needs envPrefix, so it is of use only after LibraryLoaded has set it. With the prefix
// OSTRAVIN_FOO_ and the suffix LOG it reads OSTRAVIN_FOO_LOG.
const char* GetEnv(const State& inState, const char* inSuffix) {
  return std::getenv((inState.envPrefix + inSuffix).c_str());
}

// One log line: "selector=N name=Name key=value ...".
class LogLine {
 public:
  void Add(const std::string& inKey, const std::string& inValue) {
    if (!mText.empty()) mText += ' ';
    mText += inKey + '=' + inValue;
  }
  void Add(const std::string& inKey, long long inValue) { Add(inKey, std::to_string(inValue)); }
  // Logs presence instead of the address, which would change from run to run and make lines hard
  // to compare.
  void AddPointer(const std::string& inKey, const void* inPtr) {
    Add(inKey, inPtr ? "set" : "null");
  }
  const std::string& Text() const { return mText; }

 private:
  std::string mText;
};

// The file is opened for appending and closed again for each line, so lines written so far survive
// a later crash of the process. If it cannot be opened, the line is still kept in memory.
void RecordLine(State& ioState, const LogLine& inLine) {
  ioState.log.push_back(inLine.Text());
  if (const char* path = GetEnv(ioState, "LOG")) {
    if (FILE* file = std::fopen(path, "a")) {
      std::fprintf(file, "%s\n", inLine.Text().c_str());
      std::fclose(file);
    }
  }
}

void Record(State& ioState, std::int32_t inSelector, const LogLine& inLine) {
  RecordLine(ioState, inLine);
  ioState.selectors.push_back(inSelector);
}

// Looks at raw bytes, so padding inside a record must be zero as well. A size of 0 counts as all
// zero.
bool AllZero(const void* inBytes, std::size_t inSize) {
  const auto* bytes = static_cast<const unsigned char*>(inBytes);
  return std::all_of(bytes, bytes + inSize, [](unsigned char b) { return b == 0; });
}

// Copies text into a fixed field: NUL-terminated when it fits, else the field is filled
// without a terminator (so hosts can be tested on unterminated texts).
template <typename Char>
void CopyField(Char* outField, std::size_t inCapacity, const std::basic_string<Char>& inText) {
  // Capacity counts characters, not bytes. "abc" in a field of 3 fills it without a terminator; in
  // a field of 8 it writes three characters and one NUL and leaves the last four as they were.
  std::size_t count = std::min(inText.size(), inCapacity);
  std::copy_n(inText.data(), count, outField);
  if (count < inCapacity) outField[count] = 0;
}

// Serves the log only; a selector that ends up as "Unknown" is still dispatched and answered like
// the others.
const char* SelectorName(std::int32_t inSelector) {
  switch (inSelector) {
    case kImporterSelectorInit:
      return "Init";
    case kImporterSelectorShutdown:
      return "Shutdown";
    case kImporterSelectorGetFrame:
      return "GetFrame";
    case kImporterSelectorQuietFile:
      return "QuietFile";
    case kImporterSelectorCloseFile:
      return "CloseFile";
    case kImporterSelectorGetStreamAnalysisInfo:
      return "GetStreamAnalysisInfo";
    case kImporterSelectorGetAnalysisData:
      return "GetAnalysisData";
    case kImporterSelectorGetIndexedFileType:
      return "GetIndexedFileType";
    case kImporterSelectorGetMetaData:
      return "GetMetaData";
    case kImporterSelectorSetMetaData:
      return "SetMetaData";
    case kImporterSelectorImportAudio:
      return "ImportAudio";
    case kImporterSelectorGetIndexedPixelFormat:
      return "GetIndexedPixelFormat";
    case kImporterSelectorQueryVersion7:
      return "QueryVersion7";
    case kImporterSelectorImportAudioSequential:
      return "ImportAudioSequential";
    case kImporterSelectorImportAudioNext:
      return "ImportAudioNext";
    case kImporterSelectorGetRollCrawlInfo:
      return "GetRollCrawlInfo";
    case kImporterSelectorGetRollCrawlPage:
      return "GetRollCrawlPage";
    case kImporterSelectorQueryVersion8:
      return "QueryVersion8";
    case kImporterSelectorGetFileInfo:
      return "GetFileInfo";
    case kImporterSelectorResolvePath:
      return "ResolvePath";
    case kImporterSelectorOpenFile:
      return "OpenFile";
    case kImporterSelectorPathCall:
      return "PathCall";
    case kImporterSelectorDeleteFile:
      return "DeleteFile";
    case kImporterSelectorCalcSize:
      return "CalcSize";
    case kImporterSelectorCheckTrim:
      return "CheckTrim";
    case kImporterSelectorTrimFile:
      return "TrimFile";
    case kImporterSelectorGetIndexedPreferredFrameSize:
      return "GetIndexedPreferredFrameSize";
    case kImporterSelectorCreateAsyncImporter:
      return "CreateAsyncImporter";
    case kImporterSelectorGetSourceVideo:
      return "GetSourceVideo";
    case kImporterSelectorDeferredProcessing:
      return "DeferredProcessing";
    case kImporterSelectorGetPeaks:
      return "GetPeaks";
    case kImporterSelectorReattachAccelerator:
      return "ReattachAccelerator";
    case kImporterSelectorCopyFile:
      return "CopyFile";
    case kImporterSelectorMetaDataQuery52:
      return "MetaDataQuery52";
    case kImporterSelectorGetSubTypeNames:
      return "GetSubTypeNames";
    case kImporterSelectorGetTimeInfo:
      return "GetTimeInfo";
    default:
      return "Unknown";
  }
}

// --- selector handlers: (script, p1, p2, log line) -> answer ---

using Handler = std::int32_t (*)(const Script&, void*, void*, LogLine&);

std::int32_t Init(const Script& inScript, void* inP1, void*, LogLine& ioLine) {
  auto* record = static_cast<ImporterInfoRecord*>(inP1);
  ioLine.AddPointer("info", record);
  if (!record) return kImporterErrorUnsupported;
  // Works on a copy, so the checks below can clear fields without touching the host's record.
  ImporterInfoRecord preset;
  std::memcpy(&preset, record, sizeof preset);
  ImpUTF16Char* handlerName = preset.acceleratorHandlerName;
  ioLine.Add("info.importerType", preset.importerType);
  ioLine.Add("info.keepLoaded", preset.keepLoaded);
  ioLine.AddPointer("info.handlerName", handlerName);
  // The three fields the host may preset are logged and then cleared in the copy, so that
  // othersZero speaks only about the remaining bytes of the record.
  preset.importerType = 0;
  preset.keepLoaded = 0;
  preset.acceleratorHandlerName = nullptr;
  ioLine.Add("info.othersZero", AllZero(&preset, sizeof preset) ? 1 : 0);

  auto* bytes = reinterpret_cast<unsigned char*>(record);
  // Scripted values go to raw byte offsets, each with its full size, and may overwrite any field.
  // handlerName was taken from the copy earlier, so the name below still goes to the host's own
  // buffer.
  for (const auto& [offset, value] : inScript.infoFields)
    std::memcpy(bytes + offset, &value, sizeof value);
  if (inScript.acceleratorHandler && handlerName)
    CopyField(handlerName, kImporterHandlerNameLength, *inScript.acceleratorHandler);
  return kImporterErrorNone;
}

std::int32_t Shutdown(const Script&, void*, void*, LogLine&) { return kImporterErrorNone; }

void FillFormat(const FormatScript& inFormat, ImporterFormatRecord& outRecord) {
  outRecord.fileType = inFormat.fileType;
  outRecord.flags = inFormat.flags;
  outRecord.canWriteMetaData = inFormat.canWriteMetaData;
  outRecord.importerWritesMetaData = inFormat.importerWritesMetaData;
  CopyField(outRecord.formatName, sizeof outRecord.formatName, inFormat.name);
  CopyField(outRecord.formatShortName, sizeof outRecord.formatShortName, inFormat.shortName);
  // Each extension ends with a NUL and one more NUL ends the list: mov and mp4 become 9
  // characters, mov, NUL, mp4, NUL, NUL. CopyField goes by size, so the inner NULs survive.
  std::string list;
  for (const std::string& extension : inFormat.extensions) list += extension + '\0';
  list += '\0';
  CopyField(outRecord.extensionList, sizeof outRecord.extensionList, list);
}

std::int32_t GetIndexedFileType(const Script& inScript, void* inP1, void* inP2, LogLine& ioLine) {
  // The index travels as the pointer's value and is never dereferenced.
  auto index = reinterpret_cast<std::intptr_t>(inP1);
  auto* record = static_cast<ImporterFormatRecord*>(inP2);
  ioLine.Add("index", index);
  ioLine.AddPointer("record", record);
  if (!record) return kImporterErrorUnsupported;
  ioLine.Add("record.zeroed", AllZero(record, sizeof *record) ? 1 : 0);
  const auto& formats = inScript.formats;
  const FormatScript* format = nullptr;
  std::int32_t answer = kImporterErrorNone;
  // With two scripted formats, indexes 0 and 1 use their own entry and its answer. Index 2 and
  // above, or a negative one, falls through to the scripted behaviour past the end.
  if (index >= 0 && static_cast<std::size_t>(index) < formats.size()) {
    format = &formats[static_cast<std::size_t>(index)];
    answer = format->answer;
  } else if (inScript.pastEnd == PastEnd::End) {
    return kImporterErrorNoMoreFormats;
  } else if (inScript.pastEnd == PastEnd::Answer) {
    return inScript.pastEndAnswer;
  } else if (!formats.empty()) {
    // Repeats the last format with a success answer for every further index, so a host that waits
    // for an end answer never gets one. Without formats the record stays untouched and the answer
    // is still success.
    format = &formats.back();
  }
  if (format) {
    FillFormat(*format, *record);
    ioLine.Add("fileType", format->fileType);
  }
  return answer;
}

std::int32_t GetSubTypeNames(const Script& inScript, void* inP1, void* inP2, LogLine& ioLine) {
  auto fileType = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(inP1));
  auto** list = static_cast<void**>(inP2);
  ioLine.Add("fileType", fileType);
  ioLine.AddPointer("listPtr", list);
  if (!list) return kImporterErrorUnsupported;
  ioLine.AddPointer("list", *list);
  auto format = std::find_if(inScript.formats.begin(), inScript.formats.end(),
                             [&](const FormatScript& f) { return f.fileType == fileType; });
  // An unscripted file type is a success without a list: the host's list pointer keeps the value
  // it came with.
  if (format == inScript.formats.end()) return kImporterErrorNone;
  if (format->subtypes.empty() && !format->subtypeBytes) return format->subtypesAnswer;

  // The script can set the block size independently of the entries, to hand over a block that is
  // shorter or longer than its content.
  std::size_t bytes =
      format->subtypeBytes.value_or(format->subtypes.size() * sizeof(ImporterSubtypeEntry));
  // Comes from the memory shell and passes to the host with the list pointer; nothing here
  // disposes of it afterwards.
  auto* block = static_cast<unsigned char*>(DyNewPtr(bytes));
  if (!block) return kImporterErrorOutOfMemory;
  std::memset(block, 0, bytes);
  for (std::size_t i = 0; i < format->subtypes.size(); ++i) {
    // Writes whole entries only: three entries and a block with room for two and a half leave two
    // entries and a zeroed rest.
    if ((i + 1) * sizeof(ImporterSubtypeEntry) > bytes) break;
    // Through memcpy: the entries of a packed block need not be aligned.
    unsigned char* entry = block + i * sizeof(ImporterSubtypeEntry);
    ImpUTF16Char name[kImporterSubtypeNameLength] = {};
    CopyField(name, kImporterSubtypeNameLength, format->subtypes[i].second);
    std::memcpy(entry + offsetof(ImporterSubtypeEntry, subtype), &format->subtypes[i].first,
                sizeof(std::int32_t));
    std::memcpy(entry + offsetof(ImporterSubtypeEntry, name), name, sizeof name);
  }
  *list = block;
  ioLine.Add("bytes", static_cast<long long>(bytes));
  return format->subtypesAnswer;
}

std::int32_t QueryVersion8(const Script& inScript, void*, void*, LogLine&) {
  return inScript.version == 8 ? kImporterAnswerVersion8 : kImporterErrorUnsupported;
}

std::int32_t QueryVersion7(const Script& inScript, void*, void*, LogLine&) {
  // Also true for a script of version 8, which therefore answers both version queries, while
  // version 7 answers only this one.
  return inScript.version >= 7 ? kImporterAnswerVersion7 : kImporterErrorUnsupported;
}

constexpr std::size_t kMaxTextUnits = 4096;

// A null text gives an empty string. Reading stops at the first NUL or at the bound, whichever
// comes first, and Boost's default conversion skips malformed sequences instead of throwing.
std::string ToUTF8(const ImpUTF16Char* inText, std::size_t inMaxUnits = kMaxTextUnits) {
  std::u16string text;
  // Paths from the host are NUL-terminated; stop at a bound all the same.
  for (std::size_t i = 0; inText && i < inMaxUnits && inText[i]; ++i) text += inText[i];
  return boost::locale::conv::utf_to_utf<char>(text);
}

std::int32_t ReattachAccelerator(const Script&, void* inP1, void*, LogLine& ioLine) {
  // Parameter 1 is an array of two text pointers, the source path and then the destination path;
  // both slots are read.
  auto* paths = static_cast<const ImpUTF16Char* const*>(inP1);
  ioLine.AddPointer("paths", paths);
  if (!paths) return kImporterErrorUnsupported;
  ioLine.Add("source", ToUTF8(paths[0]));
  ioLine.Add("destination", ToUTF8(paths[1]));
  return kImporterErrorNone;
}

// --- per-file selectors ---

// The plug-in's instance data: the host holds it from a successful open until selector 9.
// Every call that is given it reads it, so a host that hands back freed data is caught.
struct InstanceData {
  // Drawn from the same counter as the ids of asynchronous importers, so a number in the log
  // stands for one object across both kinds.
  std::int32_t id;
  int heldFile = -1;  // open from selector 39 until the file is quieted
};

// An asynchronous importer: the host holds it from selector 46 until code 4.
struct AsyncImporter {
  std::int32_t id;
  // A copy of the number rather than a pointer, so this object does not depend on the instance
  // data staying alive. It is 0 when the host passed no instance data.
  std::int32_t instanceID;
};

// An empty result means that nothing is scripted, which callers must tell apart from a scripted 0.
std::optional<std::int32_t> ScriptedAnswer(const Script& inScript, std::int32_t inSelector) {
  auto found = inScript.answers.find(inSelector);
  if (found == inScript.answers.end()) return std::nullopt;
  return found->second;
}

// A non-null pointer must be one that OpenFile made and CloseFile has not yet deleted, because the
// id is read through it.
void LogInstanceData(LogLine& ioLine, const void* inPrivateData) {
  if (inPrivateData)
    ioLine.Add("priv", static_cast<const InstanceData*>(inPrivateData)->id);
  else
    ioLine.Add("priv", "null");
}

void LogFileAccess(LogLine& ioLine, const void* inRecord) {
  ioLine.AddPointer("access", inRecord);
  if (!inRecord) return;
  // The fields are read from a copy, but the path pointer in it still leads to the host's text,
  // which must be valid during the call.
  ImporterFileAccessRecord access;
  std::memcpy(&access, inRecord, sizeof access);
  ioLine.AddPointer("importerID", access.importerID);
  ioLine.Add("fileType", access.fileType);
  ioLine.Add("path", ToUTF8(access.filePath));
  ioLine.Add("fileRef", static_cast<long long>(access.fileRef));
  ioLine.AddPointer("newPath", access.newFilePath);
}

// p1: the file reference, p2: the open record. Opens keep their instance data; a first
// open makes it.
std::int32_t OpenFile(const Script& inScript, void* inP1, void* inP2, LogLine& ioLine) {
  auto* fileRef = static_cast<std::intptr_t*>(inP1);
  auto* record = static_cast<ImporterOpenRecord*>(inP2);
  ioLine.AddPointer("fileRefPtr", fileRef);
  ioLine.AddPointer("record", record);
  if (!fileRef || !record) return kImporterErrorUnsupported;
  ImporterOpenRecord open;
  std::memcpy(&open, record, sizeof open);
  ioLine.AddPointer("importerID", open.importerID);
  ioLine.Add("fileType", open.fileType);
  ioLine.Add("path", ToUTF8(open.filePath));
  ioLine.Add("recordFileRef", static_cast<long long>(open.fileRef));
  ioLine.Add("reopen", open.reopen);
  ioLine.Add("creationValue", open.creationValue);
  // A scripted failure leaves before anything is created. The host would not close a file that
  // failed to open, and instance data made here would then stay counted as live. A scripted 0 goes
  // on as a normal open.
  if (auto answer = ScriptedAnswer(inScript, kImporterSelectorOpenFile); answer && *answer != 0)
    return *answer;

  State& state = GetState();
  // Instance data that the host passes back is kept, so reopening a quieted file neither makes a
  // second object nor raises the count.
  if (!open.privateData) {
    open.privateData = new InstanceData{state.nextInstanceID++};
    ++state.liveInstances;
    // The only field written back; the rest of the host's record stays as it came.
    record->privateData = open.privateData;
  }
  LogInstanceData(ioLine, open.privateData);
  // Runs on reopening too, since QuietFile released the file while the instance data lived on.
  HoldFile(ToUTF8(open.filePath), static_cast<InstanceData*>(open.privateData)->heldFile);
  // A scripted reference wins, then one the host already holds, and only a missing one is replaced
  // by the next number.
  if (inScript.openFileRef)
    *fileRef = *inScript.openFileRef;
  else if (*fileRef == kImporterNoFileRef)
    *fileRef = state.nextFileRef++;
  ioLine.Add("fileRef", static_cast<long long>(*fileRef));
  return kImporterErrorNone;
}

// p1: the file reference, p2: the instance data.
std::int32_t QuietFile(const Script&, void* inP1, void* inP2, LogLine& ioLine) {
  auto* fileRef = static_cast<std::intptr_t*>(inP1);
  ioLine.Add("fileRef", fileRef ? static_cast<long long>(*fileRef) : 0);
  LogInstanceData(ioLine, inP2);
  // Releases just the file. The object stays valid and counted, so the host can pass it to
  // OpenFile again or close it.
  if (auto* data = static_cast<InstanceData*>(inP2)) ReleaseFile(data->heldFile);
  return kImporterErrorNone;
}

std::int32_t CloseFile(const Script& inScript, void* inP1, void* inP2, LogLine& ioLine) {
  // Must come before the delete: quieting logs the id and releases the held file, and both need
  // the object.
  QuietFile(inScript, inP1, inP2, ioLine);
  if (auto* data = static_cast<InstanceData*>(inP2)) {
    delete data;
    --GetState().liveInstances;
  }
  return kImporterErrorNone;
}

// What the host seeded, then the scripted group's fields, texts and settings.
std::int32_t FillFileInfoGroup(const Script& inScript, unsigned char* ioInfo, LogLine& ioLine) {
  SDKFileInfoRecord seed;
  std::memcpy(&seed, ioInfo, sizeof seed);
  // The host chooses the stream group by seeding this field, so it has to be read before scripted
  // fields are written over the record.
  const auto group = static_cast<std::int32_t>(seed.streamGroupIndex);
  ioLine.Add("group", group);
  ioLine.Add("seed.width", seed.imageWidth);
  ioLine.Add("seed.height", seed.imageHeight);
  ioLine.Add("seed.timeScale", seed.videoTimeScale);
  ioLine.Add("seed.sampleSize", seed.videoSampleSize);
  ioLine.Add("seed.sampleRate", static_cast<long long>(seed.audioSampleRate));
  ioLine.Add("seed.fieldType", seed.fieldType);
  ioLine.Add("seed.alphaType", seed.alphaType);
  ioLine.Add("seed.subType", seed.subType);
  ioLine.Add("seed.parNum", seed.pixelAspectNumerator);
  ioLine.Add("seed.parDen", seed.pixelAspectDenominator);
  ioLine.Add("seed.multiple", seed.multipleStreamGroups);
  ioLine.Add("callbackID", seed.callbackInstanceID);
  ioLine.Add("sessionID", seed.sessionID);
  LogInstanceData(ioLine, seed.privateData);
  ioLine.AddPointer("settings", seed.privateSettings);
  // The size of the settings block limits both what is logged and what is copied into it further
  // down.
  const std::size_t settingsSize = DyGetPtrSize(seed.privateSettings);
  ioLine.Add("settingsSize", static_cast<long long>(settingsSize));
  // The settings are taken by length, not as C text, so NUL bytes inside them reach the log as
  // well.
  if (settingsSize)
    ioLine.Add("settingsIn",
               std::string(static_cast<const char*>(seed.privateSettings), settingsSize));

  auto found = inScript.fileInfoGroups.find(group);
  // A group without a script is refused. This differs from a script without any groups, for which
  // GetFileInfo answers success and never gets here.
  if (found == inScript.fileInfoGroups.end()) return kImporterErrorUnsupportedFileType;
  const FileInfoGroupScript& script = found->second;
  for (const auto& [name, value] : script.fields) {
    std::size_t offset = 0, width = 0;
    bool isFloat = false;
    // Names that match no field of the record are passed over without an error.
    if (!FindFileInfoField(name, offset, width, isFloat)) continue;
    if (isFloat) {
      const float number = static_cast<float>(value);
      std::memcpy(ioInfo + offset, &number, sizeof number);
    } else {
      // A value too large for its field loses its high bytes: 258 written to a field one byte wide
      // becomes 2.
      std::memcpy(ioInfo + offset, &value, width);  // little-endian: the low bytes
    }
  }
  if (script.instanceString) {
    // Starts zeroed and is copied whole, so a short text also clears what the field held before.
    ImpUTF16Char text[kSDKFileInfoInstanceStringLength] = {};
    CopyField(text, kSDKFileInfoInstanceStringLength, *script.instanceString);
    std::memcpy(ioInfo + offsetof(SDKFileInfoRecord, instanceString), text, sizeof text);
  }
  if (script.text) {
    std::vector<ImpUTF16Char> text(kSDKFileInfoStreamGroupTextLength, 0);
    CopyField(text.data(), text.size(), *script.text);
    std::memcpy(ioInfo + offsetof(SDKFileInfoRecord, streamGroupText), text.data(),
                text.size() * sizeof(ImpUTF16Char));
  }
  // Never writes beyond the host's block: 40 scripted bytes and a block of 16 copy 16. Without a
  // block from the host, the scripted settings are dropped.
  if (script.settings && seed.privateSettings)
    std::memcpy(seed.privateSettings, script.settings->data(),
                std::min(settingsSize, script.settings->size()));
  if (script.answer) return *script.answer;
  // A group announces more streams only if the next number is scripted too. With groups 0, 1 and
  // 2, the first two answer more streams and group 2 answers none; a gap in the numbers ends the
  // chain early.
  return inScript.fileInfoGroups.count(group + 1) ? kImporterErrorMoreStreams : kImporterErrorNone;
}

// The settings exchange: a null buffer asks the size, a buffer is filled.
std::int32_t ExchangeSettings(const Script& inScript, void* ioRecord, LogLine& ioLine) {
  const SettingsScript& script = inScript.settings;
  ImporterSettingsRecord record;
  std::memcpy(&record, ioRecord, sizeof record);
  ioLine.AddPointer("buffer", record.buffer);
  ioLine.Add("bufferSize", record.bufferSize);
  ioLine.Add("firstTime", record.firstTime);
  ioLine.Add("timelineID", record.timelineID);
  ioLine.Add("timeValue", record.timeValue);
  ioLine.Add("timeScale", record.timeScale);
  ioLine.Add("sampleSize", record.sampleSize);
  ioLine.Add("sessionID", record.sessionID);
  std::int32_t answer = script.queryAnswer;
  // The first step of the exchange: only the size is reported, and the host is expected to come
  // back with a buffer.
  if (!record.buffer) {
    record.bufferSize = script.size;
  } else {
    // A negative size counts as 0, since a direct conversion to an unsigned type would turn it
    // into a huge length.
    const std::size_t capacity = record.bufferSize > 0 ? std::size_t(record.bufferSize) : 0;
    // Logged before the copy below overwrites what the host sent in.
    ioLine.Add("settingsIn", std::string(static_cast<const char*>(record.buffer), capacity));
    const std::size_t count = std::min(capacity, script.bytes.size());
    std::memcpy(record.buffer, script.bytes.data(), count);
    // Normally the number of bytes copied: 12 scripted bytes and room for 8 report 8. The script
    // can claim another number without changing what is copied.
    record.bufferSize = script.written.value_or(static_cast<std::int32_t>(count));
    answer = script.fillAnswer;
  }
  if (script.firstTime) record.firstTime = static_cast<std::uint8_t>(*script.firstTime);
  std::memcpy(ioRecord, &record, sizeof record);
  return answer;
}

// p1: the file-access record, p2: the file-info record.
std::int32_t GetFileInfo(const Script& inScript, void* inP1, void* inP2, LogLine& ioLine) {
  LogFileAccess(ioLine, inP1);
  auto* info = static_cast<unsigned char*>(inP2);
  ioLine.AddPointer("info", info);
  if (!info) return kImporterErrorUnsupported;
  ioLine.Add("canBeQuieted.in", info[offsetof(SDKFileInfoRecord, canBeQuieted)]);
  // Set before any group is looked at, so the host gets this byte even if the call later answers
  // with an error.
  info[offsetof(SDKFileInfoRecord, canBeQuieted)] =
      static_cast<unsigned char>(inScript.fileInfoCanBeQuieted);
  // A default for the whole file. A text scripted for the group is written afterwards and replaces
  // this one.
  if (inScript.fileInfoInstanceString) {
    ImpUTF16Char text[kSDKFileInfoInstanceStringLength] = {};
    CopyField(text, kSDKFileInfoInstanceStringLength, *inScript.fileInfoInstanceString);
    std::memcpy(info + offsetof(SDKFileInfoRecord, instanceString), text, sizeof text);
  }
  if (inScript.fileInfoGroups.empty()) return kImporterErrorNone;
  return FillFileInfoGroup(inScript, info, ioLine);
}

// p1: the file-access record, p2: the caller's value.
std::int32_t ResolvePath(const Script& inScript, void* inP1, void* inP2, LogLine& ioLine) {
  LogFileAccess(ioLine, inP1);
  ioLine.AddPointer("value", inP2);
  if (!inP1) return kImporterErrorUnsupported;
  std::int32_t answer = kImporterErrorNone;
  // The caller's value is read as a settings record only if the script says so. Otherwise its type
  // is unknown here and only its presence is logged.
  if (inScript.settings.enabled && inP2) answer = ExchangeSettings(inScript, inP2, ioLine);
  if (inScript.resolvePath) {
    const std::u16string& path = *inScript.resolvePath;
    // Counted in UTF-16 units: a path of two units takes 3 units, or 6 bytes, with its terminator
    // and 4 bytes without. Leaving it out lets a test see whether the host goes by the block's
    // size.
    const std::size_t units = path.size() + (inScript.resolveTerminated ? 1 : 0);
    auto* block = static_cast<ImpUTF16Char*>(DyNewPtr(units * sizeof(ImpUTF16Char)));
    if (!block) return kImporterErrorOutOfMemory;
    std::copy(path.begin(), path.end(), block);
    if (inScript.resolveTerminated) block[path.size()] = 0;
    // Stores the block's address, not its text, in the host's record. The block is the host's from
    // here on, as this plug-in keeps no pointer to it.
    std::memcpy(static_cast<unsigned char*>(inP1) + offsetof(ImporterFileAccessRecord, newFilePath),
                &block, sizeof block);
  }
  return answer;
}

// Selectors 42 and 43: p1 the caller's record, p2 the file-access record.
template <std::int32_t Selector>
std::int32_t RecordThenAccess(const Script& inScript, void* inP1, void* inP2, LogLine& ioLine) {
  ioLine.AddPointer("record", inP1);
  LogFileAccess(ioLine, inP2);
  return TrimSelector<Selector>(inScript, inP1, inP2, ioLine);
}

// Selector 44: p1 the file-access record, p2 the caller's record.
std::int32_t AccessThenRecord(const Script& inScript, void* inP1, void* inP2, LogLine& ioLine) {
  LogFileAccess(ioLine, inP1);
  ioLine.AddPointer("record", inP2);
  return TrimSelector<kImporterSelectorTrimFile>(inScript, inP1, inP2, ioLine);
}

// Declared ahead because CreateAsyncImporter hands its address to the host, while its definition
// follows later.
std::int32_t AsyncEntry(std::int32_t inCode, void* inRecord);

// p1: the creation record.
std::int32_t CreateAsyncImporter(const Script& inScript, void* inP1, void*, LogLine& ioLine) {
  auto* record = static_cast<ImporterAsyncCreateRecord*>(inP1);
  ioLine.AddPointer("record", record);
  if (!record) return kImporterErrorUnsupported;
  ImporterAsyncCreateRecord create;
  std::memcpy(&create, record, sizeof create);
  LogInstanceData(ioLine, create.privateData);
  ioLine.AddPointer("settings", create.privateSettings);
  // As in OpenFile, a scripted failure returns before an object exists that the host would never
  // dispose of.
  if (auto answer = ScriptedAnswer(inScript, kImporterSelectorCreateAsyncImporter);
      answer && *answer != 0)
    return *answer;
  // Success without an entry point: the record goes back unchanged and no object is made or
  // counted.
  if (inScript.asyncNoEntry) return kImporterErrorNone;
  State& state = GetState();
  const std::int32_t instanceID =
      create.privateData ? static_cast<const InstanceData*>(create.privateData)->id : 0;
  auto* async = new AsyncImporter{state.nextInstanceID++, instanceID};
  ++state.liveAsyncImporters;
  ioLine.Add("asyncID", async->id);
  create.entry = AsyncEntry;
  create.asyncPrivate = async;
  // Writes the whole copy back; only the entry and the private pointer differ from what the host
  // sent.
  std::memcpy(record, &create, sizeof create);
  return kImporterErrorNone;
}

// p1: the time record, p2: the instance data.
std::int32_t GetTimeInfo(const Script& inScript, void* inP1, void* inP2, LogLine& ioLine) {
  ioLine.AddPointer("record", inP1);
  LogInstanceData(ioLine, inP2);
  if (!inP1) return kImporterErrorUnsupported;
  // Has to be logged before the memcpy below replaces the host's bytes.
  ioLine.Add("record.zeroed", AllZero(inP1, sizeof(ImporterTimeInfoRecord)) ? 1 : 0);
  ImporterTimeInfoRecord record = {};
  record.day = inScript.time.day;
  record.month = inScript.time.month;
  record.year = inScript.time.year;
  record.hours = inScript.time.hours;
  record.minutes = inScript.time.minutes;
  record.seconds = inScript.time.seconds;
  std::memcpy(inP1, &record, sizeof record);
  return kImporterErrorNone;
}

// The asynchronous importer's entry: logged as "async=<code>", not counted as a selector.
std::int32_t AsyncEntry(std::int32_t inCode, void* inRecord) {
  State& state = GetState();
  // The host calls this function directly and not through xImportEntry, so it must take the lock
  // itself.
  std::lock_guard lock(state.mutex);
  LogLine line;
  line.Add("async", inCode);
  std::int32_t answer = kImporterAsyncAnswerNone;
  const AsyncImporter* async = nullptr;
  // Where the object's pointer sits depends on the code: the request records carry it in a field,
  // while stop and dispose pass the pointer itself as the record.
  if (inCode == kImporterAsyncRequestFrame || inCode == kImporterAsyncCancelFrameRequest) {
    ImporterAsyncFrameRequest request;
    std::memcpy(&request, inRecord, sizeof request);
    async = static_cast<const AsyncImporter*>(request.asyncPrivate);
    line.AddPointer("settings", request.privateSettings);
    line.Add("settingsSize", request.privateSettingsSize);
    answer = state.script.asyncAnswer;
  } else if (inCode == kImporterAsyncSourceVideo) {
    ImporterSourceVideoRequest request;
    std::memcpy(&request, inRecord, sizeof request);
    async = static_cast<const AsyncImporter*>(request.privateData);
    line.AddPointer("settings", request.privateSettings);
    line.Add("settingsSize", request.privateSettingsSize);
    answer = state.script.asyncAnswer;
  } else if (inCode == kImporterAsyncStop || inCode == kImporterAsyncDispose) {
    async = static_cast<const AsyncImporter*>(inRecord);
  } else {
    answer = state.script.asyncAnswer;  // a code it does not know: the record is not read
  }
  // Read here because dispose deletes the object just below.
  line.Add("asyncID", async ? async->id : 0);
  // Only dispose ends the object's life. After stop it is still valid and still counted, and the
  // host must yet dispose of it.
  if (inCode == kImporterAsyncDispose && async) {
    delete async;
    --state.liveAsyncImporters;
  }
  line.Add("answer", answer);
  RecordLine(state, line);
  return answer;
}

// The video selectors keep their own script (TestImporterVideo.cpp).
template <std::int32_t kSelector>
std::int32_t Video(const Script&, void* inP1, void* inP2, LogLine& ioLine) {
  std::string text;
  const std::int32_t answer = VideoSelector(kSelector, inP1, inP2, text);
  // The test for empty text also protects substr(1), which would throw on an empty string.
  if (!text.empty()) ioLine.Add("video", text.substr(1));
  return answer;
}

struct DispatchEntry {
  std::int32_t selector;
  Handler handler;
};

// A selector of its own file, whose log fields go into the call's line.
template <std::int32_t (*tHandler)(const Script&, void*, void*, LogFields&)>
std::int32_t WithLogFields(const Script& inScript, void* inP1, void* inP2, LogLine& ioLine) {
  LogFields fields;
  const std::int32_t answer = tHandler(inScript, inP1, inP2, fields);
  for (const auto& [key, value] : fields) ioLine.Add(key, value);
  return answer;
}

// Selectors this plug-in acts on; every other one answers the scripted or default number.
constexpr DispatchEntry kDispatch[] = {
    {kImporterSelectorInit, Init},
    {kImporterSelectorShutdown, Shutdown},
    {kImporterSelectorGetIndexedFileType, GetIndexedFileType},
    {kImporterSelectorQueryVersion7, QueryVersion7},
    {kImporterSelectorQueryVersion8, QueryVersion8},
    {kImporterSelectorGetSubTypeNames, GetSubTypeNames},
    {kImporterSelectorReattachAccelerator, ReattachAccelerator},
    {kImporterSelectorOpenFile, OpenFile},
    {kImporterSelectorQuietFile, QuietFile},
    {kImporterSelectorCloseFile, CloseFile},
    {kImporterSelectorGetFileInfo, GetFileInfo},
    {kImporterSelectorResolvePath, ResolvePath},
    {kImporterSelectorCalcSize, RecordThenAccess<kImporterSelectorCalcSize>},
    {kImporterSelectorCheckTrim, RecordThenAccess<kImporterSelectorCheckTrim>},
    {kImporterSelectorTrimFile, AccessThenRecord},
    {kImporterSelectorPathCall, TrimSelector<kImporterSelectorPathCall>},
    {kImporterSelectorCopyFile, TrimSelector<kImporterSelectorCopyFile>},
    {kImporterSelectorGetStreamAnalysisInfo, TrimSelector<kImporterSelectorGetStreamAnalysisInfo>},
    {kImporterSelectorGetAnalysisData, TrimSelector<kImporterSelectorGetAnalysisData>},
    {kImporterSelectorCreateAsyncImporter, CreateAsyncImporter},
    {kImporterSelectorGetTimeInfo, GetTimeInfo},
    {kImporterSelectorDeferredProcessing,
     [](const Script& inScript, void* inP1, void* inP2, LogLine& ioLine) {
       ioLine.AddPointer("p1", inP1);
       ioLine.AddPointer("p2", inP2);
       // Unscripted, the record is not touched: it may not be one.
       if (!inScript.indexing.enabled) return inScript.defaultAnswer;
       LogFields fields;
       const std::int32_t answer = DeferredProcessing(inScript.indexing, inP1, fields);
       for (const auto& [key, value] : fields) ioLine.Add(key, value);
       return answer;
     }},
    {kImporterSelectorGetMetaData, WithLogFields<GetMetaData>},
    {kImporterSelectorSetMetaData, WithLogFields<SetMetaData>},
    {kImporterSelectorDeleteFile,
     [](const Script& inScript, void* inP1, void* inP2, LogLine& ioLine) {
       LogFields fields;
       const std::int32_t answer = DeleteFile(inScript, inP1, inP2, fields);
       for (const auto& [key, value] : fields) ioLine.Add(key, value);
       return answer;
     }},
    {kImporterSelectorImportAudio, AudioSelector<kImporterSelectorImportAudio, LogLine>},
    {kImporterSelectorImportAudioSequential,
     AudioSelector<kImporterSelectorImportAudioSequential, LogLine>},
    {kImporterSelectorImportAudioNext, AudioSelector<kImporterSelectorImportAudioNext, LogLine>},
    {kImporterSelectorGetPeaks, AudioSelector<kImporterSelectorGetPeaks, LogLine>},
    {kImporterSelectorGetFrame, Video<kImporterSelectorGetFrame>},
    {kImporterSelectorGetIndexedPixelFormat, Video<kImporterSelectorGetIndexedPixelFormat>},
    {kImporterSelectorGetRollCrawlInfo, Video<kImporterSelectorGetRollCrawlInfo>},
    {kImporterSelectorGetRollCrawlPage, Video<kImporterSelectorGetRollCrawlPage>},
    {kImporterSelectorGetIndexedPreferredFrameSize,
     Video<kImporterSelectorGetIndexedPreferredFrameSize>},
    {kImporterSelectorGetSourceVideo, Video<kImporterSelectorGetSourceVideo>},
};

// A null result is normal: the caller then logs the two bare parameters and uses the default
// answer.
Handler FindHandler(std::int32_t inSelector) {
  for (const DispatchEntry& entry : kDispatch)
    if (entry.selector == inSelector) return entry.handler;
  return nullptr;
}

// --- load time: identity, load counter, script from the environment ---

std::string LibraryName() {
  Dl_info info = {};
  std::string path;
  // Any function of this library would do, since dladdr names the loaded file that contains the
  // address. A path ending in /Foo.so gives Foo.
  if (dladdr(reinterpret_cast<void*>(&GetState), &info) && info.dli_fname) path = info.dli_fname;
  // Without a slash the search gives npos, and adding 1 wraps it to 0, so the whole path is taken
  // as the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) name.resize(name.size() - 3);
  return name.empty() ? "TestImporter" : name;
}

// Adds one to the counter file under an exclusive lock, so that loads in several processes
// are all counted; answers the new count, or 0 when the file cannot be used.
long long CountLoad(const char* inPath) {
  int fd = open(inPath, O_RDWR | O_CREAT, 0644);
  if (fd < 0) return 0;
  long long count = 0;
  if (flock(fd, LOCK_EX) == 0) {
    char text[32] = {};
    // Reads at most 31 bytes into a zeroed array of 32, so the text is always terminated for
    // atoll. A newly created file yields nothing, and the count goes from 0 to 1.
    ssize_t got = pread(fd, text, sizeof text - 1, 0);
    if (got > 0) count = std::atoll(text);
    ++count;
    std::string updated = std::to_string(count) + "\n";
    // Reading, truncating and writing all happen under the lock; otherwise two processes could
    // read the same number and one load would be lost. A failed write reports 0 rather than a
    // count that was not stored.
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, updated.data(), updated.size(), 0) != static_cast<ssize_t>(updated.size()))
      count = 0;
    flock(fd, LOCK_UN);
  }
  close(fd);
  return count;
}

void LoadScriptFile(State& ioState, const char* inPath) {
  std::ifstream file(inPath, std::ios::binary);
  if (!file) {
    ioState.errors += std::string("cannot read script ") + inPath + "\n";
    return;
  }
  std::string text;
  // Makes room for the largest script accepted, 1,048,576 bytes, and cuts the text to what was
  // read afterwards. Anything beyond that limit is ignored.
  text.resize(kMaxScriptBytes);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  std::string error;
  if (ApplyScript(text, ioState.script, error)) ioState.errors += error + "\n";
}

// Runs while the library is being loaded, before the host can look up an export. The order
// matters: the name gives the prefix, and the prefix is needed to find the counter and script
// variables.
__attribute__((constructor)) void LibraryLoaded() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.name = LibraryName();
  std::string upper = state.name;
  for (char& c : upper)
    c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(c)) : '_';
  state.envPrefix = "OSTRAVIN_" + upper + "_";
  const char* counter = GetEnv(state, "LOADS");
  state.loads = counter ? CountLoad(counter) : 1;
  if (const char* script = GetEnv(state, "SCRIPT")) LoadScriptFile(state, script);
}

std::string Answer(State& inState, const std::string& inKey, bool& outKnown) {
  // Reported apart from the text because a known key can have an empty answer, such as the log
  // before the first call.
  outKnown = true;
  std::string text;
  if (inKey == "log") {
    for (const std::string& line : inState.log) text += line + "\n";
  } else if (inKey == "selectors") {
    for (std::size_t i = 0; i < inState.selectors.size(); ++i)
      text += (i ? "," : "") + std::to_string(inState.selectors[i]);
  } else if (inKey == "calls") {
    text = std::to_string(inState.selectors.size());
  } else if (inKey == "loads") {
    text = std::to_string(inState.loads);
  } else if (inKey == "errors") {
    text = inState.errors;
  } else if (inKey == "name") {
    text = inState.name;
  } else if (inKey == "instances") {
    text = std::to_string(inState.liveInstances);
  } else if (inKey == "asyncImporters") {
    text = std::to_string(inState.liveAsyncImporters);
  } else {
    outKnown = false;
  }
  return text;
}

}  // namespace
}  // namespace TestImporter

using namespace TestImporter;

extern "C" int32_t xImportEntry(int32_t inSelector, ImporterStandardParms* inStdParms,
                                void* inParam1, void* inParam2) {
  State& state = GetState();
  std::int32_t delayMs = 0;
  {
    std::lock_guard lock(state.mutex);
    // The delay is copied while locked. The handler reads the script only after the lock is taken
    // again, so a script set during the sleep already applies to this call.
    if (auto delay = state.script.delaysMs.find(inSelector); delay != state.script.delaysMs.end())
      delayMs = delay->second;
  }
  // Outside the lock, so that calls of other threads go on meanwhile.
  if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  // A unique_lock, because the indexing request further down has to release it and take it back.
  std::unique_lock lock(state.mutex);
  LogLine line;
  line.Add("selector", inSelector);
  line.Add("name", SelectorName(inSelector));
  if (inStdParms) {
    line.Add("std.version", inStdParms->interfaceVersion);
    line.AddPointer("std.funcs", inStdParms->funcs);
    line.AddPointer("std.suites", inStdParms->suites);
  } else {
    line.Add("std", "null");
  }

  std::int32_t answer = state.script.defaultAnswer;
  if (Handler handler = FindHandler(inSelector)) {
    answer = handler(state.script, inParam1, inParam2, line);
  } else {
    line.AddPointer("p1", inParam1);
    line.AddPointer("p2", inParam2);
  }
  // Replaces only the number. The handler has already run, so records it filled and objects it
  // made remain, except where a handler checks for a scripted failure itself.
  if (auto scripted = state.script.answers.find(inSelector); scripted != state.script.answers.end())
    answer = scripted->second;
  if (inSelector == kImporterSelectorGetFileInfo && answer >= 0 && state.script.indexing.ask > 0) {
    // The host is called without the plug-in's lock: it may call back in on other threads
    // that hold importer locks of their own.
    const IndexingScript indexing = state.script.indexing;
    lock.unlock();
    const std::int32_t asked = AskForIndexing(indexing, inStdParms, inParam2);
    // Taken back before the script is read again and the call is recorded in the shared log.
    lock.lock();
    line.Add("askedForIndexing", asked);
  }

  // The call is recorded before the throw, since no later code would do it, and unwinding releases
  // the lock. Its line carries "threw" in place of "answer".
  if (auto thrown = state.script.throws.find(inSelector); thrown != state.script.throws.end()) {
    line.Add("threw", thrown->second == ThrowKind::Std ? "std" : "int");
    Record(state, inSelector, line);
    if (thrown->second == ThrowKind::Std) throw std::runtime_error("scripted failure");
    // An int is no std::exception, so a host that catches only that class misses it; catching int
    // or everything is needed.
    throw 42;
  }
  line.Add("answer", answer);
  Record(state, inSelector, line);
  return answer;
}

extern "C" int32_t TestImporter_Script(const char* inText) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  std::string error;
  // A null text is applied as an empty one. A nonzero result goes back to the caller, and its
  // message is added to the text that the "errors" query returns.
  int bad = ApplyScript(inText ? inText : "", state.script, error);
  if (bad) state.errors += error + "\n";
  return bad;
}

extern "C" int32_t TestImporter_Query(const char* inKey, char* outBuffer, uint32_t inBufferSize) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  bool known = false;
  std::string text = Answer(state, inKey ? inKey : "", known);
  // An unknown or null key leaves the caller's buffer untouched, so -1 must be checked before the
  // buffer is read.
  if (!known) return -1;
  if (outBuffer && inBufferSize > 0) {
    // One byte is kept for the terminator. The result is still the full length: a text of 12
    // characters and a buffer of 5 give 4 characters, a NUL and the answer 12, which tells the
    // caller to ask again with 13.
    std::size_t count = std::min<std::size_t>(text.size(), inBufferSize - 1);
    std::memcpy(outBuffer, text.data(), count);
    outBuffer[count] = '\0';
  }
  return static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

extern "C" void TestImporter_Reset(void) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // Only the script, the records of calls and the errors start afresh. The name, load count, id
  // counters and live counts stay, because the host may still hold objects made before the reset.
  state.script = Script();
  state.log.clear();
  state.selectors.clear();
  state.errors.clear();
}
