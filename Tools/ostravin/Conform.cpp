/*
 * Conforms the audio of each named file into the media cache and reports where the results are.
 * Conform reads the options, sets the cache folder, catches interrupts and describes the plug-ins
 * before it opens a file. ConformOne then opens each file and hands its audio streams one by one
 * to ConformAudioSource, which starts the work and polls until it ends. A signal only raises a
 * shared flag; the polling loop sees it, cancels the work and passes kInterrupted back up.
 */
#include "Conform.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "AR/IAudioSource.h"
#include "BE/CacheSettings.h"
#include "BE/IFileOwner.h"
#include "BE/IMediaInfo.h"
#include "Importer/ImporterFactory.h"
#include "MF/ISource.h"
#include "ZNK/PathUtils.h"

namespace OstravinTool {
namespace {

const char kConformHelp[] =
    "Conforms the audio of each file to HZ (default 48000) into the media cache folder\n"
    "(DIR, or the configured one) and prints the .cfa and .pek paths, whether they were\n"
    "found or made now, and the time taken. A second run finds them. Ctrl-C cancels and\n"
    "leaves no partial pair behind.\n"
    "\n"
    "Options:\n"
    "  --rate HZ   the rate to conform to, 1000 to 768000 (default 48000)\n"
    "  --cache DIR the media cache folder to use\n"
    "\n"
    "Exit status: 0 when every file was conformed; 1 when one could not be; 2 for bad usage;\n"
    "130 after Ctrl-C.\n";

// Nothing here lowers the flag again, so once raised it cancels each later wait as well.
std::atomic<bool> sInterrupted{false};

void OnInterrupt(int) { sInterrupted.store(true); }

// Shows progress on stderr in one of two ways: a bar redrawn in place on a terminal, or plain
// lines at least a second apart otherwise. The clock for the lines starts at construction, so a
// run shorter than a second logs none.
class Progress {
 public:
  explicit Progress(std::string inName) : mName(std::move(inName)), mTerminal(isatty(2) != 0) {}
  void Show(double inFraction) {
    const auto now = std::chrono::steady_clock::now();
    if (mTerminal) {
      // Polled often so that the end is seen at once; drawn when the figure moves.
      const int percent = int(inFraction * 100);
      if (mShown && percent == mPercent) return;
      mPercent = percent;
      const int width = 40;
      // At 0.5 the bar has 20 of its 40 places filled and shows 50%. The fraction must stay within
      // 0 to 1, or the bar outgrows its width.
      const int filled = int(inFraction * width);
      std::fprintf(stderr, "\r%s [%-*s] %3d%%", mName.c_str(), width,
                   std::string(size_t(filled), '#').c_str(), int(inFraction * 100));
      mShown = true;
    } else if (now - mLast >= std::chrono::seconds(1)) {
      std::fprintf(stderr, "%s: %d%%\n", mName.c_str(), int(inFraction * 100));
      mLast = now;
    }
  }
  ~Progress() {
    // Only a drawn bar leaves the cursor in mid-line. Doing this in the destructor ends that line
    // on each way out of the caller.
    if (mShown) std::fprintf(stderr, "\n");
  }

 private:
  std::string mName;
  bool mTerminal;
  bool mShown = false;
  int mPercent = -1;
  std::chrono::steady_clock::time_point mLast = std::chrono::steady_clock::now();
};

// Conforms the audio streams in order and stops at the first that fails or is interrupted; streams
// already done stay reported.
ConformOutcome ConformOne(ML::ImporterFactory& inFactory, const std::string& inArgument,
                          const ZNK::FrameRate& inRate) {
  const Pilvart::UTF16String path =
      ZNK::PathUtils::ToNormalizedPath(ZNK::PathUtils::FromOSPath(inArgument));
  if (!ZNK::PathUtils::ExistsOnDisk(path) || ZNK::PathUtils::IsDirectory(path)) {
    std::fprintf(stderr, "%s: no such file\n", inArgument.c_str());
    return ConformOutcome::kFailed;
  }
  bool flag = false;
  BE::MediaInfoRef importer;
  MF::BinaryData privateData;
  ML::ImporterPreferences preferences;
  const int32_t opened = inFactory.CreateMediaInfo(
      path, ZNK::kFrameRate_VideoPAL, inRate, ZNK::ParamRect<ZNK::CRect>(0, 0, 1920, 1080),
      MF::kPixelAspectRatio_Square, false, flag, importer, privateData, preferences, true);
  if (opened < 0 || !importer) {
    std::fprintf(stderr, "%s: no importer opened it (0x%08" PRIx32 ")\n", inArgument.c_str(),
                 uint32_t(opened));
    return ConformOutcome::kFailed;
  }
  const int32_t streams = importer->GetStreamCount(BE::kMediaType_Audio);
  if (streams <= 0) {
    std::fprintf(stderr, "%s: no audio\n", inArgument.c_str());
    return ConformOutcome::kFailed;
  }
  ConformOutcome outcome = ConformOutcome::kDone;
  for (int32_t i = 0; i < streams && outcome == ConformOutcome::kDone; ++i) {
    const auto started = std::chrono::steady_clock::now();
    MF::SourceRef source;
    const int32_t created =
        importer->CreateSource(BE::kMediaType_Audio, uint32_t(i), privateData, inRate, {}, source);
    // The source must also offer the file interface, which gives the paths, the error and the
    // control of the run; without it there is nothing to conform.
    ZNK::InterfaceRef<AR::IAudioSourceFile> file(source);
    if (created < 0 || !file) {
      std::fprintf(stderr, "%s: audio stream %d has no conformed source (0x%08" PRIx32 ")\n",
                   inArgument.c_str(), i, uint32_t(created));
      return ConformOutcome::kFailed;
    }
    bool found = false;
    outcome = ConformAudioSource(file, source->GetDuration(), inArgument, found);
    // The time covers creating the source as well as conforming it.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (outcome == ConformOutcome::kFailed) {
      std::fprintf(stderr, "%s: audio stream %d could not be conformed (0x%08" PRIx32 ")\n",
                   inArgument.c_str(), i, uint32_t(file->GetError()));
    } else if (outcome == ConformOutcome::kDone) {
      std::printf("%s (audio stream %d)\n  cfa: %s\n  pek: %s\n  %s in %.3f s\n",
                  inArgument.c_str(), i, UTF8(file->GetFilePath()).c_str(),
                  UTF8(file->GetPeakFilePath()).c_str(), found ? "found" : "made", seconds);
      // Lets the result appear as soon as its stream is done, even when stdout is a pipe and more
      // files follow.
      std::fflush(stdout);
    }
  }
  return outcome;
}

}  // namespace

ConformOutcome ConformAudioSource(const ZNK::InterfaceRef<AR::IAudioSourceFile>& inFile,
                                  const ZNK::Time& inDuration, const std::string& inName,
                                  bool& outFound) {
  // Asked before anything is started: a source already finished without error was found in the
  // cache. One that finished with an error is not found, and the next check fails it.
  outFound = inFile->IsFinished(false) && !ZNK::Failed(inFile->GetError());
  if (outFound) return ConformOutcome::kDone;
  if (ZNK::Failed(inFile->GetError())) return ConformOutcome::kFailed;
  Progress progress(inName);
  inFile->StartProcessing();
  while (!inFile->IsFinished(false)) {
    if (sInterrupted.load()) {
      // The queue cancels the run; the files are let go as a project drops unfinished
      // media, so not even an empty pair stays behind.
      inFile->StopProcessing();
      if (ZNK::InterfaceRef<BE::IFileOwner> owner{inFile}; owner) owner->DeleteFiles();
      return ConformOutcome::kInterrupted;
    }
    const double total = double(inDuration.GetTicks());
    // 250 ticks done of 1000 show as 25%. An empty duration shows 0 instead of dividing by zero,
    // and the limit of 1.0 holds when more is processed than the duration says.
    progress.Show(total > 0 ? std::min(1.0, double(inFile->GetProcessedTime().GetTicks()) / total)
                            : 0.0);
    // The run is over within a poll: a long pause here would be most of a short run.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The loop also ends when processing fails, so finishing alone does not mean success.
  if (ZNK::Failed(inFile->GetError())) return ConformOutcome::kFailed;
  progress.Show(1.0);
  return ConformOutcome::kDone;
}

// With false the signals get their default action back, not whatever handler was set before.
// SIGTERM is treated like Ctrl-C.
void CatchInterrupts(bool inCatch) {
  struct sigaction action = {};
  action.sa_handler = inCatch ? OnInterrupt : SIG_DFL;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int Conform(const std::vector<std::string>& inArguments) {
  std::vector<std::string> files;
  double rate = 48000;
  std::string cache;
  for (size_t i = 0; i < inArguments.size(); ++i) {
    const std::string& argument = inArguments[i];
    // An option that takes a value but stands last does not match here and is reported below as
    // unknown.
    if ((argument == "--rate" || argument == "--cache") && i + 1 < inArguments.size()) {
      const std::string& value = inArguments[++i];
      if (argument == "--cache") {
        cache = value;
        continue;
      }
      char* end = nullptr;
      rate = std::strtod(value.c_str(), &end);
      // The whole text must be a number, so "48000x" is refused. The range test is written as a
      // negation so that NaN, for which both comparisons are false, is refused too; an empty value
      // parses as 0 and falls out of range.
      if (!end || *end || !(rate >= 1000 && rate <= 768000)) {
        std::fprintf(stderr, "ostravin conform: bad rate '%s'\n", value.c_str());
        return 2;
      }
    } else if (argument.size() > 1 && argument[0] == '-') {
      std::fprintf(stderr,
                   "ostravin conform: unknown option '%s'\nTry 'ostravin conform --help'.\n",
                   argument.c_str());
      return kExitUsage;
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "ostravin conform: name at least one file\n");
    return 2;
  }
  if (!cache.empty()) {
    // The folder is set and then read back, so one that cannot be used ends the command before any
    // file is opened.
    BE::GetCacheSettings().SetCacheFolderOfKind(
        BE::kCacheFolderKind_MediaCache,
        ZNK::PathUtils::ToNormalizedPath(ZNK::PathUtils::FromOSPath(cache)));
    Pilvart::UTF16String folder;
    if (ZNK::Failed(
            BE::GetCacheSettings().GetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, folder))) {
      std::fprintf(stderr, "ostravin conform: cannot use the cache folder '%s'\n", cache.c_str());
      return 1;
    }
  }
  // Installed before the plug-ins are described, so a signal from here on no longer ends the
  // process by itself. It takes effect when a stream has to be waited for; streams found in the
  // cache return without looking at the flag.
  CatchInterrupts(true);

  DescribePlugins(false);
  ZNK::InterfaceRef<ML::ImporterFactory> factory = ML::ImporterFactory::Create();
  int status = 0;
  for (const std::string& file : files) {
    const ConformOutcome outcome = ConformOne(*factory, file, ZNK::FrameRate(rate));
    if (outcome == ConformOutcome::kInterrupted) {
      std::fprintf(stderr, "ostravin conform: cancelled\n");
      // 128 + 2, the shell's usual status for a process ended by SIGINT. The remaining files are
      // not tried.
      return 130;
    }
    // One bad file does not stop the rest, but the final status remembers it.
    if (outcome == ConformOutcome::kFailed) status = 1;
  }
  return status;
}

const Command kConformCommand = {"conform", "[--rate HZ] [--cache DIR] FILE...",
                                 "conform each file's audio into the media cache, as a host does",
                                 kConformHelp, Conform};

}  // namespace OstravinTool
