// Video of the test importer. Every frame it draws tells which frame it is: per pixel,
// component 0 is the frame number's low byte, component 1 its high byte plus 128 on odd
// rows, component 2 a tag of the pixel format and size (VideoTag), component 3 the
// scripted alpha. 16-bit formats hold the same numbers, float formats them as floats;
// 4:2:2 holds components 0 and 2.
//
// Script lines for TestImporter_Video ("key = value"; "reset" forgets everything):
//   formats = bgra,b16a        selector 27's formats in order, then 'badf'
//   formats.endless = 1        selector 27 never ends (always 'bgra')
//   sizes.<fourcc> = WxH,WxH   selector 45's sizes (24 for each but the last, then 0)
//   sizes.endless = 1          selector 45 answers 24 forever
//   native = WxH               the size of frames when a request names none (64x48)
//   ticksPerFrame = n          selector 47's frame length in time ticks (25 fps)
//   alpha = n                  the alpha written (255)
//   deliver = WxH:fourcc       selector 47 delivers this, whatever was asked
//   deliver.null = 1           selector 47 answers 0 with no frame
//   deliver.rowBytes = n       the row bytes it reports (a lie when too small)
//   rollcrawl.flags = n / rollcrawl.values = a,b,c,d,e   selector 32's answers

#include "TestImporterVideo.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "SDK/ImporterAsync.h"
#include "SDK/ImporterEntry.h"
#include "SDK/ImporterPixelFormats.h"
#include "SDK/ImporterVideo.h"
#include "SDK/MemoryShell.h"
#include "TestImporterControl.h"

namespace TestImporter {
namespace {

// Puts the first character in the lowest byte: "bgra" gives 0x61726762. The casts to uint8_t keep
// characters above 127 from spreading sign bits into the higher bytes. Needs four readable
// characters, so the callers that take script text check its length first.
constexpr std::uint32_t Code(const char* inText) {
  return std::uint32_t(std::uint8_t(inText[0])) | std::uint32_t(std::uint8_t(inText[1])) << 8 |
         std::uint32_t(std::uint8_t(inText[2])) << 16 |
         std::uint32_t(std::uint8_t(inText[3])) << 24;
}

struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The state that TestImporter_Video fills and the selectors read, guarded by Mutex(). The initial
// values are what "reset" goes back to. The default ticksPerFrame times 25 gives 254016000000
// ticks per second.
struct VideoScript {
  std::vector<std::uint32_t> formats;
  bool formatsEndless = false;
  std::map<std::uint32_t, std::vector<Size>> sizes;
  bool sizesEndless = false;
  Size native{64, 48};
  long long ticksPerFrame = 10160640000LL;
  int alpha = 255;
  bool deliverOverride = false;
  Size deliverSize;
  std::uint32_t deliverFormat = 0;
  bool deliverNull = false;
  std::int32_t deliverRowBytes = 0;
  std::int32_t rollFlags = 0;
  std::int32_t rollValues[5] = {};
};

// Allocated once and not deleted, so it still exists if a host thread calls in while static
// objects are being destroyed.
std::mutex& Mutex() {
  static auto* sMutex = new std::mutex;
  return *sMutex;
}

// Hold Mutex() for as long as the returned reference is in use. The object outlives static
// destruction in the same way as the mutex.
VideoScript& Script() {
  static auto* sScript = new VideoScript;
  return *sScript;
}

// Stripping '\r' as well lets script text with CRLF line ends work.
std::string Trim(const std::string& inText) {
  const auto first = inText.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return inText.substr(first, inText.find_last_not_of(" \t\r") - first + 1);
}

// Fails only when there is no 'x'; outSize is then untouched. Text that is not a number counts as
// 0, so "64x" gives 64 by 0.
bool ParseSize(const std::string& inText, Size& outSize) {
  const auto x = inText.find('x');
  if (x == std::string::npos) return false;
  outSize.width = std::atoi(inText.substr(0, x).c_str());
  outSize.height = std::atoi(inText.substr(x + 1).c_str());
  return true;
}

// An empty item between two commas is kept as empty text, while a trailing comma adds no item.
std::vector<std::string> Split(const std::string& inText) {
  std::vector<std::string> items;
  std::stringstream stream(inText);
  for (std::string item; std::getline(stream, item, ',');) items.push_back(Trim(item));
  return items;
}

// Returns 0 for an accepted line and 1 for a bad one. Numbers go through atoi or atoll here, so a
// malformed number reads as 0 or as its leading digits instead of making the line bad.
int ApplyLine(VideoScript& ioScript, const std::string& inKey, const std::string& inValue) {
  if (inKey == "formats") {
    ioScript.formats.clear();
    // Items that are not four characters long are passed over without making the line bad.
    for (const std::string& f : Split(inValue))
      if (f.size() == 4) ioScript.formats.push_back(Code(f.c_str()));
  } else if (inKey == "formats.endless") {
    ioScript.formatsEndless = inValue == "1";
  } else if (inKey.rfind("sizes.", 0) == 0 && inKey.size() == 10) {
    std::vector<Size>& sizes = ioScript.sizes[Code(inKey.c_str() + 6)];
    // A new line for a format replaces its old sizes. If an item is bad, the sizes before it stay
    // in the list.
    sizes.clear();
    for (const std::string& s : Split(inValue)) {
      Size size;
      if (!ParseSize(s, size)) return 1;
      sizes.push_back(size);
    }
  } else if (inKey == "sizes.endless") {
    ioScript.sizesEndless = inValue == "1";
  } else if (inKey == "native") {
    if (!ParseSize(inValue, ioScript.native)) return 1;
  } else if (inKey == "ticksPerFrame") {
    ioScript.ticksPerFrame = std::atoll(inValue.c_str());
  } else if (inKey == "alpha") {
    ioScript.alpha = std::atoi(inValue.c_str());
  } else if (inKey == "deliver") {
    const auto colon = inValue.find(':');
    // Requires exactly four characters after the colon: in "64x48:b16a" the colon is at 5 and the
    // length is 10. This check also covers the four characters Code reads below.
    if (colon == std::string::npos || inValue.size() != colon + 5 ||
        !ParseSize(inValue.substr(0, colon), ioScript.deliverSize))
      return 1;
    // Set once size and format text have passed the checks. It stays on until "reset".
    ioScript.deliverOverride = true;
    ioScript.deliverFormat = Code(inValue.c_str() + colon + 1);
  } else if (inKey == "deliver.null") {
    ioScript.deliverNull = inValue == "1";
  } else if (inKey == "deliver.rowBytes") {
    ioScript.deliverRowBytes = std::atoi(inValue.c_str());
  } else if (inKey == "rollcrawl.flags") {
    ioScript.rollFlags = std::atoi(inValue.c_str());
  } else if (inKey == "rollcrawl.values") {
    const auto values = Split(inValue);
    // Fewer than five values leave the remaining ones as they were; extra values are ignored.
    for (std::size_t i = 0; i < 5 && i < values.size(); ++i)
      ioScript.rollValues[i] = std::atoi(values[i].c_str());
  } else {
    return 1;
  }
  return 0;
}

// How a pixel is stored. For each format in FindLayout, components times componentBytes equals
// bytesPerPixel, which Draw relies on to fill a pixel completely.
struct Layout {
  int bytesPerPixel = 0;
  int components = 0;
  int componentBytes = 0;
  bool isFloat = false;
};

// Names the formats that can be drawn; for others it returns false and leaves outLayout alone. A
// component's number is its position in memory, so component 0 is the first byte for both bgra and
// argb.
bool FindLayout(std::uint32_t inFormat, Layout& outLayout) {
  if (inFormat == Code("bgra") || inFormat == Code("argb") || inFormat == Code("vuya"))
    outLayout = {4, 4, 1, false};
  else if (inFormat == Code("yuy2"))
    outLayout = {2, 2, 1, false};
  else if (inFormat == Code("b16a"))
    outLayout = {8, 4, 2, false};
  else if (inFormat == Code("b32f"))
    outLayout = {16, 4, 4, true};
  else
    return false;
  return true;
}

// Numbers are stored unscaled: 255 becomes 255 in a 16-bit format and 255.0 in a float format, not
// full scale or 1.0. memcpy is used because outAt may not be aligned for the wider types.
void Put(std::uint8_t* outAt, const Layout& inLayout, int inValue) {
  if (inLayout.isFloat) {
    const float value = float(inValue);
    std::memcpy(outAt, &value, 4);
  } else if (inLayout.componentBytes == 2) {
    const auto value = std::uint16_t(inValue);
    std::memcpy(outAt, &value, 2);
  } else {
    *outAt = std::uint8_t(inValue);
  }
}

// Draws frame inFrame: see the top of this file.
void Draw(std::uint8_t* outPixels, long long inRowBytes, std::int32_t inWidth,
          std::int32_t inHeight, std::uint32_t inFormat, long long inFrame, int inAlpha) {
  // A format without a layout draws nothing. The buffer must hold inHeight rows of inRowBytes
  // each, with every row long enough for inWidth pixels, since nothing is checked while writing.
  Layout layout;
  if (!FindLayout(inFormat, layout)) return;
  // Mixes format, width and height into 7 bits, so that a frame of another format or size usually
  // shows a different tag. For bgra at 64x48 it is 0x62 ^ 0x40 = 0x22, because 48 << 3 has no bits
  // below 0x80.
  const int tag = int((inFormat ^ std::uint32_t(inWidth) ^ (std::uint32_t(inHeight) << 3)) & 0x7f);
  for (std::int32_t y = 0; y < inHeight; ++y) {
    // inRowBytes is 64 bits wide, so the row offset is computed in 64 bits too.
    std::uint8_t* pixel = outPixels + y * inRowBytes;
    // Frame 300 is 0x12c, so component 0 is 44 and component 1 is 1 on even rows and 129 on odd
    // ones. The high part is masked to 7 bits to leave room for the row mark, so frame numbers
    // repeat after 32768.
    const int values[4] = {int(inFrame & 0xff), int((inFrame >> 8) & 0x7f) + (y & 1) * 128, tag,
                           inAlpha};
    for (std::int32_t x = 0; x < inWidth; ++x, pixel += layout.bytesPerPixel)
      for (int c = 0; c < layout.components; ++c)
        Put(pixel + c * layout.componentBytes, layout, values[layout.components == 2 ? c * 2 : c]);
  }
}

std::int32_t PixelFormat(const VideoScript& inScript, void* inParam1, void* inParam2,
                         std::string& ioLine) {
  // The first parameter is the index itself carried in a pointer, not an address, and must not be
  // dereferenced.
  const auto index = reinterpret_cast<std::intptr_t>(inParam1);
  auto* request = static_cast<ImporterPixelFormatRequest*>(inParam2);
  ioLine += " index=" + std::to_string(index);
  if (!request) return kImporterErrorUnsupported;
  if (inScript.formatsEndless) {
    request->pixelFormat = std::int32_t(Code("bgra"));
  } else if (index >= 0 && std::size_t(index) < inScript.formats.size()) {
    request->pixelFormat = std::int32_t(inScript.formats[std::size_t(index)]);
  }
  return kImporterErrorNone;
}

std::int32_t PreferredSize(const VideoScript& inScript, void* inParam1, std::string& ioLine) {
  auto* request = static_cast<ImporterPreferredFrameSizeRequest*>(inParam1);
  if (!request) return kImporterErrorUnsupported;
  ioLine += " index=" + std::to_string(request->index);
  // Neither the index nor the pixel format is looked at in this mode, so a host that asks until
  // the list ends needs its own limit.
  if (inScript.sizesEndless) {
    request->width = inScript.native.width;
    request->height = inScript.native.height;
    return kImporterErrorMoreFrameSizes;
  }
  auto sizes = inScript.sizes.find(std::uint32_t(request->pixelFormat));
  if (sizes == inScript.sizes.end() || request->index < 0 ||
      std::size_t(request->index) >= sizes->second.size())
    return kImporterErrorUnsupported;
  const Size& size = sizes->second[std::size_t(request->index)];
  request->width = size.width;
  request->height = size.height;
  // With two sizes scripted, index 0 answers that more follow, index 1 answers 0, and index 2 was
  // refused above.
  if (std::size_t(request->index) + 1 < sizes->second.size()) return kImporterErrorMoreFrameSizes;
  return kImporterErrorNone;
}

std::int32_t SourceVideo(const VideoScript& inScript, void* inParam2, std::string& ioLine) {
  auto* request = static_cast<ImporterSourceVideoRequest*>(inParam2);
  if (!request || !request->rpixSlot) return kImporterErrorUnsupported;
  // Division rounds down to the frame that covers the time: with the default length, 25000000000
  // ticks is frame 2. A length of 0 or less gives frame 0 instead of a division by zero.
  const long long frame = inScript.ticksPerFrame > 0 ? request->time / inScript.ticksPerFrame : 0;
  ioLine += " frame=" + std::to_string(frame) + " formats=" + std::to_string(request->formatCount);
  // Leaves the host's slot as it was and allocates nothing.
  if (inScript.deliverNull) return kImporterErrorNone;

  Size size = inScript.native;
  std::uint32_t format = Code("bgra");
  if (inScript.deliverOverride) {
    size = inScript.deliverSize;
    format = inScript.deliverFormat;
  } else {
    // The first entry whose format can be drawn wins, and later ones are not considered. An entry
    // with format 0 stands for bgra. If no entry fits, the frame is bgra at the native size.
    for (std::int32_t i = 0; i < request->formatCount && request->formats; ++i) {
      const ImporterFrameFormatEntry& entry = request->formats[i];
      Layout layout;
      const std::uint32_t wanted = entry.pixelFormat ? std::uint32_t(entry.pixelFormat) : format;
      if (!FindLayout(wanted, layout)) continue;
      format = wanted;
      // Both dimensions must be positive; otherwise the native size is kept while the entry's
      // format is still used.
      if (entry.width > 0 && entry.height > 0) size = {entry.width, entry.height};
      break;
    }
  }
  Layout layout;
  const bool known = FindLayout(format, layout);
  // A delivered format without a known layout is counted as 4 bytes per pixel, so that it still
  // gets a block of plausible size.
  const long long rowLength = (long long)(size.width) * (known ? layout.bytesPerPixel : 4);
  const long long rowBytes = inScript.deliverRowBytes ? inScript.deliverRowBytes : rowLength;
  // Sized by the reported row bytes, not the real row length. A 64x48 bgra frame takes 256 * 48 =
  // 12288 bytes; an empty size takes none, which leaves just the header.
  const long long pixelBytes = rowLength > 0 && size.height > 0 ? rowBytes * size.height : 0;
  // A negative deliver.rowBytes makes this product negative and ends here, as does a frame above 1
  // GiB.
  if (pixelBytes < 0 || pixelBytes > (1LL << 30)) return kImporterErrorFrameTooLarge;
  void* block = DyNewPtr(sizeof(ImporterFrameBuffer) + std::size_t(pixelBytes));
  if (!block) return kImporterErrorFrameTooLarge;
  ImporterFrameBuffer header = {};
  header.width = size.width;
  header.height = size.height;
  header.rowBytes = std::int32_t(rowBytes);
  header.pixelFormat = std::int32_t(format);
  // Formats with four components are marked 1, yuy2 and unknown formats 0.
  header.alphaType = known && layout.components == 4 ? 1 : 0;
  // Pixels start right behind the header, which must agree with the address handed to Draw below.
  header.pixelOffset = sizeof header;
  std::memcpy(block, &header, sizeof header);
  // When the scripted row bytes are smaller than a real row, the block is too small for the
  // picture, so it is delivered without being drawn.
  if (rowBytes >= rowLength)
    Draw(static_cast<std::uint8_t*>(block) + sizeof header, rowBytes, size.width, size.height,
         format, frame, inScript.alpha);
  *request->rpixSlot = block;
  return kImporterErrorNone;
}

std::int32_t Render(const VideoScript& inScript, void* inParam2, std::string& ioLine) {
  auto* request = static_cast<ImporterRenderRequest*>(inParam2);
  if (!request) return kImporterErrorUnsupported;
  // The frame number comes from position and sampleSize here, not from ticksPerFrame. A sampleSize
  // of 0 or less gives frame 0.
  const long long frame = request->sampleSize > 0 ? request->position / request->sampleSize : 0;
  // Logged before the request is checked, so a refused request still shows its values in the log.
  ioLine +=
      " frame=" + std::to_string(frame) + " position=" + std::to_string(request->position) +
      " in=" + std::to_string(request->inPoint) + " out=" + std::to_string(request->outPoint) +
      " scale=" + std::to_string(request->timeScale) +
      " sampleSize=" + std::to_string(request->sampleSize) +
      " flags=" + std::to_string(request->flags) +
      " fieldOrder=" + std::to_string(request->fieldOrder) +
      " size=" + std::to_string(request->destWidth) + "x" + std::to_string(request->destHeight) +
      " bufferSize=" + std::to_string(request->bufferSize) +
      " transform=" + std::to_string(request->hasTransform);
  ioLine += request->pixels ? " pixels=set" : " pixels=null";
  ioLine += request->rpix ? " rpix=set" : " rpix=null";
  ioLine += " world=" + std::to_string(request->world);
  Layout layout;
  // Pixels go into the host's own buffer, so a row must be long enough for destWidth pixels. The
  // product is taken in 64 bits so that a large width cannot overflow it.
  if (!request->pixels || !FindLayout(std::uint32_t(request->pixelFormat), layout) ||
      request->rowBytes < (long long)(request->destWidth) * layout.bytesPerPixel)
    return kImporterErrorUnsupported;
  Draw(static_cast<std::uint8_t*>(request->pixels), request->rowBytes, request->destWidth,
       request->destHeight, std::uint32_t(request->pixelFormat), frame, inScript.alpha);
  return kImporterErrorNone;
}

std::int32_t RollCrawlInfo(const VideoScript& inScript, void* inParam1) {
  auto* request = static_cast<ImporterRollCrawlInfoRequest*>(inParam1);
  if (!request) return kImporterErrorUnsupported;
  request->flags = inScript.rollFlags;
  // The byte count comes from the request's array, so rollValues has to be at least as large.
  std::memcpy(request->values, inScript.rollValues, sizeof request->values);
  return kImporterErrorNone;
}

std::int32_t RollCrawlPage(const VideoScript& inScript, void* inParam1, std::string& ioLine) {
  auto* request = static_cast<ImporterRollCrawlPageRequest*>(inParam1);
  if (!request || !request->pixels) return kImporterErrorUnsupported;
  ioLine += " page=" + std::to_string(request->page);
  Layout layout;
  if (!FindLayout(std::uint32_t(request->pixelFormat), layout)) return kImporterErrorUnsupported;
  // The page number takes the place of the frame number, so page 2 has 2 in component 0.
  Draw(static_cast<std::uint8_t*>(request->pixels), request->rowBytes, request->width,
       request->height, std::uint32_t(request->pixelFormat), request->page, inScript.alpha);
  return kImporterErrorNone;
}

}  // namespace

std::int32_t VideoSelector(std::int32_t inSelector, void* inParam1, void* inParam2,
                           std::string& ioLine) {
  // Held until the selector has answered, drawing included, so the script cannot change in the
  // middle of a frame. The mutex is not recursive: nothing called from here may lock it again.
  std::lock_guard lock(Mutex());
  const VideoScript& script = Script();
  switch (inSelector) {
    case kImporterSelectorGetIndexedPixelFormat:
      return PixelFormat(script, inParam1, inParam2, ioLine);
    case kImporterSelectorGetIndexedPreferredFrameSize:
      return PreferredSize(script, inParam1, ioLine);
    case kImporterSelectorGetSourceVideo:
      return SourceVideo(script, inParam2, ioLine);
    case kImporterSelectorGetFrame:
      return Render(script, inParam2, ioLine);
    case kImporterSelectorGetRollCrawlInfo:
      return RollCrawlInfo(script, inParam1);
    case kImporterSelectorGetRollCrawlPage:
      return RollCrawlPage(script, inParam1, ioLine);
    default:
      return kImporterErrorUnsupported;
  }
}

}  // namespace TestImporter

// 0, or the 1-based number of the first bad line (the lines before it are applied).
extern "C" int32_t TestImporter_Video(const char* inText) {
  using namespace TestImporter;
  // Held for the whole text, so a selector on another thread sees the script before or after this
  // call but not between two lines.
  std::lock_guard lock(Mutex());
  std::stringstream text(inText ? inText : "");
  int number = 0;
  for (std::string line; std::getline(text, line);) {
    // Counts blank lines and comments too, so the returned number matches the line in the caller's
    // text.
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line == "reset") {
      // Takes effect at its place in the text: lines before it are forgotten, lines after it start
      // from the defaults.
      Script() = VideoScript();
      continue;
    }
    // Splits at the first '=', so any further ones belong to the value.
    const auto equals = line.find('=');
    if (equals == std::string::npos) return number;
    if (ApplyLine(Script(), Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))))
      return number;
  }
  return 0;
}
