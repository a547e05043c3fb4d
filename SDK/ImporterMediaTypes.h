#ifndef OSTRAVIN_SDK_IMPORTER_MEDIA_TYPES_H
#define OSTRAVIN_SDK_IMPORTER_MEDIA_TYPES_H
/* Values a plug-in writes into the file-info record (selector 37) to describe its media. */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

/* SDKFileInfoRecord.fieldType */
enum {
  kSDKFieldType_Progressive = 0,
  kSDKFieldType_UpperFirst = 1,
  kSDKFieldType_LowerFirst = 2,
  kSDKFieldType_Unknown = 3 /* the host's seed: the host decides */
};

/* SDKFileInfoRecord.alphaType */
enum {
  kSDKAlphaType_Premultiplied = 1,
  kSDKAlphaType_BlackMatte = 2,
  kSDKAlphaType_WhiteMatte = 3,
  kSDKAlphaType_ColorMatte = 4, /* matte colour in the three matte bytes */
  kSDKAlphaType_None = 5,       /* the host's seed */
  kSDKAlphaType_Ignore = 6,
  kSDKAlphaType_Straight = 7
};

/* SDKFileInfoRecord.pulldownCadence */
enum {
  kSDKPulldownCadence_3_2 = 0,
  kSDKPulldownCadence_2_3_3_2 = 1,
  kSDKPulldownCadence_2_2_2_4 = 2
};

/* SDKFileInfoRecord.audioSampleType */
enum {
  kSDKAudioSampleType_NotGiven = 0, /* taken as 16-bit integer */
  kSDKAudioSampleType_8BitInt = 1,
  kSDKAudioSampleType_16BitInt = 2,
  kSDKAudioSampleType_24BitInt = 3,
  kSDKAudioSampleType_32BitInt = 4,
  kSDKAudioSampleType_32BitFloat = 5,
  kSDKAudioSampleType_Compressed = 6,
  kSDKAudioSampleType_Packed = 7
};

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_MEDIA_TYPES_H */
