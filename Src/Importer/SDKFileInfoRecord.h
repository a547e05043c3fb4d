#pragma once
// The file-info record of selector 37 on the host's side: seeding before the plug-in fills
// it, the checks of what the plug-in wrote, and bounded reads of its texts.

#include <cstdint>

#include "MF/PixelAspectRatio.h"
#include "Pilvart/Strings.h"
#include "SDK/ImporterFileInfo.h"
#include "ZNK/FrameRate.h"
#include "ZNK/ParamRect.h"
#include "ZNK/Result.h"

namespace ML {

using SDKFileInfoRecord = ::SDKFileInfoRecord;

// Largest image, in pixels, that a stream group may have.
inline constexpr int64_t kMaxFileInfoPixels = 16777216;

// Zeroes the record and writes the host's seed. inSeedPixelAspectRatio is true for a
// file-less module that cannot create: it is given the requested ratio.
void SeedFileInfoRecord(SDKFileInfoRecord& outRecord, const ZNK::FrameRate& inVideoRate,
                        const ZNK::FrameRate& inAudioRate,
                        const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
                        const MF::PixelAspectRatio& inRequestedPixelAspectRatio,
                        bool inSeedPixelAspectRatio);

// kMLResult_ImporterFrameTooLarge when a group with video has more than kMaxFileInfoPixels
// pixels. The product is taken in 64 bits of the positive sizes only: sizes that are not
// positive are judged by ValidateFileInfoRecord.
ZNK::Result CheckFileInfoImageSize(const SDKFileInfoRecord& inRecord);

// A group with video needs a positive size (kMLResult_ImporterBadImageSize) and a duration,
// a still flag or the no-duration mode (kMLResult_UnsupportedFileType). 0 when it passes.
ZNK::Result ValidateFileInfoRecord(const SDKFileInfoRecord& inRecord);

// The texts at offsets 212 and 730, up to their NUL or the end of their field.
Pilvart::UTF16String GetFileInfoInstanceString(const SDKFileInfoRecord& inRecord);
Pilvart::UTF16String GetFileInfoStreamGroupText(const SDKFileInfoRecord& inRecord);
// Writes a text into the instance-string field: cut to the field, NUL-terminated when
// shorter.
void SetFileInfoInstanceString(SDKFileInfoRecord& ioRecord, const Pilvart::UTF16String& inText);

}  // namespace ML
