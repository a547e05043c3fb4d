#pragma once
// Pixel formats of the host and of importer plug-ins. Both sides name a format by the same
// four-character code (its characters in memory order); the maps pass the formats the
// host knows and turn every other code into the other side's "no such format".

#include <cstddef>
#include <cstdint>

namespace MF {
using PixelFormat = uint32_t;
}

namespace VF {

// The code whose bytes in memory are the four characters.
constexpr uint32_t FourCC(const char (&inText)[5]) {
  return uint32_t(uint8_t(inText[0])) | uint32_t(uint8_t(inText[1])) << 8 |
         uint32_t(uint8_t(inText[2])) << 16 | uint32_t(uint8_t(inText[3])) << 24;
}

inline constexpr uint32_t kSDKPixelFormat_Bad = FourCC("badf");
inline constexpr MF::PixelFormat kPixelFormat_Invalid = 0;

// The format every importer can deliver.
inline constexpr MF::PixelFormat kPixelFormat_BGRA_4444_8u = FourCC("bgra");
inline constexpr MF::PixelFormat kPixelFormat_ARGB_4444_8u = FourCC("argb");
inline constexpr MF::PixelFormat kPixelFormat_VUYA_4444_8u = FourCC("vuya");
// Packed 4:2:2, Y0 U Y1 V: two pixels share one colour sample, so widths are even.
inline constexpr MF::PixelFormat kPixelFormat_YUYV_422_8u = FourCC("yuy2");
inline constexpr MF::PixelFormat kPixelFormat_BGRA_4444_16u = FourCC("b16a");
inline constexpr MF::PixelFormat kPixelFormat_BGRA_4444_32f = FourCC("b32f");
// An importer's own encoded layout: 4 bytes a pixel that only the importer can read.
inline constexpr MF::PixelFormat kPixelFormat_Custom = FourCC("cstm");

enum class ComponentType { kUInt8, kUInt16, kFloat32 };

struct PixelFormatInfo {
  MF::PixelFormat format;
  int32_t bytesPerPixel;
  int32_t componentCount;  // components of one pixel in memory (4:2:2: 2 per pixel)
  ComponentType componentType;
  int32_t alphaIndex;  // component index of alpha, -1 without
  int32_t widthMultiple;
  bool standard;  // read by every client without conversion
  bool custom;
};

// Null for a format the host does not know.
const PixelFormatInfo* FindPixelFormat(MF::PixelFormat inFormat);

// kPixelFormat_Invalid for a code the host does not know.
MF::PixelFormat SDKToBEPixelFormat(uint32_t inSDKFormat);
// kSDKPixelFormat_Bad for a format plug-ins have no code for.
uint32_t BEToSDKPixelFormat(MF::PixelFormat inFormat);

bool IsCustomBEPixelFormat(MF::PixelFormat inFormat);
bool IsStandardBEPixelFormat(MF::PixelFormat inFormat);

}  // namespace VF
