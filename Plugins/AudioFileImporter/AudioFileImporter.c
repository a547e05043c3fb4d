/*
 * The importer of audio files over libsndfile. It describes itself and its formats (those
 * of the library's build that this plug-in knows file types for), and reads their one
 * stream group as 32-bit float planar samples. The host calls one file's selectors one at
 * a time (under the instance's lock); different files are read in parallel.
 */

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <sndfile.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Plugins/Common/PluginText.h"
#include "SDK/ImporterMediaTypes.h"
#include "SDK/ImporterSDK.h"

#define AFI_FILE_TYPE(a, b, c, d) \
  ((int32_t)((uint32_t)(a) | (uint32_t)(b) << 8 | (uint32_t)(c) << 16 | (uint32_t)(d) << 24))

typedef struct AudioFormat {
  int32_t fileType;
  int majorFormat; /* libsndfile's SF_FORMAT_... */
  const char* name;
  const char* shortName;
  const char* extensions[3]; /* without dot; NULL ends the list */
} AudioFormat;

static const AudioFormat kFormats[] = {
    {AFI_FILE_TYPE('W', 'A', 'V', 'E'), SF_FORMAT_WAV, "WAVE audio", "WAV", {"wav", "wave", NULL}},
    {AFI_FILE_TYPE('A', 'I', 'F', 'F'),
     SF_FORMAT_AIFF,
     "AIFF audio",
     "AIFF",
     {"aif", "aiff", NULL}},
    {AFI_FILE_TYPE('F', 'L', 'A', 'C'), SF_FORMAT_FLAC, "FLAC audio", "FLAC", {"flac", NULL, NULL}},
    {AFI_FILE_TYPE('O', 'G', 'G', ' '), SF_FORMAT_OGG, "Ogg audio", "Ogg", {"ogg", "oga", NULL}},
    {AFI_FILE_TYPE('C', 'A', 'F', ' '),
     SF_FORMAT_CAF,
     "Core audio format",
     "CAF",
     {"caf", NULL, NULL}},
};
enum { kFormatCount = sizeof kFormats / sizeof kFormats[0] };

/* Whether this build of libsndfile reads the major format at all. */
static int LibraryReads(int inMajorFormat) {
  int count = 0;
  if (sf_command(NULL, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count) != 0) return 0;
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info;
    memset(&info, 0, sizeof info);
    info.format = i;
    if (sf_command(NULL, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 &&
        (info.format & SF_FORMAT_TYPEMASK) == inMajorFormat)
      return 1;
  }
  return 0;
}

/* The index-th format that the library reads. */
static const AudioFormat* FormatAt(int32_t inIndex) {
  int32_t seen = 0;
  for (int i = 0; i < kFormatCount; ++i) {
    if (!LibraryReads(kFormats[i].majorFormat)) continue;
    if (seen++ == inIndex) return &kFormats[i];
  }
  return NULL;
}

static int32_t DescribeFormat(intptr_t inIndex, ImporterFormatRecord* outRecord) {
  const AudioFormat* format =
      inIndex >= 0 && inIndex < kFormatCount ? FormatAt((int32_t)inIndex) : NULL;
  if (!format || !outRecord) return kImporterErrorNoMoreFormats;
  outRecord->fileType = format->fileType;
  outRecord->flags = kImporterFormatFlagAudioOnly;
  CopyText(outRecord->formatName, sizeof outRecord->formatName, format->name);
  CopyText(outRecord->formatShortName, sizeof outRecord->formatShortName, format->shortName);
  /* Each extension NUL-terminated, an empty one last. */
  size_t at = 0;
  for (int e = 0; e < 3 && format->extensions[e]; ++e) {
    size_t length = strlen(format->extensions[e]);
    if (at + length + 2 > sizeof outRecord->extensionList) break;
    memcpy(outRecord->extensionList + at, format->extensions[e], length + 1);
    at += length + 1;
  }
  outRecord->extensionList[at] = '\0';
  return kImporterErrorNone;
}

/* --- one opened file --- */

enum {
  kMaxPathBytes = 4096,
  kScratchSamples = 16384, /* interleaved samples decoded per step */
  kMaxSampleRate = 1536000
};

typedef struct AudioFile {
  char* path;    /* UTF-8 */
  SNDFILE* file; /* null while quiet */
  SF_INFO info;
  int32_t sampleType;    /* kSDKAudioSampleType_... */
  sf_count_t decoderAt;  /* the library's read position, -1 when unknown */
  sf_count_t continueAt; /* where the last read ended */
  float* scratch;        /* kScratchSamples interleaved samples while open */
} AudioFile;

static int32_t SampleTypeOf(int inFormat) {
  switch (inFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return kSDKAudioSampleType_8BitInt;
    case SF_FORMAT_PCM_16:
      return kSDKAudioSampleType_16BitInt;
    case SF_FORMAT_PCM_24:
      return kSDKAudioSampleType_24BitInt;
    case SF_FORMAT_PCM_32:
      return kSDKAudioSampleType_32BitInt;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
      return kSDKAudioSampleType_32BitFloat;
    default:
      return kSDKAudioSampleType_Compressed;
  }
}

static int IsLeft(int inChannel) {
  return inChannel == SF_CHANNEL_MAP_LEFT || inChannel == SF_CHANNEL_MAP_FRONT_LEFT;
}
static int IsRight(int inChannel) {
  return inChannel == SF_CHANNEL_MAP_RIGHT || inChannel == SF_CHANNEL_MAP_FRONT_RIGHT;
}
static int IsCenter(int inChannel) {
  return inChannel == SF_CHANNEL_MAP_CENTER || inChannel == SF_CHANNEL_MAP_FRONT_CENTER;
}

/*
 * Whether the host has a channel type for the file: mono, stereo, 5.1 or 16 channels. A
 * file that states its layout must state the order the host reads (L R C LFE Ls Rs); one
 * that states none is taken in that order.
 */
static int HasHostChannelType(SNDFILE* inFile, int inChannels) {
  int map[16];
  if (inChannels != 1 && inChannels != 2 && inChannels != 6 && inChannels != 16) return 0;
  if (inChannels == 1 || inChannels == 16) return 1;
  memset(map, 0, sizeof map);
  if (sf_command(inFile, SFC_GET_CHANNEL_MAP_INFO, map, (int)(sizeof map[0] * inChannels)) !=
      SF_TRUE)
    return 1;
  if (!IsLeft(map[0]) || !IsRight(map[1])) return 0;
  if (inChannels == 2) return 1;
  return IsCenter(map[2]) && map[3] == SF_CHANNEL_MAP_LFE &&
         ((map[4] == SF_CHANNEL_MAP_REAR_LEFT && map[5] == SF_CHANNEL_MAP_REAR_RIGHT) ||
          (map[4] == SF_CHANNEL_MAP_SIDE_LEFT && map[5] == SF_CHANNEL_MAP_SIDE_RIGHT));
}

/* Opens a regular file only: a directory, a device or a pipe with an audio name is not one. */
static SNDFILE* OpenRegularFile(const char* inPath, SF_INFO* outInfo) {
  struct stat status;
  int fd = open(inPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return NULL;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return NULL;
  }
  memset(outInfo, 0, sizeof *outInfo);
  SNDFILE* file = sf_open_fd(fd, SFM_READ, outInfo, SF_TRUE);
  if (!file) close(fd);
  return file;
}

/* Opens the file and checks what the host will be told of it; a plug-in error or 0. */
static int32_t OpenAudio(AudioFile* ioFile) {
  SF_INFO info;
  SNDFILE* file = OpenRegularFile(ioFile->path, &info);
  if (!file) return kImporterErrorUnsupportedFileType;
  int32_t answer = kImporterErrorNone;
  if (info.channels <= 0 || info.samplerate <= 0 || info.samplerate > kMaxSampleRate ||
      info.frames < 0 || !HasHostChannelType(file, info.channels))
    answer = kImporterErrorUnsupportedFileType;
  else if (ioFile->info.channels != 0 &&
           (info.channels != ioFile->info.channels || info.samplerate != ioFile->info.samplerate))
    answer = kImporterErrorUnsupportedFileType; /* changed under a quiet instance */
  if (answer != kImporterErrorNone) {
    sf_close(file);
    return answer;
  }
  ioFile->file = file;
  ioFile->info = info;
  ioFile->sampleType = SampleTypeOf(info.format);
  ioFile->decoderAt = 0;
  return kImporterErrorNone;
}

/* Quiet files keep neither a descriptor nor their scratch: a host may hold many of them. */
static void QuietAudio(AudioFile* ioFile) {
  if (ioFile->file) sf_close(ioFile->file);
  ioFile->file = NULL;
  free(ioFile->scratch);
  ioFile->scratch = NULL;
  ioFile->decoderAt = -1;
}

static void FreeAudio(AudioFile* inFile) {
  if (!inFile) return;
  QuietAudio(inFile);
  free(inFile->path);
  free(inFile);
}

/* p1: the file reference, p2: the open record. A reopen keeps the instance data. */
static int32_t OpenFile(intptr_t* ioFileRef, ImporterOpenRecord* ioRecord) {
  if (!ioFileRef || !ioRecord) return kImporterErrorUnsupported;
  ImporterOpenRecord open;
  memcpy(&open, ioRecord, sizeof open);
  AudioFile* file = (AudioFile*)open.privateData;
  if (file) {
    if (!file->file) {
      int32_t answer = OpenAudio(file);
      if (answer != kImporterErrorNone) return answer;
    }
  } else {
    char path[kMaxPathBytes];
    if (!ToUTF8(open.filePath, path, sizeof path)) return kImporterErrorUnsupportedFileType;
    file = (AudioFile*)calloc(1, sizeof *file);
    if (!file) return kImporterErrorOutOfMemory;
    file->path = strdup(path);
    int32_t answer = file->path ? OpenAudio(file) : kImporterErrorOutOfMemory;
    if (answer != kImporterErrorNone) {
      FreeAudio(file);
      return answer;
    }
    open.privateData = file;
    memcpy(ioRecord, &open, sizeof open);
  }
  if (*ioFileRef == kImporterNoFileRef) *ioFileRef = NewFileRef();
  return kImporterErrorNone;
}

/* p1: the file-access record, p2: the file-info record. One group: the file's audio. */
static int32_t GetFileInfo(SDKFileInfoRecord* ioInfo) {
  if (!ioInfo) return kImporterErrorUnsupported;
  SDKFileInfoRecord info;
  memcpy(&info, ioInfo, sizeof info);
  const AudioFile* file = (const AudioFile*)info.privateData;
  if (!file || info.streamGroupIndex != 0) return kImporterErrorUnsupportedFileType;
  info.hasVideo = 0;
  info.hasAudio = 1;
  info.audioChannelCount = file->info.channels;
  info.audioSampleRate = (float)file->info.samplerate;
  info.audioSampleType = file->sampleType;
  info.audioDuration = (int64_t)file->info.frames;
  info.audioValue = 0x4; /* sequential reads (selectors 29 and 30) */
  info.canBeQuieted = 1;
  memcpy(ioInfo, &info, sizeof info);
  return kImporterErrorNone;
}

/* Frames from inFrom on into the arrays; frames outside the file are zeros. */
static int32_t ReadFrames(AudioFile* ioFile, sf_count_t inFrom, int32_t inFrames,
                          float* const* inChannels) {
  const int channels = ioFile->info.channels;
  const sf_count_t step = kScratchSamples / channels;
  int32_t done = 0;
  if (!ioFile->file) {
    int32_t answer = OpenAudio(ioFile);
    if (answer != kImporterErrorNone) return answer;
  }
  if (!ioFile->scratch) {
    ioFile->scratch = (float*)malloc(kScratchSamples * sizeof(float));
    if (!ioFile->scratch) return kImporterErrorOutOfMemory;
  }
  while (done < inFrames) {
    const sf_count_t at = inFrom + done;
    sf_count_t want = inFrames - done;
    sf_count_t got = 0;
    if (at < 0) {
      got = want < -at ? want : -at;
      for (int c = 0; c < channels; ++c)
        memset(inChannels[c] + done, 0, (size_t)got * sizeof(float));
      done += (int32_t)got;
      continue;
    }
    if (at >= ioFile->info.frames) break;
    if (want > step) want = step;
    if (ioFile->decoderAt != at) {
      ioFile->decoderAt = -1;
      if (sf_seek(ioFile->file, at, SEEK_SET) != at) break;
    }
    got = sf_readf_float(ioFile->file, ioFile->scratch, want);
    if (got <= 0) break;
    if (got > want) got = want;
    ioFile->decoderAt = at + got;
    for (int c = 0; c < channels; ++c) {
      float* out = inChannels[c] + done;
      const float* in = ioFile->scratch + c;
      for (sf_count_t f = 0; f < got; ++f) out[f] = in[f * channels];
    }
    done += (int32_t)got;
  }
  /* The end of the file, or the end of what the file really holds. */
  for (int c = 0; c < channels; ++c)
    memset(inChannels[c] + done, 0, (size_t)(inFrames - done) * sizeof(float));
  return kImporterErrorNone;
}

/* Selectors 25, 29 and 30; p2: the audio request. */
static int32_t ImportAudio(int32_t inSelector, void* inRequest) {
  if (!inRequest) return kImporterErrorUnsupported;
  ImporterAudioRequest request;
  memcpy(&request, inRequest, sizeof request);
  AudioFile* file = (AudioFile*)request.privateData;
  if (!file || request.frameCount < 0) return kImporterErrorUnsupported;
  if (inSelector == kImporterSelectorImportAudioSequential) {
    file->continueAt = request.position < 0 ? 0 : request.position;
    return kImporterErrorNone;
  }
  if (!request.channels) return kImporterErrorUnsupported;
  sf_count_t from = request.position;
  if (inSelector == kImporterSelectorImportAudioNext ||
      request.position == kImporterAudioPositionContinue)
    from = file->continueAt;
  int32_t answer = ReadFrames(file, from, request.frameCount, request.channels);
  if (answer == kImporterErrorNone) file->continueAt = from + request.frameCount;
  return answer;
}

IMP_EXPORT int32_t xImportEntry(int32_t inSelector, ImporterStandardParms* inStdParms,
                                void* inParam1, void* inParam2) {
  (void)inStdParms;
  switch (inSelector) {
    case kImporterSelectorInit: {
      ImporterInfoRecord* info = (ImporterInfoRecord*)inParam1;
      if (!info) return kImporterErrorUnsupported;
      info->canOpen = 1;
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
      return DescribeFormat((intptr_t)inParam1, (ImporterFormatRecord*)inParam2);
    case kImporterSelectorOpenFile:
      return OpenFile((intptr_t*)inParam1, (ImporterOpenRecord*)inParam2);
    case kImporterSelectorGetFileInfo:
      return GetFileInfo((SDKFileInfoRecord*)inParam2);
    case kImporterSelectorImportAudio:
    case kImporterSelectorImportAudioSequential:
    case kImporterSelectorImportAudioNext:
      return ImportAudio(inSelector, inParam2);
    case kImporterSelectorQuietFile:
      if (inParam2) QuietAudio((AudioFile*)inParam2);
      return kImporterErrorNone;
    case kImporterSelectorCloseFile:
      FreeAudio((AudioFile*)inParam2);
      return kImporterErrorNone;
    case kImporterSelectorDeleteFile:
      /* It creates no files, so it deletes none. */
      return kImporterErrorUnsupported;
    default:
      return kImporterErrorUnsupported;
  }
}
