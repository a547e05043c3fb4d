/*
 * Holds the one table of known pixel formats and answers every lookup, code mapping and format
 * query by searching it, so a format added to the table is accepted by all of them.
 */
#include "VF/PixelFormatMaps.h"

namespace VF {
namespace {

// A YUYV pixel takes 2 bytes, so a row of 1920 pixels is 3840 bytes. The 16-bit and float formats
// are neither standard nor custom.
constexpr PixelFormatInfo kFormats[] = {
    {kPixelFormat_BGRA_4444_8u, 4, 4, ComponentType::kUInt8, 3, 1, true, false},
    {kPixelFormat_ARGB_4444_8u, 4, 4, ComponentType::kUInt8, 0, 1, true, false},
    {kPixelFormat_VUYA_4444_8u, 4, 4, ComponentType::kUInt8, 3, 1, true, false},
    {kPixelFormat_YUYV_422_8u, 2, 2, ComponentType::kUInt8, -1, 2, true, false},
    {kPixelFormat_BGRA_4444_16u, 8, 4, ComponentType::kUInt16, 3, 1, false, false},
    {kPixelFormat_BGRA_4444_32f, 16, 4, ComponentType::kFloat32, 3, 1, false, false},
    {kPixelFormat_Custom, 4, 4, ComponentType::kUInt8, -1, 1, false, true},
};

}  // namespace

// The pointer leads into the constant table, so callers may keep it and must not free it.
const PixelFormatInfo* FindPixelFormat(MF::PixelFormat inFormat) {
  for (const PixelFormatInfo& info : kFormats)
    if (info.format == inFormat) return &info;
  return nullptr;
}

MF::PixelFormat SDKToBEPixelFormat(uint32_t inSDKFormat) {
  return FindPixelFormat(inSDKFormat) ? inSDKFormat : kPixelFormat_Invalid;
}

uint32_t BEToSDKPixelFormat(MF::PixelFormat inFormat) {
  return FindPixelFormat(inFormat) ? inFormat : kSDKPixelFormat_Bad;
}

bool IsCustomBEPixelFormat(MF::PixelFormat inFormat) {
  const PixelFormatInfo* info = FindPixelFormat(inFormat);
  return info && info->custom;
}

bool IsStandardBEPixelFormat(MF::PixelFormat inFormat) {
  const PixelFormatInfo* info = FindPixelFormat(inFormat);
  return info && info->standard;
}

}  // namespace VF
