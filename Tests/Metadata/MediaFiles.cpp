/*
 * Builds tiny WAV, JPEG, PNG and MP4 files in memory, makes or swaps XMP packets, and checks the
 * structure of files read back after a write. Builders and checkers share the generators
 * WavSamples and Mp4MediaData, so a checker can tell by plain comparison whether a rewrite left
 * the media alone. The checkers walk the container from the front, compare a stored length with
 * the bytes left before they step over it, and return the first fault found or an empty string.
 * The little-endian helpers serve RIFF, the big-endian ones PNG, JPEG and MP4.
 */
#include "Metadata/MediaFiles.h"

#include <array>
#include <fstream>
#include <iterator>

#include "XMPToolkit/XMPToolkit.h"

namespace OstravinTest {
namespace {

// The cast through uint8_t keeps bytes above 0x7F from sign-extending where char is signed. The
// bytes 40 1F 00 00 give 0x1F40, which is 8000. The caller has to make sure that four bytes are
// there.
uint32_t Le32(std::string_view inBytes, size_t inAt) {
  auto b = [&](size_t i) { return uint32_t(uint8_t(inBytes[inAt + i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}
uint16_t Le16(std::string_view inBytes, size_t inAt) {
  return uint16_t(uint8_t(inBytes[inAt]) | uint8_t(inBytes[inAt + 1]) << 8);
}
uint32_t Be32(std::string_view inBytes, size_t inAt) {
  auto b = [&](size_t i) { return uint32_t(uint8_t(inBytes[inAt + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}
uint16_t Be16(std::string_view inBytes, size_t inAt) {
  return uint16_t(uint8_t(inBytes[inAt]) << 8 | uint8_t(inBytes[inAt + 1]));
}

void PutLe32(std::string& ioBytes, uint32_t inValue) {
  for (int i = 0; i < 4; ++i) ioBytes += char(inValue >> (8 * i));
}
void PutLe16(std::string& ioBytes, uint16_t inValue) {
  ioBytes += char(inValue);
  ioBytes += char(inValue >> 8);
}
// Counts the shift down from 24 to 0, so 13 is written as 00 00 00 0D.
void PutBe32(std::string& ioBytes, uint32_t inValue) {
  for (int i = 3; i >= 0; --i) ioBytes += char(inValue >> (8 * i));
}

// The CRC that PNG uses: it starts from all ones, takes the bytes lowest bit first and inverts the
// result. The table is built on the first call and kept.
uint32_t Crc32(std::string_view inBytes) {
  static const std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // One step per bit: shift the lowest bit out and, if it was set, fold the polynomial in.
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : inBytes) crc = kTable[(crc ^ uint8_t(c)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// A ramp from -3200 to 3100 in steps of 100, two bytes each. That makes 128 bytes, an even number,
// so the data chunk needs no pad byte.
std::string WavSamples() {
  std::string samples;
  for (int i = 0; i < 64; ++i) PutLe16(samples, uint16_t(int16_t(i * 100 - 3200)));
  return samples;
}

// The length counts the data alone, while the CRC covers type and data. An empty IEND therefore
// has length 0 but still a CRC over its four type bytes, and a chunk takes 12 bytes more than its
// data.
std::string PngChunk(std::string_view inType, std::string_view inData) {
  std::string chunk;
  PutBe32(chunk, uint32_t(inData.size()));
  std::string body = std::string(inType) + std::string(inData);
  chunk += body;
  PutBe32(chunk, Crc32(body));
  return chunk;
}

// The length field counts its own two bytes but not the marker: the 14 bytes of JFIF data are
// stored with length 16. Only 16 bits are kept, so the data must stay within 65,533 bytes.
std::string JpegSegment(uint8_t inMarker, std::string_view inData) {
  std::string segment = {char(0xFF), char(inMarker)};
  segment += char((inData.size() + 2) >> 8);
  segment += char(inData.size() + 2);
  return segment + std::string(inData);
}

}  // namespace

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadBytes(const std::filesystem::path& inPath) {
  std::ifstream in(inPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncating drops the tail of a longer old file. The stream is flushed and closed when the
// function returns, so the file can be read back at once.
void WriteBytes(const std::filesystem::path& inPath, std::string_view inBytes) {
  std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
  out.write(inBytes.data(), std::streamsize(inBytes.size()));
}

// The fmt data is 16 bytes and the samples 128, which makes the body 164 bytes and the file 172.
// The RIFF size is the 164, because it leaves out the first eight bytes; CheckWav relies on that.
std::string MinimalWav() {
  std::string fmt;
  PutLe16(fmt, 1);      // PCM
  PutLe16(fmt, 1);      // channels
  PutLe32(fmt, 8000);   // frames per second
  PutLe32(fmt, 16000);  // bytes per second
  PutLe16(fmt, 2);      // bytes per frame
  PutLe16(fmt, 16);     // bits per sample
  std::string samples = WavSamples();
  std::string body = "WAVEfmt ";
  PutLe32(body, uint32_t(fmt.size()));
  body += fmt + "data";
  PutLe32(body, uint32_t(samples.size()));
  body += samples;
  std::string file = "RIFF";
  PutLe32(file, uint32_t(body.size()));
  return file + body;
}

std::string MinimalJpeg() {
  using namespace std::string_literals;
  // Sixteen counts of codes by length, then the symbols. The s suffix matters throughout this
  // function: without it a string would end at its first zero byte.
  std::string huffman = "\x01"s + std::string(15, '\0') + "\x00"s;  // one 1-bit code: symbol 0
  std::string file = "\xFF\xD8"s;
  file += JpegSegment(0xE0, "JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"s);
  file += JpegSegment(0xDB, "\x00"s + std::string(64, '\x01'));
  file += JpegSegment(0xC0, "\x08\x00\x08\x00\x08\x01\x01\x11\x00"s);
  // The same code table serves twice, first as DC table 0 and then, with 0x10 in front, as AC
  // table 0. Both must come before the scan that uses them.
  file += JpegSegment(0xC4, "\x00"s + huffman);
  file += JpegSegment(0xC4, "\x10"s + huffman);
  file += JpegSegment(0xDA, "\x01\x01\x00\x00\x3F\x00"s);
  // 0x3F is 00111111 in binary: the first 0 is the DC code, the second 0 the AC code that ends the
  // block, and six ones fill the byte.
  file += "\x3F\xFF\xD9"s;  // DC 0 then end of block, padded with ones
  return file;
}

std::string MinimalPng() {
  using namespace std::string_literals;
  std::string ihdr;
  PutBe32(ihdr, 1);
  PutBe32(ihdr, 1);
  ihdr += "\x08\x00\x00\x00\x00"s;  // 8-bit grey, no interlace
  // zlib stream of the one scan line {filter 0, pixel 0x80}, stored.
  std::string idat = "\x78\x01\x01\x02\x00\xFD\xFF\x00\x80\x00\x82\x00\x81"s;
  // The stored block in idat gives its length 2 and the complement 0xFFFD. The closing Adler-32 is
  // 0x00820081: over the bytes 0x00 and 0x80 the low sum goes 1, 1, 0x81 and the high sum 0, 1,
  // 0x82. Changing the pixel means changing this sum too.
  return "\x89PNG\r\n\x1A\n"s + PngChunk("IHDR", ihdr) + PngChunk("IDAT", idat) +
         PngChunk("IEND", "");
}

namespace {

// The size counts its own eight header bytes, so the 16 bytes of brands make a box of size 24.
// Boxes nest by passing one box as the data of another.
std::string Mp4Box(std::string_view inType, std::string_view inData) {
  std::string box;
  PutBe32(box, uint32_t(8 + inData.size()));
  return box + std::string(inType) + std::string(inData);
}

// Only the low byte of each product is kept: i = 37 gives 259, stored as 3.
std::string Mp4MediaData() {
  std::string data;
  for (int i = 0; i < 64; ++i) data += char(i * 7);
  return data;
}

}  // namespace

std::string MinimalMp4() {
  std::string header;                                            // version 0 movie header
  PutBe32(header, 0);                                            // version and flags
  PutBe32(header, 0);                                            // created
  PutBe32(header, 0);                                            // modified
  PutBe32(header, 1000);                                         // time scale
  PutBe32(header, 0);                                            // duration
  PutBe32(header, 0x10000);                                      // rate 1.0
  // The explicit length 2 keeps the zero byte, at which a plain C string would end.
  header += std::string("\x01\x00", 2) + std::string(10, '\0');  // volume 1.0, reserved
  // The identity matrix: the ones on the diagonal are 16.16 fixed point except the last, which is
  // 2.30 and so 0x40000000.
  for (uint32_t m : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) PutBe32(header, m);
  header += std::string(24, '\0');  // pre-defined
  PutBe32(header, 1);               // next track ID
  std::string brands = "mp42";
  PutBe32(brands, 0);
  brands += "mp42isom";
  return Mp4Box("ftyp", brands) + Mp4Box("moov", Mp4Box("mvhd", header)) +
         Mp4Box("mdat", Mp4MediaData());
}

// Looks at top-level boxes only. Extra boxes pass, so a writer may add one for its metadata, but
// the file type must stay first and there must be exactly one mdat with the original bytes. Empty
// input skips the loop and is reported as having no movie.
std::string CheckMp4(std::string_view inBytes) {
  size_t at = 0;
  bool movie = false, data = false;
  while (at < inBytes.size()) {
    if (inBytes.size() - at < 8) return "truncated box header";
    size_t size = Be32(inBytes, at);
    // A size below 8 could not cover its own header, and 0 would keep the loop in place for ever.
    // Comparing with the bytes left avoids a sum that runs past the end.
    if (size < 8 || size > inBytes.size() - at) return "box runs past the end";
    std::string_view type = inBytes.substr(at + 4, 4);
    if (at == 0 && type != "ftyp") return "no file type first";
    movie = movie || type == "moov";
    if (type == "mdat") {
      if (data || inBytes.substr(at + 8, size - 8) != Mp4MediaData()) return "media data changed";
      data = true;
    }
    at += size;
  }
  if (!movie || !data) return "no movie or no media data";
  return {};
}

std::string CheckWav(std::string_view inBytes) {
  if (inBytes.size() < 12 || inBytes.substr(0, 4) != "RIFF" || inBytes.substr(8, 4) != "WAVE")
    return "no RIFF WAVE header";
  if (Le32(inBytes, 4) != inBytes.size() - 8) return "RIFF size does not match the file";
  int fmtCount = 0, dataCount = 0;
  size_t at = 12;
  while (at < inBytes.size()) {
    if (inBytes.size() - at < 8) return "truncated chunk header";
    std::string_view id = inBytes.substr(at, 4);
    size_t size = Le32(inBytes, at + 4);
    // RIFF chunks start at even offsets: a chunk of 5 bytes takes 6, and the pad byte is not in
    // its size.
    size_t padded = size + (size & 1);
    if (padded > inBytes.size() - at - 8) return "chunk " + std::string(id) + " runs past the end";
    std::string_view data = inBytes.substr(at + 8, size);
    if (id == "fmt ") {
      ++fmtCount;
      // The size is tested first, so the reads up to offset 14 stay inside the chunk.
      if (size < 16 || Le16(data, 0) != 1 || Le16(data, 2) != 1 || Le32(data, 4) != 8000 ||
          Le16(data, 14) != 16)
        return "fmt chunk changed";
    } else if (id == "data") {
      ++dataCount;
      if (data != WavSamples()) return "samples changed";
    }
    at += 8 + padded;
  }
  if (fmtCount != 1 || dataCount != 1) return "not one fmt and one data chunk";
  return {};
}

// Finds the chunk by the position of the packet, not by its type. The data ahead of the packet is
// kept, everything from the packet to the end of the chunk gives way to inPacket, and the other
// chunks are copied as they are. A PNG with no packet comes back unchanged.
std::string PngWithPacket(std::string_view inPng, std::string_view inPacket) {
  std::string png(inPng);
  size_t start = png.find("<?xpacket begin");
  if (start == std::string::npos) return png;
  for (size_t at = 8; at + 12 <= png.size();) {
    size_t length = Be32(png, at);
    size_t end = at + 12 + length;
    if (start > at + 8 && start < at + 8 + length) {
      std::string data = png.substr(at + 8, start - (at + 8)) + std::string(inPacket);
      return png.substr(0, at) + PngChunk(png.substr(at + 4, 4), data) + png.substr(end);
    }
    at = end;
  }
  return png;
}

std::string JpegWithPacket(std::string_view inJpeg, std::string_view inPacket) {
  std::string jpeg(inJpeg);
  size_t start = jpeg.find("<?xpacket begin");
  if (start == std::string::npos) return jpeg;
  for (size_t at = 2; at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xFF;) {
    // The length counts itself but not the two marker bytes, hence the 2 added here.
    size_t end = at + 2 + Be16(jpeg, at + 2);
    if (start > at + 4 && start < end) {
      std::string data = jpeg.substr(at + 4, start - (at + 4)) + std::string(inPacket);
      return jpeg.substr(0, at) + JpegSegment(uint8_t(jpeg[at + 1]), data) + jpeg.substr(end);
    }
    at = end;
  }
  return jpeg;
}

// The wrapper, the RDF element, the description and one property make four levels, so a depth of 4
// or less gives four. By structures, a depth of 10 adds six dc:s elements around dc:v.
std::string NestedPacket(size_t inDepth, Nesting inBy) {
  // The wrapper's namespace comes from the toolkit, as every other namespace does.
  std::string head = std::string(
                         "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta "
                         "xmlns:x='") +
                     XMPToolkit::StandardNamespaceURI("x") +
                     "'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                     "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>";
  std::string tail = "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  size_t levels = inDepth > 4 ? inDepth - 4 : 0;  // below the innermost property
  std::string open, close;
  if (inBy == Nesting::kStructures) {
    for (size_t i = 0; i < levels; ++i) open += "<dc:s rdf:parseType='Resource'>";
    for (size_t i = 0; i < levels; ++i) close += "</dc:s>";
    return head + open + "<dc:v>x</dc:v>" + close + tail;
  }
  // Each round adds a Bag and its li. Rounding up means that a depth of 9 leaves five levels,
  // takes three rounds and reaches 10.
  for (size_t i = 0; i < (levels + 1) / 2; ++i) {
    open += "<rdf:Bag><rdf:li>";
    close.insert(0, "</rdf:li></rdf:Bag>");
  }
  return head + "<dc:a>" + open + "x" + close + "</dc:a>" + tail;
}

// Works in two stages: marker segments by their lengths up to the scan header, then the scan data
// byte by byte, as that has no length of its own. Only a baseline frame header, 0xC0, counts as
// the frame.
std::string CheckJpeg(std::string_view inBytes) {
  if (inBytes.size() < 4 || Be16(inBytes, 0) != 0xFFD8) return "no start of image";
  size_t at = 2;
  bool frame = false;
  while (true) {
    if (at + 4 > inBytes.size()) return "truncated segment";
    if (uint8_t(inBytes[at]) != 0xFF) return "not a marker";
    uint8_t marker = uint8_t(inBytes[at + 1]);
    size_t length = Be16(inBytes, at + 2);
    if (length < 2 || at + 2 + length > inBytes.size()) return "segment runs past the end";
    if (marker == 0xC0) frame = true;
    // The step comes before the break, so that after the loop the position is the first byte of
    // scan data.
    at += 2 + length;
    if (marker == 0xDA) break;
  }
  if (!frame) return "no frame header";
  // Entropy-coded data: 0xFF only as a stuffed 0xFF00 or a restart marker, up to the end marker.
  for (; at + 1 < inBytes.size(); ++at) {
    if (uint8_t(inBytes[at]) != 0xFF) continue;
    uint8_t next = uint8_t(inBytes[at + 1]);
    if (next == 0xD9) return at + 2 == inBytes.size() ? "" : "data after the end of image";
    if (next != 0x00 && (next < 0xD0 || next > 0xD7)) return "marker inside the scan";
    // Steps over the second byte of the pair, which would otherwise be looked at as a byte of its
    // own.
    ++at;
  }
  return "no end of image";
}

// The signature test also guarantees eight bytes, so the subtraction in the loop cannot wrap. Each
// chunk must pass its CRC before its type is relied on, and IEND must close the file exactly.
std::string CheckPng(std::string_view inBytes) {
  using namespace std::string_literals;
  if (inBytes.substr(0, 8) != "\x89PNG\r\n\x1A\n"s) return "no PNG signature";
  size_t at = 8;
  bool first = true, data = false;
  while (true) {
    if (inBytes.size() - at < 12) return "truncated chunk";
    size_t length = Be32(inBytes, at);
    if (length > inBytes.size() - at - 12) return "chunk runs past the end";
    std::string_view type = inBytes.substr(at + 4, 4);
    if (Crc32(inBytes.substr(at + 4, 4 + length)) != Be32(inBytes, at + 8 + length))
      return "bad CRC in " + std::string(type);
    if (first && (type != "IHDR" || length != 13)) return "IHDR is not first";
    first = false;
    data = data || type == "IDAT";
    at += 12 + length;
    if (type == "IEND") break;
  }
  if (!data) return "no image data";
  return at == inBytes.size() ? "" : "data after IEND";
}

}  // namespace OstravinTest
