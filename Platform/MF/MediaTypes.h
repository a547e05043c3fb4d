#pragma once
// Codes of the media library for the field order of video and the sample format of audio.

#include <cstdint>

namespace MF {

// Field order of interlaced video.
enum FieldType : int32_t {
  kFieldType_Progressive = 0,
  kFieldType_UpperFirst = 1,
  kFieldType_LowerFirst = 2,
  kFieldType_Unknown = 3,  // none known: whoever knows better decides
};

// Sample formats of audio as a plug-in delivers it. The codes from 11 are the big-endian
// forms of 3 to 6.
enum AudioSampleType : int32_t {
  kAudioSampleType_Other = 0,
  kAudioSampleType_8BitUnsigned = 1,
  kAudioSampleType_8BitInt = 2,
  kAudioSampleType_16BitInt = 3,
  kAudioSampleType_24BitInt = 4,
  kAudioSampleType_32BitInt = 5,
  kAudioSampleType_32BitFloat = 6,
  kAudioSampleType_Compressed = 7,
  kAudioSampleType_Packed = 8,
  kAudioSampleType_16BitIntBigEndian = 11,
  kAudioSampleType_24BitIntBigEndian = 12,
  kAudioSampleType_32BitIntBigEndian = 13,
  kAudioSampleType_32BitFloatBigEndian = 14,
};

}  // namespace MF
