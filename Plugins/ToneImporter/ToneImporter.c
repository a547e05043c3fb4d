/*
 * A file-less importer: it makes ten seconds of 44.1 kHz stereo audio, silent except for
 * a 441 Hz tone at half scale from second 4 to second 6 (the right channel a quarter
 * period behind the left). Sample f of channel c is
 *   0.5 * sin(2 pi 441 f / 44100 + c * pi / 2) for 176400 <= f < 264600, else 0,
 * computed in double and stored as float.
 */

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "Plugins/Common/PluginText.h"
#include "SDK/ImporterMediaTypes.h"
#include "SDK/ImporterSDK.h"

/* Serves a single made-up audio stream through one entry point, which hands each selector to a
   small handler. Opening or describing the stream allocates a Tone if the record carries none, and
   its pointer travels in the record's privateData until the close selector frees it. Samples are
   computed from the frame number alone, so the only state kept between reads is the frame where
   the next continued read begins. */
#define TONE_FILE_TYPE ((int32_t)('T' | 'O' << 8 | 'N' << 16 | 'E' << 24))

enum {
  kToneRate = 44100,
  kToneChannels = 2,
  kToneFrames = 10 * kToneRate,
  kToneFirst = 4 * kToneRate,
  kToneEnd = 6 * kToneRate
};

static const double kPi = 3.14159265358979323846;

/* Depends only on channel and frame, so reads may come in any order. The tone repeats every 100
   frames (44100 / 441): on channel 0, frame 176400 gives about 0 and frame 176425 about 0.5.
   Negative frames and frames past the end fall outside the range and give silence. */
static float ToneSample(int inChannel, int64_t inFrame) {
  if (inFrame < kToneFirst || inFrame >= kToneEnd) return 0.0f;
  return (float)(0.5 * sin(2.0 * kPi * 441.0 * (double)inFrame / kToneRate + inChannel * kPi / 2));
}

typedef struct Tone {
  /* Frame at which the next continued read starts; calloc makes it 0, the start of the stream. */
  int64_t continueAt;
} Tone;

static int32_t DescribeFormat(intptr_t inIndex, ImporterFormatRecord* outRecord) {
  /* There is one format, at index 0; the error for a higher index ends the host's enumeration. */
  if (inIndex != 0 || !outRecord) return kImporterErrorNoMoreFormats;
  outRecord->fileType = TONE_FILE_TYPE;
  outRecord->flags = kImporterFormatFlagAudioOnly;
  CopyText(outRecord->formatName, sizeof outRecord->formatName, "Tone");
  CopyText(outRecord->formatShortName, sizeof outRecord->formatShortName, "Tone");
  outRecord->extensionList[0] = '\0';
  return kImporterErrorNone;
}

static int32_t OpenTone(intptr_t* ioFileRef, ImporterOpenRecord* ioRecord) {
  if (!ioFileRef || !ioRecord) return kImporterErrorUnsupported;
  ImporterOpenRecord open;
  /* Work happens on a local copy that is written back only after the allocation succeeds, so a
     failure leaves the caller's record as it was. */
  memcpy(&open, ioRecord, sizeof open);
  if (!open.privateData) {
    Tone* tone = (Tone*)calloc(1, sizeof *tone);
    if (!tone) return kImporterErrorOutOfMemory;
    open.privateData = tone;
    memcpy(ioRecord, &open, sizeof open);
  }
  /* A reference the caller already holds is kept. */
  if (*ioFileRef == kImporterNoFileRef) *ioFileRef = NewFileRef();
  return kImporterErrorNone;
}

static int32_t GetFileInfo(SDKFileInfoRecord* ioInfo) {
  if (!ioInfo) return kImporterErrorUnsupported;
  SDKFileInfoRecord info;
  memcpy(&info, ioInfo, sizeof info);
  /* Only stream group 0 exists. */
  if (info.streamGroupIndex != 0) return kImporterErrorUnsupportedFileType;
  /* There is no file to open: the instance data is made with the first description. */
  if (!info.privateData) {
    /* Private data that already exists is reused, which keeps its read position. */
    info.privateData = calloc(1, sizeof(Tone));
    if (!info.privateData) return kImporterErrorOutOfMemory;
  }
  info.hasVideo = 0;
  info.hasAudio = 1;
  info.audioChannelCount = kToneChannels;
  info.audioSampleRate = (float)kToneRate;
  info.audioSampleType = kSDKAudioSampleType_32BitFloat;
  info.audioDuration = kToneFrames;
  info.canBeQuieted = 1;
  memcpy(ioInfo, &info, sizeof info);
  return kImporterErrorNone;
}

static int32_t ImportAudio(int32_t inSelector, void* inRequest) {
  if (!inRequest) return kImporterErrorUnsupported;
  ImporterAudioRequest request;
  memcpy(&request, inRequest, sizeof request);
  Tone* tone = (Tone*)request.privateData;
  if (!tone || request.frameCount < 0) return kImporterErrorUnsupported;
  /* Starting a sequential read only records the position, so it returns before the channel arrays
     are needed. */
  if (inSelector == kImporterSelectorImportAudioSequential) {
    tone->continueAt = request.position < 0 ? 0 : request.position;
    return kImporterErrorNone;
  }
  if (!request.channels) return kImporterErrorUnsupported;
  int64_t from = request.position;
  if (inSelector == kImporterSelectorImportAudioNext ||
      request.position == kImporterAudioPositionContinue)
    from = tone->continueAt;
  for (int c = 0; c < kToneChannels; ++c)
    for (int32_t f = 0; f < request.frameCount; ++f)
      request.channels[c][f] = ToneSample(c, from + f);
  /* Random reads move the position too. After a start at 1000, a read of 512 frames covers 1000 to
     1511 and leaves 1512 here. */
  tone->continueAt = from + request.frameCount;
  return kImporterErrorNone;
}

IMP_EXPORT int32_t xImportEntry(int32_t inSelector, ImporterStandardParms* inStdParms,
                                void* inParam1, void* inParam2) {
  (void)inStdParms;
  switch (inSelector) {
    case kImporterSelectorInit: {
      ImporterInfoRecord* info = (ImporterInfoRecord*)inParam1;
      if (!info) return kImporterErrorUnsupported;
      info->canOpen = 1;
      info->noFile = 1;
      info->priority = 0;
      return kImporterErrorNone;
    }
    case kImporterSelectorShutdown:
      return kImporterErrorNone;
    case kImporterSelectorQueryVersion8:
      return kImporterAnswerVersion8;
    case kImporterSelectorQueryVersion7:
      return kImporterAnswerVersion7;
    case kImporterSelectorGetIndexedFileType:
      /* The first parameter carries the index itself, not a pointer to it. */
      return DescribeFormat((intptr_t)inParam1, (ImporterFormatRecord*)inParam2);
    case kImporterSelectorOpenFile:
      return OpenTone((intptr_t*)inParam1, (ImporterOpenRecord*)inParam2);
    case kImporterSelectorGetFileInfo:
      return GetFileInfo((SDKFileInfoRecord*)inParam2);
    case kImporterSelectorImportAudio:
    case kImporterSelectorImportAudioSequential:
    case kImporterSelectorImportAudioNext:
      return ImportAudio(inSelector, inParam2);
    case kImporterSelectorQuietFile:
      return kImporterErrorNone;
    case kImporterSelectorCloseFile:
      /* Here the second parameter is the Tone itself, not a record holding it; free accepts null. */
      free(inParam2);
      return kImporterErrorNone;
    default:
      return kImporterErrorUnsupported;
  }
}
