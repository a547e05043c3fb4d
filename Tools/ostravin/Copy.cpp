/*
 * Takes a source and a destination, opens the source through its importer and hands the copying to
 * the importer's ML::IMediaTrim interface. The code here only prepares the destination name: it is
 * normalised, completed when it names a folder, and passed to CopyFile, which may change it before
 * it is printed. Messages go to stderr, so stdout carries just the final path.
 */
#include "Copy.h"

#include <cstdio>

#include "Import.h"
#include "Importer/IMediaTrim.h"
#include "MediaFile.h"
#include "ZNK/PathUtils.h"

namespace OstravinTool {
namespace {

const char kCopyHelp[] =
    "Copies a media file as its importer does it: through the importer plug-in when it\n"
    "copies files itself (it may choose another destination name, which is printed), else\n"
    "through the file system. DST may be a folder. The copy keeps the source's modification\n"
    "time; a copy onto the source itself is refused, and a copy that fails leaves no\n"
    "destination file. Exit status 1 when the file could not be copied.\n";

}  // namespace

int Copy(const std::vector<std::string>& inArguments) {
  std::vector<std::string> paths;
  bool optionsEnd = false;
  for (const std::string& argument : inArguments) {
    // A lone "-" and everything after "--" count as paths, so a file named -x.mov can be given
    // after "--".
    if (!optionsEnd && argument == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
      std::fprintf(stderr, "ostravin copy: unknown option '%s'\nTry 'ostravin copy --help'.\n",
                   argument.c_str());
      return 2;
    } else {
      paths.push_back(argument);
    }
  }
  if (paths.size() != 2) {
    std::fprintf(stderr,
                 "ostravin copy: name a source and a destination\nTry 'ostravin copy --help'.\n");
    return 2;
  }
  Pilvart::UTF16String source;
  BE::MediaInfoRef importer;
  if (!OpenMediaFile("copy", paths[0], source, importer)) return 1;
  ZNK::InterfaceRef<ML::IMediaTrim> trim(importer);
  if (!trim) {
    std::fprintf(stderr, "ostravin copy: %s: its importer does not copy files\n", paths[0].c_str());
    return 1;
  }
  Pilvart::UTF16String destination =
      ZNK::PathUtils::ToNormalizedPath(ZNK::PathUtils::FromOSPath(paths[1]));
  // With source /a/clip.mov and an existing folder /b as DST, the name becomes /b/clip.mov. A DST
  // that is not a folder is taken as the full name.
  if (ZNK::PathUtils::IsDirectory(destination))
    destination = ZNK::PathUtils::ToNormalizedPath(ZNK::PathUtils::AddTrailingSlash(destination) +
                                                   ZNK::PathUtils::GetFullFilePart(source));
  MF::BinaryData mediaState;
  ZNK::Result result;
  {
    // CopyFile reports through this object's address, so it has to outlive the call; the inner
    // scope then ends the display before any result text is printed.
    ProgressDisplay progress("copying");
    result = trim->CopyFile(MF::BinaryData(), destination, &ProgressDisplay::Report, &progress,
                            mediaState);
  }
  if (result < 0) {
    std::fprintf(stderr, "ostravin copy: %s: could not be copied to %s (%s)\n", paths[0].c_str(),
                 paths[1].c_str(), DestinationResultText(result).c_str());
    return 1;
  }
  std::printf("%s\n", Pilvart::UTF16to8(destination).c_str());
  return 0;
}

const Command kCopyCommand = {"copy", "SRC DST", "copy a media file as its importer does it",
                              kCopyHelp, Copy};

}  // namespace OstravinTool
