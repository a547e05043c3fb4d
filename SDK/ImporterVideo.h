#ifndef OSTRAVIN_SDK_IMPORTER_VIDEO_H
#define OSTRAVIN_SDK_IMPORTER_VIDEO_H
/*
 * Video frames between host and plug-in: the frame a plug-in hands back from selector 47
 * (or asynchronous code 3), the render request of selector 5, and the roll/crawl requests
 * of selectors 32 and 33.
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

#pragma pack(push, 1)

/*
 * A frame handed to the host: one memory-shell block (DyNewPtr) holding this header and,
 * from pixelOffset on, rowBytes x height bytes of pixels, top row first. The host takes
 * the block over and frees it; it checks every field against the block's size.
 */
typedef struct ImporterFrameBuffer {
  int32_t width;
  int32_t height;
  int32_t rowBytes;
  int32_t pixelFormat; /* SDK pixel format */
  int32_t fieldType;   /* 0 progressive, 1 upper first, 2 lower first, 3 unknown */
  int32_t alphaType;   /* the host's alpha code of the pixels; 0 when they have none */
  int32_t pixelOffset; /* from the start of the block; at least the header's size */
  int32_t reserved28;
} ImporterFrameBuffer;
IMP_ASSERT_OFFSET(ImporterFrameBuffer, width, 0, 0);
IMP_ASSERT_OFFSET(ImporterFrameBuffer, height, 4, 4);
IMP_ASSERT_OFFSET(ImporterFrameBuffer, rowBytes, 8, 8);
IMP_ASSERT_OFFSET(ImporterFrameBuffer, pixelFormat, 12, 12);
IMP_ASSERT_OFFSET(ImporterFrameBuffer, fieldType, 16, 16);
IMP_ASSERT_OFFSET(ImporterFrameBuffer, alphaType, 20, 20);
IMP_ASSERT_OFFSET(ImporterFrameBuffer, pixelOffset, 24, 24);
IMP_ASSERT_SIZE(ImporterFrameBuffer, 32, 32);

/* Render request flags. */
enum { kImporterRenderDraft = 0x8, kImporterRenderFields = 0x10 };

/* Selector 5, second parameter: draw one frame into the host's buffer. */
typedef struct ImporterRenderRequest {
  int32_t reserved0;
  int32_t destWidth;
  int32_t destHeight;
  int32_t destLeft;
  int32_t destTop;
  int32_t srcWidth;
  int32_t srcHeight;
  int32_t srcLeft;
  int32_t srcTop;
  int32_t reserved36[2];
  int32_t rowBytes;
  void* pixels;       /* the destination pixel at (left, top) */
  int32_t bufferSize; /* row bytes x height */
  int32_t pixelFormat;
  int32_t flags;
  int32_t fieldOrder;
  int32_t timeScale;
  int32_t sampleSize;
  int32_t inPoint;
  int32_t outPoint;
  int32_t position;
  void* privateData;     /* the instance's private data */
  const void* settings;  /* the importer's private data bytes, or null */
  int32_t alphaBounds[4]; /* left, top, right, bottom; -1 when not known */
  int32_t hasTransform;
  float transform[9];
  int32_t transformRect[4];
  uint8_t reserved168[64];
  void* rpix;     /* the destination's buffer handle */
  int16_t world; /* the destination's pixel-world handle */
} ImporterRenderRequest;
IMP_ASSERT_OFFSET(ImporterRenderRequest, destWidth, 4, 4);
IMP_ASSERT_OFFSET(ImporterRenderRequest, srcWidth, 20, 20);
IMP_ASSERT_OFFSET(ImporterRenderRequest, rowBytes, 44, 44);
IMP_ASSERT_OFFSET(ImporterRenderRequest, pixels, 48, 48);
IMP_ASSERT_OFFSET(ImporterRenderRequest, bufferSize, 52, 56);
IMP_ASSERT_OFFSET(ImporterRenderRequest, pixelFormat, 56, 60);
IMP_ASSERT_OFFSET(ImporterRenderRequest, flags, 60, 64);
IMP_ASSERT_OFFSET(ImporterRenderRequest, fieldOrder, 64, 68);
IMP_ASSERT_OFFSET(ImporterRenderRequest, timeScale, 68, 72);
IMP_ASSERT_OFFSET(ImporterRenderRequest, sampleSize, 72, 76);
IMP_ASSERT_OFFSET(ImporterRenderRequest, inPoint, 76, 80);
IMP_ASSERT_OFFSET(ImporterRenderRequest, outPoint, 80, 84);
IMP_ASSERT_OFFSET(ImporterRenderRequest, position, 84, 88);
IMP_ASSERT_OFFSET(ImporterRenderRequest, privateData, 88, 92);
IMP_ASSERT_OFFSET(ImporterRenderRequest, settings, 92, 100);
IMP_ASSERT_OFFSET(ImporterRenderRequest, alphaBounds, 96, 108);
IMP_ASSERT_OFFSET(ImporterRenderRequest, hasTransform, 112, 124);
IMP_ASSERT_OFFSET(ImporterRenderRequest, transform, 116, 128);
IMP_ASSERT_OFFSET(ImporterRenderRequest, transformRect, 152, 164);
IMP_ASSERT_OFFSET(ImporterRenderRequest, reserved168, 168, 180);
IMP_ASSERT_OFFSET(ImporterRenderRequest, rpix, 232, 244);
IMP_ASSERT_OFFSET(ImporterRenderRequest, world, 236, 252);
IMP_ASSERT_SIZE(ImporterRenderRequest, 238, 254);

/* Selector 32, first parameter. */
typedef struct ImporterRollCrawlInfoRequest {
  void* privateData;
  const void* settings;
  int32_t flags; /* out */
  int32_t values[5]; /* out */
} ImporterRollCrawlInfoRequest;
IMP_ASSERT_OFFSET(ImporterRollCrawlInfoRequest, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterRollCrawlInfoRequest, settings, 4, 8);
IMP_ASSERT_OFFSET(ImporterRollCrawlInfoRequest, flags, 8, 16);
IMP_ASSERT_OFFSET(ImporterRollCrawlInfoRequest, values, 12, 20);
IMP_ASSERT_SIZE(ImporterRollCrawlInfoRequest, 32, 40);

/* Selector 33, first parameter: draw a page into the host's pixels. */
typedef struct ImporterRollCrawlPageRequest {
  void* privateData;
  const void* settings;
  int32_t page;
  int32_t width;
  int32_t height;
  int32_t rowBytes;
  void* pixels;
  int32_t pixelFormat;
} ImporterRollCrawlPageRequest;
IMP_ASSERT_OFFSET(ImporterRollCrawlPageRequest, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterRollCrawlPageRequest, settings, 4, 8);
IMP_ASSERT_OFFSET(ImporterRollCrawlPageRequest, page, 8, 16);
IMP_ASSERT_OFFSET(ImporterRollCrawlPageRequest, width, 12, 20);
IMP_ASSERT_OFFSET(ImporterRollCrawlPageRequest, height, 16, 24);
IMP_ASSERT_OFFSET(ImporterRollCrawlPageRequest, rowBytes, 20, 28);
IMP_ASSERT_OFFSET(ImporterRollCrawlPageRequest, pixels, 24, 32);
IMP_ASSERT_OFFSET(ImporterRollCrawlPageRequest, pixelFormat, 28, 40);
IMP_ASSERT_SIZE(ImporterRollCrawlPageRequest, 32, 44);

#pragma pack(pop)

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_VIDEO_H */
