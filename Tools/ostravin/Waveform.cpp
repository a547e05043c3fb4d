/*
 * Draws an audio stream as a PNG with one lane per channel and one column per waveform point.
 * Waveform parses the options, opens the file through an importer and asks PeakFileOf for a cached
 * peak file, making one if needed. The resulting path, possibly empty, goes to
 * ComputeMediaWaveform, which returns a smallest and a largest sample per column. RowOf maps these
 * to rows in an RGB buffer, which WritePng saves. Failing to get a peak file is not an error, as
 * the samples are used instead.
 */
#include "Waveform.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "AR/IAudioSource.h"
#include "Conform.h"
#include "Import.h"
#include "Importer/ImporterFactory.h"
#include "Importer/MediaWaveform.h"
#include "Importer/ResultCodes.h"
#include "ZNK/PathUtils.h"

namespace OstravinTool {
namespace {

const char kWaveformHelp[] =
    "Draws the waveform of the file's first audio stream as a PNG picture: one lane per\n"
    "channel (or only channel N, counted from 0), each column spanning the smallest to the\n"
    "largest sample of the stretch of audio it covers. The points come from the stream's\n"
    "peak file in the media cache, conformed first at the stream's own rate (with the\n"
    "progress bar of 'ostravin conform') when there is none yet; from the samples when it\n"
    "cannot be conformed or Ctrl-C cancels that. Width 1000 and height 200 per lane unless\n"
    "given (at most 10000 wide, 4000 high for all lanes).\n"
    "\n"
    "Exit status: 0 when the picture was written; 1 when the file could not be drawn; 2 for\n"
    "bad usage.\n";

// Together with the height limit this bounds the pixel buffer: 10000 x 4000 x 3 bytes is
// 120,000,000, for up to 500 lanes.
constexpr uint32_t kMaxWidth = 10000;
constexpr uint32_t kMaxHeight = 4000;

// One pixel, its bytes in the order that PNG_COLOR_TYPE_RGB rows have.
struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kBackground{255, 255, 255};
constexpr Rgb kCentre{200, 200, 200};
constexpr Rgb kWave{30, 90, 170};

// Reads a whole decimal number within inMin and inMax. On failure outValue keeps what it held.
bool ParseCount(const std::string& inText, long inMin, long inMax, long& outValue) {
  // Nine characters reach at most 999,999,999, which fits even a 32-bit long, so strtol cannot
  // overflow and errno needs no check.
  if (inText.empty() || inText.size() > 9) return false;
  char* end = nullptr;
  const long value = std::strtol(inText.c_str(), &end, 10);
  // Trailing text such as "12px" leaves end short of the terminator and is refused, as is text
  // with no digits at all.
  if (*end != '\0' || value < inMin || value > inMax) return false;
  outValue = value;
  return true;
}

// Row of a sample value in a lane of inHeight rows: +1.0 at the top, -1.0 at the bottom.
uint32_t RowOf(int16_t inValue, uint32_t inHeight) {
  // With 200 rows, 32767 gives row 0, 0 gives 99.5 + 0.5 = row 100, and -32767 gives row 199.
  // -32768 falls slightly below -1.0, and the clamp keeps it in the last row.
  const double y = (1.0 - double(inValue) / 32767.0) / 2.0 * double(inHeight - 1);
  return uint32_t(std::clamp(y + 0.5, 0.0, double(inHeight - 1)));
}

// Writes rows of packed RGB bytes, top row first; inPixels must hold inWidth x inHeight x 3 bytes.
// On failure outProblem is set and no partial picture is left at the path.
bool WritePng(const std::string& inPath, uint32_t inWidth, uint32_t inHeight,
              const std::vector<uint8_t>& inPixels, std::string& outProblem) {
  FILE* file = std::fopen(inPath.c_str(), "wb");
  if (!file) {
    outProblem = "cannot be created";
    return false;
  }
  // With null handlers libpng prints its own error text and reports errors by longjmp, which the
  // setjmp below receives.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // An error in one of the png calls below returns here a second time with a nonzero value and
  // takes the else branch. The file, png and info variables are set before this point and not
  // changed after it, so they are still valid for the clean-up.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, inWidth, inHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < inHeight; ++y)
      png_write_row(png, inPixels.data() + size_t(y) * inWidth * 3);
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  // Reached on success and failure alike; what was not created is passed as a null pointer, which
  // libpng accepts.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // fclose stands first so that the file is closed even when ok is already false. Its own failure
  // counts too, as buffered bytes may not have reached the disk.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    std::remove(inPath.c_str());
    outProblem = "could not be written";
  }
  return ok;
}

// The ".pek" of the media's first audio stream, conformed now at the stream's own rate
// unless its pair is in the media cache already; empty when it could not be, and the
// samples are drawn instead.
Pilvart::UTF16String PeakFileOf(const BE::MediaInfoRef& inImporter,
                                const MF::BinaryData& inPrivateData, const std::string& inName) {
  ZNK::FrameRate rate;
  // Without a rate there is nothing to conform at, and the empty path sends the caller to the
  // samples.
  if (!ML::GetMediaWaveformRate(inImporter, rate)) return {};
  MF::SourceRef source;
  const int32_t created =
      inImporter->CreateSource(BE::kMediaType_Audio, 0, inPrivateData, rate, {}, source);
  ZNK::InterfaceRef<AR::IAudioSourceFile> file(source);
  // Starting as failed lets a source that could not be created, or that lacks the file interface,
  // share the message for a failed conform below.
  ConformOutcome outcome = ConformOutcome::kFailed;
  bool found = false;
  if (created >= 0 && file) {
    // Ctrl-C is caught just for the conform, so that it can end as kInterrupted and the picture is
    // still drawn.
    CatchInterrupts(true);
    outcome = ConformAudioSource(file, source->GetDuration(), inName, found);
    // A later Ctrl-C ends the process again: drawing has nothing to leave behind.
    CatchInterrupts(false);
  }
  if (outcome != ConformOutcome::kDone) {
    std::fprintf(stderr, "ostravin waveform: %s: %s; drawing from the samples\n", inName.c_str(),
                 outcome == ConformOutcome::kInterrupted ? "conforming was cancelled"
                                                         : "could not be conformed");
    return {};
  }
  const Pilvart::UTF16String peaks = file->GetPeakFilePath();
  // The found flag tells a pair that was already cached from one made now; only a new pair is
  // announced.
  if (!found)
    std::printf("%s: conformed\n  cfa: %s\n  pek: %s\n", inName.c_str(),
                UTF8(file->GetFilePath()).c_str(), UTF8(peaks).c_str());
  // Flushing puts these lines out before any later message on stderr when stdout is buffered.
  std::fflush(stdout);
  return peaks;
}

}  // namespace

int Waveform(const std::vector<std::string>& inArguments) {
  // Channel -1 means that no --channel was given; valid numbers start at 0.
  long width = 1000, laneHeight = 200, channel = -1;
  bool heightGiven = false, optionsEnd = false;
  std::string out, input;
  // Returns the usage status after printing, so that a caller can report and leave in one
  // statement.
  auto fail = [](const std::string& inText) {
    std::fprintf(stderr, "ostravin waveform: %s\nTry 'ostravin waveform --help'.\n",
                 inText.c_str());
    return kExitUsage;
  };
  for (size_t i = 0; i < inArguments.size(); ++i) {
    const std::string& a = inArguments[i];
    const bool hasValue = i + 1 < inArguments.size();
    if (!optionsEnd && a == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && a == "--width") {
      // The hasValue test comes first, so ++i never steps past the last argument.
      if (!hasValue || !ParseCount(inArguments[++i], 1, kMaxWidth, width))
        return fail("--width takes a number of pixels from 1 to 10000");
    } else if (!optionsEnd && a == "--height") {
      if (!hasValue || !ParseCount(inArguments[++i], 8, kMaxHeight, laneHeight))
        return fail("--height takes a number of pixels from 8 to 4000");
      // Remembered because a given height applies to each lane, while the default is shared out
      // among them.
      heightGiven = true;
    } else if (!optionsEnd && a == "--channel") {
      if (!hasValue || !ParseCount(inArguments[++i], 0, 15, channel))
        return fail("--channel takes a channel number from 0");
    } else if (!optionsEnd && a == "--out") {
      if (!hasValue) return fail("--out takes the path of the picture");
      out = inArguments[++i];
    } else if (!optionsEnd && a.size() > 1 && a[0] == '-') {
      return fail("unknown option '" + a + "'");
    } else if (input.empty()) {
      input = a;
    } else {
      return fail("name one file");
    }
  }
  if (input.empty()) return fail("name the file to draw");
  if (out.empty()) return fail("name the picture with --out");

  const Pilvart::UTF16String path =
      ZNK::PathUtils::ToNormalizedPath(ZNK::PathUtils::FromOSPath(input));
  if (!ZNK::PathUtils::ExistsOnDisk(path) || ZNK::PathUtils::IsDirectory(path)) {
    std::fprintf(stderr, "ostravin waveform: %s: no such file\n", input.c_str());
    return 1;
  }
  DescribePlugins(false);
  ZNK::InterfaceRef<ML::ImporterFactory> factory = ML::ImporterFactory::Create();
  bool flag = false;
  BE::MediaInfoRef importer;
  MF::BinaryData privateData;
  ML::ImporterPreferences preferences;
  const int32_t opened = factory->CreateMediaInfo(
      path, kProjectVideoRate, kProjectAudioRate, kProjectFrameBounds, MF::kPixelAspectRatio_Square,
      false, flag, importer, privateData, preferences, true);
  if (opened < 0 || !importer) {
    std::fprintf(stderr, "ostravin waveform: %s: no importer opened it\n", input.c_str());
    return 1;
  }
  // An empty path is a valid outcome here and does not stop the drawing.
  const Pilvart::UTF16String peaks = PeakFileOf(importer, privateData, input);
  ML::MediaWaveform wave;
  const ZNK::Result result =
      ML::ComputeMediaWaveform(importer, uint32_t(width), int32_t(channel), wave, peaks);
  if (ZNK::Failed(result) || wave.mChannels.empty()) {
    const char* why = result == ML::kMLResult_UnsupportedFileType
                          ? "has no audio"
                          : "its waveform could not be made";
    // The general failure code is read as a missing channel only when the user named one.
    if (channel >= 0 && result == ML::kMLResult_Failed) why = "has no such channel";
    std::fprintf(stderr, "ostravin waveform: %s: %s\n", input.c_str(), why);
    return 1;
  }

  // At least 1 here, as an empty list has returned above, so the divisions are sound. By default
  // 200 rows are shared: 2 lanes get 100 each, while 8 would get 25 and are raised to 32, 256 rows
  // in all. With --height 1000, 6 lanes would need 6000 rows and are cut to 4000 / 6 = 666 each.
  const uint32_t lanes = uint32_t(wave.mChannels.size());
  // Without --height the whole picture keeps a sensible size however many lanes there are.
  uint32_t lane =
      heightGiven ? uint32_t(laneHeight) : std::max<uint32_t>(32, uint32_t(laneHeight) / lanes);
  // The whole picture stays within the height limit, however many lanes there are.
  if (lane * lanes > kMaxHeight) lane = std::max<uint32_t>(8, kMaxHeight / lanes);
  const uint32_t height = lane * lanes;
  // Three bytes per pixel without padding between rows, the layout that WritePng steps through.
  std::vector<uint8_t> pixels(size_t(width) * height * 3);
  // Sets one pixel; the caller keeps inX below width and inY below height.
  auto put = [&](uint32_t inX, uint32_t inY, Rgb inColour) {
    uint8_t* p = pixels.data() + (size_t(inY) * width + inX) * 3;
    p[0] = inColour.r;
    p[1] = inColour.g;
    p[2] = inColour.b;
  };
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < uint32_t(width); ++x) put(x, y, kBackground);
  for (uint32_t l = 0; l < lanes; ++l) {
    const uint32_t top = l * lane;
    if (top + lane > height) break;
    const auto& points = wave.mChannels[l];
    // A channel with fewer points than columns leaves the rest of its lane as background.
    for (uint32_t x = 0; x < uint32_t(width) && x < points.size(); ++x) {
      // The centre line goes in first so that the wave is painted over it.
      put(x, top + RowOf(0, lane), kCentre);
      // Rows grow downwards, so the largest sample gives the smaller row. In a lane of 200 rows,
      // 16384 and -16384 give rows 50 and 149.
      const uint32_t from = RowOf(points[x].mMax, lane), to = RowOf(points[x].mMin, lane);
      // A silent column keeps its grey centre pixel instead of getting a wave-coloured one.
      if (points[x].mMax == 0 && points[x].mMin == 0) continue;
      for (uint32_t y = std::min(from, to); y <= std::max(from, to); ++y) put(x, top + y, kWave);
    }
  }
  std::string problem;
  if (!WritePng(out, uint32_t(width), height, pixels, problem)) {
    std::fprintf(stderr, "ostravin waveform: %s: %s\n", out.c_str(), problem.c_str());
    return 1;
  }
  // The source named at the end comes from the computed waveform, not from whether a peak path was
  // passed in.
  std::printf("%s: %u x %u, %u lane%s, %.3f s, from %s\n", out.c_str(), unsigned(width),
              unsigned(height), unsigned(lanes), lanes == 1 ? "" : "s", wave.mDurationSeconds,
              wave.mFromPeakFile ? "the peak file" : "the samples");
  return 0;
}

const Command kWaveformCommand = {
    "waveform", "[--width PIXELS] [--height PIXELS] [--channel N] --out WAVE.png FILE",
    "the waveform of a file's audio as a PNG picture", kWaveformHelp, Waveform};

}  // namespace OstravinTool
