/*
 * Turns a command-line argument into an open importer, and draws the progress of long operations.
 * Both write only to stderr, so stdout stays free for a command's own output. A display remembers
 * the last step it drew, which keeps repeated reports of the same step from printing again.
 */
#include "MediaFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Command.h"
#include "Import.h"
#include "Importer/ImporterFactory.h"
#include "ZNK/File.h"
#include "ZNK/PathUtils.h"

namespace OstravinTool {

bool OpenMediaFile(const char* inCommand, const std::string& inArgument,
                   Pilvart::UTF16String& outPath, BE::MediaInfoRef& outImporter) {
  outPath = ZNK::PathUtils::ToNormalizedPath(ZNK::PathUtils::FromOSPath(inArgument));
  const char* problem = nullptr;
  int32_t result = 0;
  if (!ZNK::PathUtils::ExistsOnDisk(outPath)) {
    problem = "no such file";
  } else if (ZNK::PathUtils::IsDirectory(outPath)) {
    problem = "a directory, not a file";
  } else {
    // The plug-ins are described before the factory is asked for an importer, the same order the
    // route command uses.
    DescribePlugins(false);
    ZNK::InterfaceRef<ML::ImporterFactory> factory = ML::ImporterFactory::Create();
    bool flag = false;
    MF::BinaryData privateData;
    ML::ImporterPreferences preferences;
    result = factory->CreateMediaInfo(outPath, kProjectVideoRate, kProjectAudioRate,
                                      kProjectFrameBounds, MF::kPixelAspectRatio_Square, false,
                                      flag, outImporter, privateData, preferences, true);
    // A result that is not negative but comes without an importer still counts as a failure; its
    // message then carries no result code.
    if (result >= 0 && outImporter) return true;
    problem = "no importer opened it";
  }
  // The two path checks leave the result at 0, so their messages end after the reason.
  if (result < 0)
    std::fprintf(stderr, "ostravin %s: %s: %s (%s)\n", inCommand, inArgument.c_str(), problem,
                 ResultText(result).c_str());
  else
    std::fprintf(stderr, "ostravin %s: %s: %s\n", inCommand, inArgument.c_str(), problem);
  return false;
}

std::string DestinationResultText(int32_t inResult) {
  if (inResult == ZNK::FileResultFromErrno(EINVAL)) return "the destination is the source itself";
  return ResultText(inResult);
}

ProgressDisplay::ProgressDisplay(const char* inLabel)
    : mLabel(inLabel), mTerminal(::isatty(STDERR_FILENO) == 1) {}

ProgressDisplay::~ProgressDisplay() { Finish(); }

bool ProgressDisplay::Report(float inFraction, void* inUser) {
  static_cast<ProgressDisplay*>(inUser)->Show(inFraction);
  return true;
}

void ProgressDisplay::Show(float inFraction) {
  const float fraction = inFraction < 0 ? 0.0f : inFraction > 1 ? 1.0f : inFraction;
  if (mTerminal) {
    // For 0.375 this gives 375 thousandths, 15 of the 40 cells filled and 37%, as both divisions
    // round down.
    const int thousandths = int(fraction * 1000.0f);
    if (thousandths == mShown) return;
    mShown = thousandths;
    constexpr int kWidth = 40;
    const int filled = thousandths * kWidth / 1000;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", mLabel.c_str(), filled,
                 "########################################", kWidth - filled, "", thousandths / 10);
  } else {
    const int tenths = int(fraction * 10.0f);
    // Unlike the bar, the log never goes backwards. The start value of -1 lets the first report
    // print its line even at 0%.
    if (tenths <= mShown) return;
    mShown = tenths;
    std::fprintf(stderr, "%s: %d%%\n", mLabel.c_str(), tenths * 10);
  }
  std::fflush(stderr);
}

void ProgressDisplay::Finish() {
  // The destructor calls this too, so the flag keeps an explicit call from ending the line twice.
  if (mFinished) return;
  mFinished = true;
  if (mTerminal && mShown >= 0) std::fputc('\n', stderr);
}

}  // namespace OstravinTool
