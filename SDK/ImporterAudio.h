#ifndef OSTRAVIN_SDK_IMPORTER_AUDIO_H
#define OSTRAVIN_SDK_IMPORTER_AUDIO_H
/*
 * Audio reads and peaks of one stream group. Samples are 32-bit float, planar: one array
 * per channel of the stream, as many channels as the file-info record gave.
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

/* ImporterAudioRequest.position values with a meaning of their own. */
enum {
  kImporterAudioPositionStart = 0,
  kImporterAudioPositionContinue = -1 /* where the last read of this instance ended */
};

#pragma pack(push, 1)

/*
 * Selectors 25 (random access), 29 (start a sequential read; the buffers are not filled)
 * and 30 (the next frames of a sequential read). p1: the file reference, p2: this record.
 * Frames past the end of the media are written as zeros.
 */
typedef struct ImporterAudioRequest {
  int64_t position;            /* sample frames at the stream's rate, or a value above */
  int32_t frameCount;          /* frames to write into each channel array */
  float** channels;            /* the channel arrays */
  void* privateData;           /* the instance's private data */
  const void* privateSettings; /* the first byte of the importer's private data, or null */
} ImporterAudioRequest;
IMP_ASSERT_OFFSET(ImporterAudioRequest, position, 0, 0);
IMP_ASSERT_OFFSET(ImporterAudioRequest, frameCount, 8, 8);
IMP_ASSERT_OFFSET(ImporterAudioRequest, channels, 12, 12);
IMP_ASSERT_OFFSET(ImporterAudioRequest, privateData, 16, 20);
IMP_ASSERT_OFFSET(ImporterAudioRequest, privateSettings, 20, 28);
IMP_ASSERT_SIZE(ImporterAudioRequest, 24, 36);

/*
 * Selector 49: peakCount peaks per channel from start on, peakRate peaks per second. The
 * plug-in writes each peak's largest sample into maxima and its smallest into minima, one
 * array of peakCount values per channel; 1.0 is full scale.
 */
typedef struct ImporterPeaksRequest {
  void* privateData;
  const void* privateSettings;
  int64_t start; /* sample frames at the stream's rate */
  float peakRate;
  int32_t peakCount;
  float** maxima;
  float** minima;
} ImporterPeaksRequest;
IMP_ASSERT_OFFSET(ImporterPeaksRequest, privateData, 0, 0);
IMP_ASSERT_OFFSET(ImporterPeaksRequest, privateSettings, 4, 8);
IMP_ASSERT_OFFSET(ImporterPeaksRequest, start, 8, 16);
IMP_ASSERT_OFFSET(ImporterPeaksRequest, peakRate, 16, 24);
IMP_ASSERT_OFFSET(ImporterPeaksRequest, peakCount, 20, 28);
IMP_ASSERT_OFFSET(ImporterPeaksRequest, maxima, 24, 32);
IMP_ASSERT_OFFSET(ImporterPeaksRequest, minima, 28, 40);
IMP_ASSERT_SIZE(ImporterPeaksRequest, 32, 48);

#pragma pack(pop)

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_AUDIO_H */
