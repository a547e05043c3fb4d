/*
 * Opens each named file through the importer factory and reports its importer, identities and
 * stream groups, as text or as entries of one JSON document. When a file cannot be opened or
 * described, the modules that claim it are asked directly, and their answers become the
 * explanation. A failure does not stop the run; it only changes the exit status. With --index the
 * opened importers are kept alive while FinishIndexing runs, after the results have been printed.
 * The result texts and project settings are shared with other commands through the header.
 */
#include "Import.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "Importer/ImportedMedia.h"
#include "Importer/ImporterFactory.h"
#include "Importer/ResultCodes.h"
#include "Indexing.h"
#include "MF/MediaTypes.h"
#include "ZNK/PathUtils.h"

namespace OstravinTool {
namespace {

using nlohmann::json;

// References to the header's project settings, so that the factory's attempt and the later
// questions to single modules use the same values.
const ZNK::FrameRate& kVideoRate = kProjectVideoRate;
const ZNK::FrameRate& kAudioRate = kProjectAudioRate;
const ZNK::ParamRect<ZNK::CRect>& kFrameBounds = kProjectFrameBounds;

}  // namespace

// Gives the hexadecimal code alone when no meaning is listed. The bit pattern 0xa00f0003 becomes
// "0xa00f0003 file not found", while 0 becomes just "0x00000000".
std::string ResultText(int32_t inResult) {
  // "0x", eight digits and the terminator need 11 bytes.
  char code[16];
  std::snprintf(code, sizeof code, "0x%08" PRIx32, static_cast<uint32_t>(inResult));
  const char* meaning = nullptr;
  // Codes with the top bit set are negative as int32_t, so the switch compares them unsigned to
  // match the labels as written.
  switch (static_cast<uint32_t>(inResult)) {
    case 0x20070003u:
      meaning = "declined";
      break;
    case 0xa0070010u:
      meaning = "stopped the search";
      break;
    case 0xa0070064u:
      meaning = "no importer for the file";
      break;
    case 0xa0070065u:
      meaning = "frame too large";
      break;
    case 0xa0070066u:
      meaning = "unsupported file type";
      break;
    case 0xa0070068u:
      meaning = "importer error";
      break;
    case 0xa0070069u:
      meaning = "bad image size";
      break;
    case 0xa0070077u:
      meaning = "not supported";
      break;
    case 0xa00f0003u:
      meaning = "file not found";
      break;
    case 0xa00f0006u:
      meaning = "out of memory";
      break;
    case 0xa00f0007u:
      meaning = "cancelled";
      break;
    case 0xa00f0009u:
      meaning = "file busy";
      break;
    case 0xa00701f5u:
      meaning = "the importer cannot trim this format";
      break;
    case 0xa00701f6u:
      meaning = "the range cannot be trimmed";
      break;
    case 0xa00701fbu:
      meaning = "the trim failed";
      break;
    default:
      break;
  }
  return meaning ? std::string(code) + " " + meaning : std::string(code);
}

namespace {

const char* ChannelTypeText(int32_t inType) {
  switch (inType) {
    case 0:
      return "mono";
    case 1:
      return "stereo";
    case 2:
      return "5.1";
    default:
      return "unknown";
  }
}

const char* SampleTypeText(int32_t inType) {
  switch (inType) {
    case MF::kAudioSampleType_8BitUnsigned:
      return "8-bit unsigned";
    case MF::kAudioSampleType_8BitInt:
      return "8-bit";
    case MF::kAudioSampleType_16BitInt:
      return "16-bit";
    case MF::kAudioSampleType_24BitInt:
      return "24-bit";
    case MF::kAudioSampleType_32BitInt:
      return "32-bit";
    case MF::kAudioSampleType_32BitFloat:
      return "32-bit float";
    case MF::kAudioSampleType_Compressed:
      return "compressed";
    case MF::kAudioSampleType_Packed:
      return "packed";
    case MF::kAudioSampleType_16BitIntBigEndian:
      return "16-bit big-endian";
    case MF::kAudioSampleType_24BitIntBigEndian:
      return "24-bit big-endian";
    case MF::kAudioSampleType_32BitIntBigEndian:
      return "32-bit big-endian";
    case MF::kAudioSampleType_32BitFloatBigEndian:
      return "32-bit float big-endian";
    default:
      return "other";
  }
}

// One module's title and its answer, gathered by AskEachModule and turned by ImportOne into the
// "tried" list or the line on stderr.
struct Attempt {
  std::string mImporter;
  int32_t mResult;
};

// What each claiming module answers when asked on its own; only for a file that no
// module opened, to tell the user why.
std::vector<Attempt> AskEachModule(ML::ImporterFactory& inFactory,
                                   const Pilvart::UTF16String& inPath) {
  // The factory returns the candidates in priority order, and the attempts are reported in that
  // same order. No candidates means an empty list, which ImportOne words as no importer claiming
  // the file.
  std::vector<ML::ImporterFactory::TypedModule> candidates;
  inFactory.GetPriorityOrderedModulesByFilePath(inPath, candidates);
  std::vector<Attempt> attempts;
  for (const auto& [fileType, module] : candidates) {
    Pilvart::UTF16String title;
    module->GetTitle(title);
    // Declared inside the loop so that each module starts with empty outputs, and an importer that
    // does open the file is let go at the end of the turn: this pass only explains a failure.
    BE::MediaInfoRef importer;
    MF::BinaryData privateData;
    ML::ImporterPreferences preferences;
    bool flag = false;
    const int32_t result = module->CreateMediaInfo(
        importer, inPath, fileType, privateData, preferences, kVideoRate, kAudioRate, kFrameBounds,
        MF::kPixelAspectRatio_Square, false, flag, true, true);
    attempts.push_back({UTF8(title), result});
    if (result >= 0 || result == ML::kMLResult_ImporterStopSearch) break;
  }
  return attempts;
}

json AudioJSON(const ML::ImportedAudioFormat& inAudio) {
  // nlohmann::json turns a braced list into an object when every element is a pair that starts
  // with a string, so each entry here has to keep that shape.
  return {{"channels", inAudio.mChannelCount},
          {"channelType", ChannelTypeText(inAudio.mChannelType)},
          {"sampleRate", inAudio.mSampleRate},
          {"sampleType", SampleTypeText(inAudio.mSampleType)},
          {"durationFrames", inAudio.mDurationFrames},
          {"durationSeconds", inAudio.mDurationSeconds}};
}

json VideoJSON(const ML::ImportedVideoFormat& inVideo) {
  // The two numbers under pixelAspectRatio do not start with a string, so they become an array,
  // [1, 1] for square pixels, and not an object. The order is numerator, then denominator.
  return {{"width", inVideo.mWidth},
          {"height", inVideo.mHeight},
          {"frameRate", inVideo.mFrameRate},
          {"pixelAspectRatio",
           {inVideo.mPixelAspectRatio.GetNumerator(), inVideo.mPixelAspectRatio.GetDenominator()}},
          {"fieldType", inVideo.mFieldType},
          {"alphaType", inVideo.mAlphaType},
          {"durationFrames", inVideo.mDurationFrames},
          {"durationSeconds", inVideo.mDurationSeconds},
          {"stills", inVideo.mStillCount}};
}

json DescriptionJSON(const ML::ImportedMediaDescription& inMedia) {
  json groups = json::array();
  for (const ML::ImportedStreamGroup& group : inMedia.mGroups) {
    json entry = {{"instanceString", UTF8(group.mInstanceString)}};
    // A group without audio or video still gets the key, with null as its value, so a reader can
    // rely on both keys being there.
    entry["audio"] = group.mAudio ? AudioJSON(*group.mAudio) : json(nullptr);
    entry["video"] = group.mVideo ? VideoJSON(*group.mVideo) : json(nullptr);
    groups.push_back(std::move(entry));
  }
  // This shape is for opened files. Entries for files that failed are built in ImportOne and share
  // only "path" with it; their "error" key tells the two apart.
  return {{"path", UTF8(inMedia.mPath)},
          {"importer", UTF8(inMedia.mImporterTitle)},
          {"matchName", UTF8(inMedia.mImporterMatchName)},
          {"fileType", FileTypeText(inMedia.mFileType)},
          {"uniqueID", inMedia.mUniqueID},
          {"documentID", UTF8(inMedia.mDocumentID.AsString())},
          {"contentStateID", UTF8(inMedia.mContentStateID.AsString())},
          {"streamGroups", std::move(groups)}};
}

// The text counterpart of DescriptionJSON, from the same description. The still count is shown
// only in the JSON, so a field added to one has to be added to the other by hand.
void PrintDescription(const ML::ImportedMediaDescription& inMedia) {
  std::printf("%s\n", UTF8(inMedia.mPath).c_str());
  std::printf("  importer: %s  match name: %s  file type: %s\n",
              UTF8(inMedia.mImporterTitle).c_str(), UTF8(inMedia.mImporterMatchName).c_str(),
              FileTypeText(inMedia.mFileType).c_str());
  std::printf("  unique id: %d\n", inMedia.mUniqueID);
  std::printf("  document id: %s\n", UTF8(inMedia.mDocumentID.AsString()).c_str());
  std::printf("  content-state id: %s\n", UTF8(inMedia.mContentStateID.AsString()).c_str());
  std::printf("  stream groups: %zu\n", inMedia.mGroups.size());
  for (size_t i = 0; i < inMedia.mGroups.size(); ++i) {
    const ML::ImportedStreamGroup& group = inMedia.mGroups[i];
    std::printf("  group %zu: %s\n", i, UTF8(group.mInstanceString).c_str());
    if (const auto& audio = group.mAudio)
      std::printf("    audio: %d channels (%s), %g Hz, %s, %" PRId64 " frames, %.3f s\n",
                  audio->mChannelCount, ChannelTypeText(audio->mChannelType), audio->mSampleRate,
                  SampleTypeText(audio->mSampleType), audio->mDurationFrames,
                  audio->mDurationSeconds);
    else
      std::printf("    audio: none\n");
    if (const auto& video = group.mVideo)
      std::printf(
          "    video: %dx%d, %g fps, pixel aspect %u:%u, field type %d, alpha type %d, %" PRId64
          " frames, %.3f s\n",
          video->mWidth, video->mHeight, video->mFrameRate, video->mPixelAspectRatio.GetNumerator(),
          video->mPixelAspectRatio.GetDenominator(), video->mFieldType, video->mAlphaType,
          video->mDurationFrames, video->mDurationSeconds);
    else
      std::printf("    video: none\n");
  }
}

// Opens one file; false when it could not be. The JSON entry or the printed lines tell why.
bool ImportOne(ML::ImporterFactory& inFactory, const std::string& inArgument, bool inJSON,
               json& ioFiles, std::vector<BE::MediaInfoRef>* ioOpened) {
  // The normalised path is used for the disk checks, the factory and the failure report, so the
  // name shown for a failed file can differ from the one typed.
  const Pilvart::UTF16String path =
      ZNK::PathUtils::ToNormalizedPath(ZNK::PathUtils::FromOSPath(inArgument));
  std::string problem;
  std::vector<Attempt> attempts;
  ML::ImportedMediaDescription media;
  // Missing files and folders are settled before any importer is involved. attempts then stays
  // empty, which gives an empty "tried" array in the JSON and no list of importers in the text.
  if (!ZNK::PathUtils::ExistsOnDisk(path)) {
    problem = "no such file";
  } else if (ZNK::PathUtils::IsDirectory(path)) {
    problem = "a directory, not a file";
  } else {
    bool flag = false;
    BE::MediaInfoRef importer;
    MF::BinaryData privateData;
    ML::ImporterPreferences preferences;
    const int32_t result = inFactory.CreateMediaInfo(path, kVideoRate, kAudioRate, kFrameBounds,
                                                     MF::kPixelAspectRatio_Square, false, flag,
                                                     importer, privateData, preferences, true);
    // An importer that opened the file but whose media cannot be described also counts as a
    // failure and goes on to the questions below.
    if (result >= 0 && importer && ML::DescribeImportedMedia(importer, media)) {
      // The list is passed only with --index. Without it the reference held here ends when the
      // function returns.
      if (ioOpened) ioOpened->push_back(importer);
      if (inJSON)
        ioFiles.push_back(DescriptionJSON(media));
      else
        PrintDescription(media);
      return true;
    }
    // Costs a further round of open attempts, so it is made only after the factory's own attempt
    // has failed.
    attempts = AskEachModule(inFactory, path);
    problem = attempts.empty() ? "no importer claims it" : "no importer opened it";
  }

  if (inJSON) {
    json tried = json::array();
    for (const Attempt& attempt : attempts)
      tried.push_back({{"importer", attempt.mImporter}, {"result", ResultText(attempt.mResult)}});
    // With --json a failure is an entry in the same array on stdout, at the file's place in the
    // argument order. Nothing is written to stderr for it here.
    ioFiles.push_back({{"path", UTF8(path)}, {"error", problem}, {"tried", std::move(tried)}});
  } else {
    std::string line = UTF8(path) + ": " + problem;
    // The first attempt is introduced by ": tried " and the later ones by a comma, as in
    // "/a/x.mov: no importer opened it: tried A (0xa0070068 importer error), B (0xa00f0009 file
    // busy)".
    for (size_t i = 0; i < attempts.size(); ++i)
      line += (i ? ", " : ": tried ") + attempts[i].mImporter + " (" +
              ResultText(attempts[i].mResult) + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  return false;
}

}  // namespace

int Import(const std::vector<std::string>& inArguments) {
  std::set<std::string> options;
  std::vector<std::string> files;
  if (!ParseArguments("import", inArguments, {"--json", "--index"}, options, files))
    return kExitUsage;
  const bool asJSON = options.count("--json") > 0;
  const bool index = options.count("--index") > 0;
  if (files.empty()) {
    std::fprintf(stderr, "ostravin import: name at least one file\n");
    return kExitUsage;
  }
  DescribePlugins(false);
  ZNK::InterfaceRef<ML::ImporterFactory> factory = ML::ImporterFactory::Create();
  // Filled by ImportOne only with --json; in text mode the results are printed file by file as
  // they come.
  json imported = json::array();
  bool allOpened = true;
  // Held until the indexing ends: it reports back to the file's importer.
  std::vector<BE::MediaInfoRef> opened;
  // ImportOne stands left of the && so that it runs for every file. The other way round, the first
  // failure would short-circuit the test and skip the rest.
  for (const std::string& file : files)
    allOpened = ImportOne(*factory, file, asJSON, imported, index ? &opened : nullptr) && allOpened;
  // Printed as one document once all files have been tried, and before indexing starts, so the
  // results do not wait for it.
  if (asJSON) std::printf("%s\n", json{{"files", std::move(imported)}}.dump(2).c_str());
  // With --json the progress goes to stderr so that stdout holds nothing but the document. The bar
  // is used only in text mode on a terminal. Indexing is finished even when some file could not be
  // opened, and without --index this counts as success.
  const bool indexed =
      !index || FinishIndexing(asJSON ? stderr : stdout, !asJSON && isatty(STDOUT_FILENO)) == 0;
  return allOpened && indexed ? kExitSuccess : kExitFailure;
}

// The option names are written both here and in the set given to ParseArguments in Import, so a
// new option has to be added in both places.
const Command kImportCommand = {
    "import", "[--json] [--index] [--] FILE...",
    "open each file: its importer, identities and streams",
    "Opens each FILE as an import would and shows the importer that opened it, its unique\n"
    "id, the file's document and content-state IDs and every stream group with its audio\n"
    "and video format. A file that no importer opens gets one line naming the importers\n"
    "tried and what each answered; the next files are still opened.\n"
    "\n"
    "Options:\n"
    "  --json      print one JSON document for the whole run (indexing progress goes to\n"
    "              standard error)\n"
    "  --index     let the indexing that plug-ins ask for finish before the command ends,\n"
    "              with its progress (a bar on a terminal, plain lines otherwise)\n"
    "\n"
    "Exit status: 0 when every file was opened (and indexed); 1 when a file could not be, or\n"
    "its indexing failed; 2 for bad usage.\n",
    Import};

}  // namespace OstravinTool
