/*
 * Turns two times from the command line into a tick range and has the media file's importer write
 * that range into a new file. Malformed arguments are refused before the source is opened. A frame
 * count can be converted only after the importer has described its streams, so parsing keeps the
 * number and its unit, and ToTime joins them with the rate later. The range is then checked for
 * order, offered to the importer for approval and handed to the trim call.
 */
#include "Trim.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Import.h"
#include "Importer/IMediaTrim.h"
#include "Importer/ImportedMedia.h"
#include "MediaFile.h"
#include "ZNK/PathUtils.h"
#include "ZNK/Time.h"

namespace OstravinTool {
namespace {

const char kTrimHelp[] =
    "Writes the range from --in up to --out of a media file into DST, in the source's\n"
    "format, through its importer plug-in. A TIME is seconds (1.5 or 1.5s) or frames (36f:\n"
    "video frames when the file has video, else audio samples). A range past the end is cut\n"
    "at the end. A trim that fails or is stopped leaves no DST. Exit status 1 when the file\n"
    "could not be trimmed, 2 for bad usage.\n";

// Upper bound for a time given in seconds: 24 x 3600, and exactly that value is still accepted.
constexpr double kMaxSeconds = 86400.0;

// The rate frames count in: the first video stream's, else the first audio stream's.
double FrameRateOf(const ML::ImportedMediaDescription& inMedia) {
  // Streams without a positive rate are passed over, and 0 comes back when none has one. The
  // caller must refuse 0, because ToTime divides by the rate.
  for (const auto& group : inMedia.mGroups)
    if (group.mVideo && group.mVideo->mFrameRate > 0) return group.mVideo->mFrameRate;
  for (const auto& group : inMedia.mGroups)
    if (group.mAudio && group.mAudio->mSampleRate > 0) return group.mAudio->mSampleRate;
  return 0;
}

// Frames are divided by the rate, seconds are taken as they are, and the result is rounded to the
// nearest tick. 36f at 25 frames per second gives 36 / 25 = 1.44 s.
ZNK::Time ToTime(const TimeArgument& inTime, double inRate) {
  const double seconds = inTime.mFrames ? inTime.mValue / inRate : inTime.mValue;
  return ZNK::Time::FromTicks(std::llround(seconds * double(ZNK::kTicksPerSecond)));
}

double Seconds(ZNK::Time inTime) {
  return double(inTime.GetTicks()) / double(ZNK::kTicksPerSecond);
}

}  // namespace

std::optional<TimeArgument> ParseTimeArgument(const std::string& inText) {
  if (inText.empty()) return std::nullopt;
  TimeArgument time;
  std::string number = inText;
  // The unit letter is cut off before the number is read; a bare number counts as seconds because
  // mFrames starts out false.
  if (number.back() == 'f' || number.back() == 's') {
    time.mFrames = number.back() == 'f';
    number.pop_back();
  }
  // strtod would also take signs, exponents, hex, leading spaces, "inf" and "nan"; allowing digits
  // and points alone shuts these out, so "1e3" and "-2" are refused.
  if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos)
    return std::nullopt;
  // strtod sets errno on a range error but does not clear it on success, so an older value would
  // look like a failure.
  errno = 0;
  char* end = nullptr;
  time.mValue = std::strtod(number.c_str(), &end);
  // The end check catches what the character filter lets through: "1.2.3" stops at the second
  // point, and a lone "." converts nothing.
  if (errno != 0 || *end != '\0' || !std::isfinite(time.mValue)) return std::nullopt;
  // A frame count must be whole: "36.0f" passes, "36.5f" does not.
  if (time.mFrames && time.mValue != std::floor(time.mValue)) return std::nullopt;
  if (!time.mFrames && time.mValue > kMaxSeconds) return std::nullopt;
  return time;
}

int Trim(const std::vector<std::string>& inArguments) {
  std::vector<std::string> paths;
  std::optional<TimeArgument> in, out;
  bool optionsEnd = false;
  for (size_t i = 0; i < inArguments.size(); ++i) {
    const std::string& argument = inArguments[i];
    if (!optionsEnd && argument == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && (argument == "--in" || argument == "--out")) {
      // A missing value and a malformed one both leave this empty and share one message. When an
      // option is repeated, the last value wins.
      std::optional<TimeArgument> time;
      if (i + 1 < inArguments.size()) time = ParseTimeArgument(inArguments[++i]);
      if (!time) {
        std::fprintf(
            stderr,
            "ostravin trim: %s needs a time in seconds or frames\nTry 'ostravin trim --help'.\n",
            argument.c_str());
        return 2;
      }
      (argument == "--in" ? in : out) = time;
    } else if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
      std::fprintf(stderr, "ostravin trim: unknown option '%s'\nTry 'ostravin trim --help'.\n",
                   argument.c_str());
      return 2;
    } else {
      // A single "-" also lands here, since the option test above asks for more than one
      // character, as does everything after "--".
      paths.push_back(argument);
    }
  }
  if (paths.size() != 2 || !in || !out) {
    std::fprintf(stderr,
                 "ostravin trim: name a source, a destination, --in and --out\nTry 'ostravin trim "
                 "--help'.\n");
    return 2;
  }

  Pilvart::UTF16String source;
  BE::MediaInfoRef importer;
  if (!OpenMediaFile("trim", paths[0], source, importer)) return 1;
  // The reference is null when the importer does not offer this interface, so it is tested before
  // CanTrim is called.
  ZNK::InterfaceRef<ML::IMediaTrim> trim(importer);
  ML::ImportedMediaDescription media;
  // A failed description counts as rate 0, so the check below covers it too. A rate is required
  // even when both times are in seconds.
  const double rate = ML::DescribeImportedMedia(importer, media) ? FrameRateOf(media) : 0;
  if (!trim || !trim->CanTrim() || rate <= 0) {
    std::fprintf(stderr, "ostravin trim: %s: its importer cannot trim it\n", paths[0].c_str());
    return 1;
  }
  const ZNK::Time inTime = ToTime(*in, rate), outTime = ToTime(*out, rate);
  // The comparison is made in ticks because the two times may use different units: at 24 frames
  // per second, --in 1 and --out 24f are the same moment and are refused.
  if (!(outTime > inTime)) {
    std::fprintf(stderr, "ostravin trim: --out must come after --in\n");
    return 2;
  }
  // The range travels on in these two variables, while inTime and outTime keep what the user asked
  // for, which the message below quotes.
  ZNK::Time start = inTime, duration = outTime - inTime;
  if (!trim->CheckTrimRange(MF::BinaryData(), false, false, start, duration)) {
    std::fprintf(stderr, "ostravin trim: %s: the range %.3f s to %.3f s cannot be trimmed\n",
                 paths[0].c_str(), Seconds(inTime), Seconds(outTime));
    return 1;
  }
  const Pilvart::UTF16String destination =
      ZNK::PathUtils::ToNormalizedPath(ZNK::PathUtils::FromOSPath(paths[1]));
  ZNK::Result result;
  {
    // The block ends the progress display's life before a result or an error is printed.
    ProgressDisplay progress("trimming");
    result = trim->TrimFile(MF::BinaryData(), destination, start, duration, false, false,
                            &ProgressDisplay::Report, &progress);
  }
  // Negative results are failures; zero and above count as trimmed.
  if (result < 0) {
    std::fprintf(stderr, "ostravin trim: %s: could not be trimmed into %s (%s)\n", paths[0].c_str(),
                 paths[1].c_str(), DestinationResultText(result).c_str());
    return 1;
  }
  std::printf("%s: %.6f s to %.6f s (%.6f s)\n", Pilvart::UTF16to8(destination).c_str(),
              Seconds(start), Seconds(start + duration), Seconds(duration));
  return 0;
}

const Command kTrimCommand = {"trim", "SRC DST --in TIME --out TIME",
                              "write a range of a media file into a new file", kTrimHelp, Trim};

}  // namespace OstravinTool
