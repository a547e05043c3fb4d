/*
 * Fetches one video frame of a media file from the host and stores it as an RGBA PNG with 8 or 16
 * bits per channel. The arguments are checked in full first, then the file is opened through the
 * importer factory with the project settings that the import command uses, and the frame is
 * requested by number or by time. Its BGRA pixels are reordered in memory and written with libpng.
 * The output file is not opened until the frame has arrived.
 */
#include "Frame.h"

#include <png.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Import.h"
#include "Importer/ImportedMedia.h"
#include "Importer/ImporterFactory.h"
#include "ZNK/PathUtils.h"

namespace OstravinTool {
namespace {

const char kFrameHelp[] =
    "Opens the file as an import would and writes one frame of its video, as the host's\n"
    "frame delivery gives it, to a PNG with alpha. --at picks the frame shown at that time,\n"
    "--frame the frame of that number (from 0); both are clamped to the clip. FORMAT is the\n"
    "pixel format asked of the host: bgra (8 bits per channel, the default) or b16a (16).\n"
    "\n"
    "Exit status: 0 when the frame was written; 1 when the file or the frame could not be had\n"
    "or the PNG not written; 2 for bad usage.\n";

// The first letter sits in the lowest byte: 0x62 is 'b', 0x67 is 'g'. The same values are asked of
// the host and compared with the delivered mPixelFormat.
constexpr uint32_t kBGRA8 = 0x61726762;   // 'bgra'
constexpr uint32_t kBGRA16 = 0x61363162;  // 'b16a'

// Whole text as a number, or false.
bool ParseNumber(const std::string& inText, double& outValue) {
  // Without this test an empty text could pass as 0: strtod would convert nothing and leave end on
  // the terminator, just as after a full match.
  if (inText.empty()) return false;
  char* end = nullptr;
  errno = 0;
  outValue = std::strtod(inText.c_str(), &end);
  // "2.5" passes; "2.5s" fails because end stops at the 's', "1e999" because strtod sets ERANGE,
  // and "inf" or "nan" because they are not finite. errno is cleared before the call since strtod
  // does not reset it on success.
  return errno == 0 && end && *end == '\0' && std::isfinite(outValue);
}

bool ParseFrameNumber(const std::string& inText, int64_t& outValue) {
  // strtoll would accept a leading sign, so it is refused beforehand. "12" gives 12, while "12.5"
  // stops at the dot and fails, and a number too large for long long sets ERANGE.
  if (inText.empty() || inText[0] == '-' || inText[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(inText.c_str(), &end, 10);
  outValue = value;
  return errno == 0 && end && *end == '\0';
}

// RGBA rows (8 or 16 bits, big-endian as PNG wants) from the host's BGRA rows.
std::vector<uint8_t> ToPNGRows(const ML::ImportedFrame& inFrame) {
  // Only the order of bytes changes, so the output is as large as the input. Rows are taken as
  // tightly packed, with 8 bytes per pixel for b16a and 4 otherwise.
  std::vector<uint8_t> rows(inFrame.mPixels.size());
  const size_t pixels = size_t(inFrame.mWidth) * size_t(inFrame.mHeight);
  if (inFrame.mPixelFormat == kBGRA16) {
    const uint8_t* in = inFrame.mPixels.data();
    for (size_t i = 0; i < pixels; ++i) {
      // Indexed by output channel, giving the input channel: red comes from 2, green from 1, blue
      // from 0 and alpha stays at 3. For pixel 1, red is read from bytes 12 and 13 and written to
      // bytes 8 and 9.
      static const int kOrder[4] = {2, 1, 0, 3};
      for (int c = 0; c < 4; ++c) {
        uint16_t value;
        // memcpy reads the sample in the machine's byte order without needing alignment. The
        // shifts then put the high byte first on any machine: 0x1234 is stored as 0x12, 0x34.
        std::memcpy(&value, in + i * 8 + size_t(kOrder[c]) * 2, 2);
        rows[i * 8 + size_t(c) * 2] = uint8_t(value >> 8);
        rows[i * 8 + size_t(c) * 2 + 1] = uint8_t(value & 0xff);
      }
    }
  } else {
    for (size_t i = 0; i < pixels; ++i) {
      const uint8_t* p = inFrame.mPixels.data() + i * 4;
      uint8_t* q = rows.data() + i * 4;
      q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
    }
  }
  return rows;
}

// Writes the PNG; false (and no file left behind) when it cannot.
bool WritePNG(const std::string& inPath, const ML::ImportedFrame& inFrame, std::string& outError) {
  const bool deep = inFrame.mPixelFormat == kBGRA16;
  // Built before setjmp, so a jump back from libpng does not skip its construction or destruction.
  std::vector<uint8_t> rows = ToPNGRows(inFrame);
  FILE* file = std::fopen(inPath.c_str(), "wb");
  if (!file) {
    outError = std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // It changes between setjmp and a possible longjmp; without volatile its value after the jump
  // would be indeterminate.
  volatile bool written = false;  // set after the jump point
  // With no error handler given, libpng reports a fatal error by jumping back here. setjmp then
  // returns nonzero, the block is skipped and written stays false, so the cleanup below serves
  // both success and failure.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(inFrame.mWidth), png_uint_32(inFrame.mHeight),
                 deep ? 16 : 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Four channels of 2 bytes or 1 byte: a row 1920 pixels wide takes 15360 bytes at 16 bits and
    // 7680 at 8 bits.
    const size_t rowLength = size_t(inFrame.mWidth) * (deep ? 8 : 4);
    for (int32_t y = 0; y < inFrame.mHeight; ++y)
      png_write_row(png, rows.data() + size_t(y) * rowLength);
    png_write_end(png, nullptr);
    written = true;
  }
  // Either struct may be missing when its creation failed; libpng accepts a null pointer for it.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // Buffered data may reach the disk only at this point, so a full disk can first show up here.
  // The file is closed before it is removed.
  if (std::fclose(file) != 0) written = false;
  if (!written) {
    outError = "the PNG could not be written";
    std::remove(inPath.c_str());
  }
  return written;
}

}  // namespace

int Frame(const std::vector<std::string>& inArguments) {
  std::string file, out, format = "bgra";
  // The value that the arguments do not set goes to GetImportedVideoFrame as -1.
  double seconds = -1;
  int64_t frameNumber = -1;
  bool haveTime = false;
  for (size_t i = 0; i < inArguments.size(); ++i) {
    const std::string& argument = inArguments[i];
    const bool hasValue = i + 1 < inArguments.size();
    if (argument == "--at" || argument == "--frame" || argument == "--out" ||
        argument == "--format") {
      if (!hasValue) {
        std::fprintf(stderr, "ostravin frame: %s needs a value\nTry 'ostravin frame --help'.\n",
                     argument.c_str());
        return 2;
      }
      const std::string& value = inArguments[++i];
      bool good = true;
      // --at and --frame share haveTime, so giving both, or one of them twice, is bad usage: "--at
      // 2 --frame 50" stops with a bad --frame. A repeated --out or --format just replaces the
      // earlier value.
      if (argument == "--at") {
        good = !haveTime && ParseNumber(value, seconds) && seconds >= 0;
        haveTime = true;
      } else if (argument == "--frame") {
        good = !haveTime && ParseFrameNumber(value, frameNumber);
        haveTime = true;
      } else if (argument == "--out") {
        out = value;
      } else {
        format = value;
        good = format == "bgra" || format == "b16a";
      }
      if (!good) {
        std::fprintf(stderr, "ostravin frame: bad %s '%s'\nTry 'ostravin frame --help'.\n",
                     argument.c_str(), value.c_str());
        return 2;
      }
    } else if (argument.size() > 1 && argument[0] == '-') {
      std::fprintf(stderr, "ostravin frame: unknown option '%s'\nTry 'ostravin frame --help'.\n",
                   argument.c_str());
      return 2;
    } else if (file.empty()) {
      file = argument;
    } else {
      std::fprintf(stderr, "ostravin frame: one file only\nTry 'ostravin frame --help'.\n");
      return 2;
    }
  }
  if (file.empty() || out.empty() || !haveTime) {
    std::fprintf(
        stderr,
        "ostravin frame: name a file, --at or --frame, and --out\nTry 'ostravin frame --help'.\n");
    return 2;
  }

  const Pilvart::UTF16String path =
      ZNK::PathUtils::ToNormalizedPath(ZNK::PathUtils::FromOSPath(file));
  if (!ZNK::PathUtils::ExistsOnDisk(path) || ZNK::PathUtils::IsDirectory(path)) {
    std::fprintf(stderr, "%s: no such file\n", file.c_str());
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
  // A result that is not negative is not enough, since the importer reference is used next and
  // must not be null.
  if (opened < 0 || !importer) {
    std::fprintf(stderr, "%s: no importer opened it (0x%08" PRIx32 ")\n", file.c_str(),
                 uint32_t(opened));
    return 1;
  }
  ML::ImportedFrame frame;
  const int32_t result = ML::GetImportedVideoFrame(importer, frameNumber, seconds,
                                                   format == "b16a" ? kBGRA16 : kBGRA8, frame);
  if (result < 0) {
    std::fprintf(stderr, "%s: no frame (0x%08" PRIx32 ")\n", file.c_str(), uint32_t(result));
    return 1;
  }
  std::string error;
  if (!WritePNG(out, frame, error)) {
    std::fprintf(stderr, "%s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  // Prints the number of the frame delivered, not the one requested: with --at no number was
  // given, and a request beyond the clip is clamped.
  std::printf("%s: frame %" PRId64 ", %dx%d, written to %s\n", file.c_str(), frame.mFrameNumber,
              frame.mWidth, frame.mHeight, out.c_str());
  return 0;
}

const Command kFrameCommand = {
    "frame", "(--at SECONDS | --frame N) --out FRAME.png [--format FORMAT] FILE",
    "one frame of a file's video through the host, as a PNG", kFrameHelp, Frame};

}  // namespace OstravinTool
