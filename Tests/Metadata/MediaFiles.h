#pragma once
// Minimal valid media files made from bytes, and checks of their structure after a write.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace OstravinTest {

std::string ReadBytes(const std::filesystem::path& inPath);
void WriteBytes(const std::filesystem::path& inPath, std::string_view inBytes);

// 16-bit mono PCM at 8 kHz with a ramp of samples.
std::string MinimalWav();
// One 8 x 8 grey baseline block.
std::string MinimalJpeg();
// One grey pixel.
std::string MinimalPng();
// A movie of no tracks: file type, movie header and a little media data.
std::string MinimalMp4();

// The PNG with the packet of its XMP chunk (which a handler wrote) replaced by inPacket, the
// chunk's length and CRC made to match.
std::string PngWithPacket(std::string_view inPng, std::string_view inPacket);
// The same for the XMP segment of a JPEG (which holds at most 65,533 bytes).
std::string JpegWithPacket(std::string_view inJpeg, std::string_view inPacket);

// An XMP packet whose elements nest inDepth deep in all, the wrapper, the RDF element and the
// description included: by structures (parseType="Resource" properties), or by arrays whose
// items are arrays (which nest two levels at a time, reaching inDepth or one more).
enum class Nesting { kStructures, kArrays };
std::string NestedPacket(size_t inDepth, Nesting inBy);

// Empty when the file is well formed, else what is wrong.
std::string CheckWav(std::string_view inBytes);  // also: the samples are those of MinimalWav
std::string CheckJpeg(std::string_view inBytes);
std::string CheckPng(std::string_view inBytes);
std::string CheckMp4(std::string_view inBytes);  // also: the media data is that of MinimalMp4

}  // namespace OstravinTest
