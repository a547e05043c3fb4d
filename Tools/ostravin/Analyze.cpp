/*
 * Prints the analysis text of one media file. Analyze sorts its arguments by hand, opens the file
 * through OpenMediaFile, then asks the importer for its analysis interface and for a description
 * of its stream groups. The description sets how many groups there are, and the interface gives
 * the lines for each. Lines go to stdout and errors to stderr.
 */
#include "Analyze.h"

#include <cstdio>

#include "BE/IMediaAnalysis.h"
#include "Import.h"
#include "Importer/ImportedMedia.h"
#include "MediaFile.h"
#include "ZNK/Timecode.h"

namespace OstravinTool {
namespace {

const char kAnalyzeHelp[] =
    "Prints the analysis text of a media file, as a host shows a file's properties: for\n"
    "each stream group the host's lines (path, type, size, picture and audio formats,\n"
    "duration, data rate, pixel aspect ratio), the application that made the file and its\n"
    "project when the file's metadata names them, then the importer plug-in's own lines.\n"
    "Exit status 1 when the file could not be opened.\n";

}  // namespace

int Analyze(const std::vector<std::string>& inArguments) {
  std::vector<std::string> files;
  bool optionsEnd = false;
  for (const std::string& argument : inArguments) {
    // Only the first "--" ends the options; a later one is a file name, and so is "-" alone.
    if (!optionsEnd && argument == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
      std::fprintf(stderr,
                   "ostravin analyze: unknown option '%s'\nTry 'ostravin analyze --help'.\n",
                   argument.c_str());
      return 2;
    } else {
      files.push_back(argument);
    }
  }
  if (files.size() != 1) {
    std::fprintf(stderr, "ostravin analyze: name one file\nTry 'ostravin analyze --help'.\n");
    return 2;
  }
  Pilvart::UTF16String path;
  BE::MediaInfoRef importer;
  if (!OpenMediaFile("analyze", files[0], path, importer)) return 1;
  ZNK::InterfaceRef<BE::IMediaAnalysis> analysis(importer);
  ML::ImportedMediaDescription media;
  // The reference is null when the importer does not offer the analysis interface, so it must be
  // checked before use.
  if (!analysis || !ML::DescribeImportedMedia(importer, media)) {
    std::fprintf(stderr, "ostravin analyze: %s: its importer gives no analysis\n",
                 files[0].c_str());
    return 1;
  }
  for (size_t group = 0; group < media.mGroups.size(); ++group) {
    std::vector<Pilvart::UTF16String> lines;
    const ZNK::Result result = analysis->GetAnalysisLines(
        MF::BinaryData(), int32_t(group), 0, kProjectAudioRate.GetValue(), lines, false,
        MF::kPixelAspectRatio_Square, ZNK::kTimeFormat_25, ZNK::kTimeFormat_25, false);
    // A single group gets no heading. With two, the output is "group 0:" and its lines, then a
    // blank line, "group 1:" and its lines.
    if (media.mGroups.size() > 1) std::printf("%sgroup %zu:\n", group ? "\n" : "", group);
    // The first group that fails ends the command with 1; text already printed for earlier groups
    // stays.
    if (result < 0) {
      std::fprintf(stderr, "ostravin analyze: %s: group %zu: no analysis (%s)\n", files[0].c_str(),
                   group, ResultText(result).c_str());
      return 1;
    }
    for (const Pilvart::UTF16String& line : lines)
      std::printf("%s\n", Pilvart::UTF16to8(line).c_str());
  }
  return 0;
}

const Command kAnalyzeCommand = {"analyze", "FILE", "the analysis text of a media file",
                                 kAnalyzeHelp, Analyze};

}  // namespace OstravinTool
