/*
 * Parses the arguments, writes the requested fields if there are any, then reads the file's
 * metadata and prints it as text or JSON. Writing is asynchronous, so the command runs the UI
 * thread's messages until the completion callback has come. Because the read follows the finished
 * write, the output shows the file as it is afterwards. A failed write ends the command before
 * anything is shown.
 */
#include "Metadata.h"

#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "Importer/MediaFileMetaData.h"
#include "ZNK/PathUtils.h"
#include "ZNK/UIThread.h"

namespace OstravinTool {
namespace {

using nlohmann::json;

// The object sorts its keys, so the list's order is lost, and of two fields with the same name the
// later value stays.
json FieldsJSON(const ML::MetaDataFieldList& inFields) {
  json fields = json::object();
  for (const auto& [name, value] : inFields) fields[name] = value;
  return fields;
}

void PrintFields(const char* inTitle, const ML::MetaDataFieldList& inFields) {
  std::printf("%s:%s\n", inTitle, inFields.empty() ? " none" : "");
  for (const auto& [name, value] : inFields) std::printf("  %s: %s\n", name.c_str(), value.c_str());
}

// Schedules the write and pumps until it is done; the write's result, or the schedule's.
int32_t WriteAndWait(const Pilvart::UTF16String& inPath, const ML::MetaDataFieldList& inFields,
                     std::vector<std::string>& outChanged, std::string& outError) {
  // The callback holds references to these locals, so once a write is under way the function must
  // not return before the callback has run.
  int32_t written = 0;
  bool done = false;
  const int32_t scheduled = ML::WriteMediaFileMetaData(
      inPath, inFields,
      [&](int32_t inResult) {
        written = inResult;
        done = true;
        ZNK::UIThread::RequestStop();
      },
      &outChanged, &outError);
  // With a refused schedule or no changed field there is no write to wait for, and entering the
  // loop could leave it waiting for a callback that does not come.
  if (scheduled < 0 || outChanged.empty()) return scheduled;
  while (!done) ZNK::UIThread::Run();
  // Run can also return because of some other stop request, which is why the loop tests the flag
  // rather than calling Run once.
  return written;
}

}  // namespace

// Walks the arguments itself because --set takes the argument after it and may be repeated; the
// assignments keep their command-line order.
int Metadata(const std::vector<std::string>& inArguments) {
  std::string file;
  bool asJSON = false;
  bool optionsEnd = false;
  ML::MetaDataFieldList sets;
  for (size_t i = 0; i < inArguments.size(); ++i) {
    const std::string& argument = inArguments[i];
    if (!optionsEnd && argument == "--") {
      // From here on every argument is an operand, so a file named --json can be given after the
      // marker.
      optionsEnd = true;
    } else if (!optionsEnd && argument == "--json") {
      asJSON = true;
    } else if (!optionsEnd && argument == "--set" && i + 1 < inArguments.size()) {
      // Steps past the value so that the loop does not see it as an argument of its own. A --set
      // in last place has no value and ends up in the unexpected-argument branch.
      const std::string& assignment = inArguments[++i];
      // Only the first equals sign splits: title=a=b sets title to a=b, title= passes an empty
      // value on, and =b is refused for want of a name.
      const size_t equals = assignment.find('=');
      if (equals == std::string::npos || equals == 0) {
        std::fprintf(stderr, "ostravin metadata: --set needs FIELD=VALUE, not '%s'\n",
                     assignment.c_str());
        return kExitUsage;
      }
      sets.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
    } else if (file.empty() && (optionsEnd || argument == "-" || !argument.starts_with("-"))) {
      // Only one file is taken; a second operand is reported as unexpected. A lone dash counts as
      // a file name here.
      file = argument;
    } else {
      std::fprintf(stderr,
                   "ostravin metadata: unexpected argument '%s'\nTry 'ostravin metadata --help'.\n",
                   argument.c_str());
      return kExitUsage;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "ostravin metadata: name a file\nTry 'ostravin metadata --help'.\n");
    return kExitUsage;
  }
  const Pilvart::UTF16String path = ZNK::PathUtils::ToNormalizedPath(Pilvart::UTF8to16(file));

  // Stays empty without --set, and also when the write found nothing to change.
  std::vector<std::string> changed;
  if (!sets.empty()) {
    std::string error;
    const int32_t result = WriteAndWait(path, sets, changed, error);
    if (result < 0) {
      std::fprintf(stderr, "ostravin metadata: %s: %s (0x%08" PRIx32 ")\n", file.c_str(),
                   error.empty() ? "the metadata could not be written" : error.c_str(),
                   static_cast<uint32_t>(result));
      return 1;
    }
  }
  ML::MediaFileMetaData meta;
  if (ML::ReadMediaFileMetaData(path, meta) < 0) {
    std::fprintf(stderr, "ostravin metadata: %s: the file's metadata cannot be read\n",
                 file.c_str());
    return 1;
  }
  if (asJSON) {
    // The written list is empty both when no --set was given and when nothing changed; only the
    // text output tells the two apart.
    json out = {{"file", file},
                {"writable", meta.mWritable},
                {"technical", FieldsJSON(meta.mTechnical)},
                {"descriptive", FieldsJSON(meta.mDescriptive)},
                {"documentID", meta.mDocumentID},
                {"contentStateID", meta.mContentStateID},
                {"creatorTool", meta.mCreatorTool},
                {"creatorExtension", meta.mCreatorExtension},
                {"projectPath", meta.mProjectPath},
                {"written", changed}};
    std::printf("%s\n", out.dump(2).c_str());
    return kExitSuccess;
  }
  std::printf("%s\n", file.c_str());
  std::printf("writable: %s\n", meta.mWritable ? "yes" : "no");
  PrintFields("technical", meta.mTechnical);
  PrintFields("descriptive", meta.mDescriptive);
  std::printf("document id: %s\n", meta.mDocumentID.empty() ? "none" : meta.mDocumentID.c_str());
  std::printf("content-state id: %s\n",
              meta.mContentStateID.empty() ? "none" : meta.mContentStateID.c_str());
  std::printf("creator: %s\n", meta.mCreatorTool.empty() ? "none" : meta.mCreatorTool.c_str());
  if (!meta.mCreatorExtension.empty())
    std::printf("creator atom: %s\n", meta.mCreatorExtension.c_str());
  if (!meta.mProjectPath.empty()) std::printf("project: %s\n", meta.mProjectPath.c_str());
  // Shown only when a write was asked for: changes to title and scene print as "written: title
  // scene".
  if (!sets.empty()) {
    std::string line;
    for (const std::string& name : changed) line += " " + name;
    std::printf("written:%s\n", line.empty() ? " nothing (unchanged)" : line.c_str());
  }
  return kExitSuccess;
}

const Command kMetadataCommand = {
    "metadata", "[--set FIELD=VALUE ...] [--json] [--] FILE",
    "show a file's XMP fields, IDs and creator; change fields",
    "Shows the file's technical and descriptive XMP fields, its document and content-state\n"
    "IDs and its creator. Each --set writes a field before they are shown; the write is\n"
    "finished when the command ends. An empty or equal value leaves a field as it is.\n"
    "\n"
    "Options:\n"
    "  --set FIELD=VALUE  write a field; FIELD is one of description, title, tapeName,\n"
    "                     altTapeName, scene, shotName, shotDate, logComment, comment,\n"
    "                     client, good, videoCompressor, audioCompressor\n"
    "  --json             print one JSON document\n"
    "\n"
    "Exit status: 0 when the fields were shown (and written); 1 when the file's metadata\n"
    "could not be read or written; 2 for bad usage.\n",
    Metadata};

}  // namespace OstravinTool
