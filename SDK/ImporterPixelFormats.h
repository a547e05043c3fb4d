#ifndef OSTRAVIN_SDK_IMPORTER_PIXEL_FORMATS_H
#define OSTRAVIN_SDK_IMPORTER_PIXEL_FORMATS_H
/*
 * Selectors 27 (the pixel format at an index) and 45 (a preferred frame size of a pixel
 * format at an index). Both go with the plug-in's instance data.
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

#define kImporterBadPixelFormat 0x66646162 /* 'badf': no format at this index */

/* Answer of selector 45: this size, and there are more. */
enum { kImporterErrorMoreFrameSizes = 24 };

#pragma pack(push, 1)

/* Selector 27, second parameter (the first is the index). */
typedef struct ImporterPixelFormatRequest {
  void* privateData;
  int32_t pixelFormat; /* out; preset to kImporterBadPixelFormat */
} ImporterPixelFormatRequest;
IMP_ASSERT_OFFSET(ImporterPixelFormatRequest, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterPixelFormatRequest, pixelFormat, 4, 8);
IMP_ASSERT_SIZE(ImporterPixelFormatRequest, 8, 12);

/* Selector 45, first parameter. */
typedef struct ImporterPreferredFrameSizeRequest {
  void* privateData;
  const void* settings; /* the importer's private data bytes, or null */
  int32_t pixelFormat;
  int32_t index;
  int32_t width;  /* out */
  int32_t height; /* out */
} ImporterPreferredFrameSizeRequest;
IMP_ASSERT_OFFSET(ImporterPreferredFrameSizeRequest, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterPreferredFrameSizeRequest, settings, 4, 8);
IMP_ASSERT_OFFSET(ImporterPreferredFrameSizeRequest, pixelFormat, 8, 16);
IMP_ASSERT_OFFSET(ImporterPreferredFrameSizeRequest, index, 12, 20);
IMP_ASSERT_OFFSET(ImporterPreferredFrameSizeRequest, width, 16, 24);
IMP_ASSERT_OFFSET(ImporterPreferredFrameSizeRequest, height, 20, 28);
IMP_ASSERT_SIZE(ImporterPreferredFrameSizeRequest, 24, 32);

#pragma pack(pop)

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_PIXEL_FORMATS_H */
