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
#include <stdio.h>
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
  CopyExtensions(outRecord->extensionList, sizeof outRecord->extensionList, format->extensions, 3);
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

/* The library's own scale for 16-bit samples; a power of two, so the products are exact. */
static const float kShortScale = 1.0f / 32768.0f;

/* Spreads inFrames interleaved frames over the channel arrays from inAt on, in one pass. */
static void SpreadFloats(const float* inFrames, int inChannels, sf_count_t inCount,
                         float* const* outChannels, int32_t inAt) {
  if (inChannels == 1) {
    memcpy(outChannels[0] + inAt, inFrames, (size_t)inCount * sizeof(float));
  } else if (inChannels == 2) {
    float* left = outChannels[0] + inAt;
    float* right = outChannels[1] + inAt;
    for (sf_count_t f = 0; f < inCount; ++f) {
      left[f] = inFrames[2 * f];
      right[f] = inFrames[2 * f + 1];
    }
  } else {
    for (sf_count_t f = 0; f < inCount; ++f)
      for (int c = 0; c < inChannels; ++c) outChannels[c][inAt + f] = inFrames[f * inChannels + c];
  }
}

static void SpreadShorts(const short* inFrames, int inChannels, sf_count_t inCount,
                         float* const* outChannels, int32_t inAt) {
  if (inChannels == 1) {
    float* out = outChannels[0] + inAt;
    for (sf_count_t f = 0; f < inCount; ++f) out[f] = (float)inFrames[f] * kShortScale;
  } else if (inChannels == 2) {
    float* left = outChannels[0] + inAt;
    float* right = outChannels[1] + inAt;
    for (sf_count_t f = 0; f < inCount; ++f) {
      left[f] = (float)inFrames[2 * f] * kShortScale;
      right[f] = (float)inFrames[2 * f + 1] * kShortScale;
    }
  } else {
    for (sf_count_t f = 0; f < inCount; ++f)
      for (int c = 0; c < inChannels; ++c)
        outChannels[c][inAt + f] = (float)inFrames[f * inChannels + c] * kShortScale;
  }
}

/* Frames from inFrom on into the arrays; frames outside the file are zeros. 16-bit files
   are read as they are stored and scaled here: the library would convert them through a
   small buffer of its own, and the samples are the same. */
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
    const int asShorts = (ioFile->info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    got = asShorts ? sf_readf_short(ioFile->file, (short*)ioFile->scratch, want)
                   : sf_readf_float(ioFile->file, ioFile->scratch, want);
    if (got <= 0) break;
    if (got > want) got = want;
    ioFile->decoderAt = at + got;
    if (asShorts)
      SpreadShorts((const short*)ioFile->scratch, channels, got, inChannels, done);
    else
      SpreadFloats(ioFile->scratch, channels, got, inChannels, done);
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

/* --- sizes and trims (selectors 42, 43 and 44) --- */

/* The caller's units and the file's counts multiply past 64 bits: wider, then saturated. */
static int64_t Saturated(__int128 inValue) {
  return inValue > INT64_MAX ? INT64_MAX : inValue < INT64_MIN ? INT64_MIN : (int64_t)inValue;
}

/* Frames at the file's rate of a time in time-base units: a sample number at scale/size. */
static int64_t FramesOfUnits(int64_t inUnits, int32_t inScale, int32_t inSampleSize, int inRate) {
  if (inScale <= 0 || inSampleSize <= 0) return inUnits;
  return Saturated((__int128)inUnits * inSampleSize * inRate / inScale);
}
static int64_t UnitsOfFrames(int64_t inFrames, int32_t inScale, int32_t inSampleSize, int inRate) {
  if (inScale <= 0 || inSampleSize <= 0 || inRate <= 0) return inFrames;
  return Saturated((__int128)inFrames * inScale / ((int64_t)inSampleSize * inRate));
}

static int BytesPerSample(int inFormat) {
  switch (inFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 0; /* compressed: no fixed size */
  }
}

/* The file behind a file-access record, opened for reading; its size in outBytes. */
static SNDFILE* OpenAccessedFile(const ImporterFileAccessRecord* inAccess, SF_INFO* outInfo,
                                 int64_t* outBytes) {
  char path[kMaxPathBytes];
  struct stat status;
  if (!inAccess || !ToUTF8(inAccess->filePath, path, sizeof path)) return NULL;
  if (stat(path, &status) != 0) return NULL;
  *outBytes = (int64_t)status.st_size;
  return OpenRegularFile(path, outInfo);
}

/* Clamps a range in frames to the file; 0 when nothing of it is left. */
static int ClampRange(const SF_INFO* inInfo, int64_t* ioIn, int64_t* ioDuration) {
  if (*ioIn < 0) *ioIn = 0;
  if (*ioIn > inInfo->frames) *ioIn = inInfo->frames;
  if (*ioDuration < 0 || *ioDuration > inInfo->frames - *ioIn) *ioDuration = inInfo->frames - *ioIn;
  return *ioDuration > 0;
}

/*
 * A trimmed file keeps the source's header and adds the range's samples; a compressed one
 * takes the range's share of the source's bytes, one header's worth more for the encoder.
 */
static int32_t CalcSize(ImporterCalcSizeRecord* ioRecord,
                        const ImporterFileAccessRecord* inAccess) {
  if (!ioRecord) return kImporterErrorUnsupported;
  ImporterCalcSizeRecord record;
  memcpy(&record, ioRecord, sizeof record);
  SF_INFO info;
  int64_t bytes = 0;
  SNDFILE* file = OpenAccessedFile(inAccess, &info, &bytes);
  if (!file) return kImporterErrorUnsupportedFileType;
  sf_close(file);
  if (record.inPoint == 0 && record.duration == 0) {
    record.size = bytes;
  } else {
    int64_t in = FramesOfUnits(record.inPoint, record.scale, record.sampleSize, info.samplerate);
    int64_t duration =
        FramesOfUnits(record.duration, record.scale, record.sampleSize, info.samplerate);
    if (!ClampRange(&info, &in, &duration)) duration = 0;
    const int sampleBytes = BytesPerSample(info.format);
    /* The frame count is the header's word: one too large for the file takes the share. */
    int64_t dataBytes = 0;
    if (sampleBytes > 0 &&
        !__builtin_mul_overflow((int64_t)info.frames, (int64_t)info.channels * sampleBytes,
                                &dataBytes) &&
        dataBytes <= bytes) {
      record.size = bytes - dataBytes + duration * info.channels * sampleBytes;
    } else {
      const int64_t share =
          info.frames > 0 ? (int64_t)((__int128)bytes * duration / info.frames) : 0;
      record.size = share + (bytes - share < 65536 ? bytes - share : 65536);
    }
  }
  memcpy(ioRecord, &record, sizeof record);
  return kImporterErrorNone;
}

/* Whether libsndfile writes the source's own format, so that a trim keeps it. */
static int CanWriteLike(const SF_INFO* inInfo) {
  SF_INFO check;
  memset(&check, 0, sizeof check);
  check.channels = inInfo->channels;
  check.samplerate = inInfo->samplerate;
  check.format = inInfo->format;
  return sf_format_check(&check) == SF_TRUE;
}

/* Selector 43: the range clamped to the file; 20 for a format it cannot write. */
static int32_t CheckTrim(ImporterCheckTrimRecord* ioRecord,
                         const ImporterFileAccessRecord* inAccess) {
  if (!ioRecord) return kImporterErrorUnsupported;
  ImporterCheckTrimRecord record;
  memcpy(&record, ioRecord, sizeof record);
  SF_INFO info;
  int64_t bytes = 0;
  SNDFILE* file = OpenAccessedFile(inAccess, &info, &bytes);
  if (!file) return kImporterErrorUnsupportedFileType;
  sf_close(file);
  if (!CanWriteLike(&info)) return kImporterTrimErrorCannotCheck;
  int64_t in = FramesOfUnits(record.inPoint, record.scale, record.sampleSize, info.samplerate);
  int64_t duration =
      FramesOfUnits(record.duration, record.scale, record.sampleSize, info.samplerate);
  if (!ClampRange(&info, &in, &duration)) return kImporterTrimErrorCannotCheck;
  record.newInPoint = (int32_t)UnitsOfFrames(in, record.scale, record.sampleSize, info.samplerate);
  record.newDuration =
      (int32_t)UnitsOfFrames(duration, record.scale, record.sampleSize, info.samplerate);
  memcpy(ioRecord, &record, sizeof record);
  return kImporterErrorNone;
}

/* Copies inDuration frames from inIn on; 0 when done, else a trim error or cancellation. */
static int32_t CopyFrames(SNDFILE* inSource, SNDFILE* inDestination, const SF_INFO* inInfo,
                          int64_t inIn, int64_t inDuration,
                          const ImporterTrimFileRecord* inRecord) {
  /* Integer samples keep PCM, FLAC and the companded formats bit for bit. */
  const int asDouble = (inInfo->format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT ||
                       (inInfo->format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE;
  const sf_count_t step = kScratchSamples / inInfo->channels;
  void* scratch = malloc(kScratchSamples * (asDouble ? sizeof(double) : sizeof(int)));
  if (!scratch) return kImporterTrimErrorNotPossible;
  int32_t answer = kImporterErrorNone;
  if (sf_seek(inSource, inIn, SEEK_SET) != inIn) answer = kImporterTrimErrorFailed;
  for (int64_t done = 0; answer == kImporterErrorNone && done < inDuration;) {
    const sf_count_t want = inDuration - done < step ? inDuration - done : step;
    const sf_count_t got = asDouble ? sf_readf_double(inSource, (double*)scratch, want)
                                    : sf_readf_int(inSource, (int*)scratch, want);
    if (got != want) {
      answer = kImporterTrimErrorFailed;
      break;
    }
    const sf_count_t put = asDouble ? sf_writef_double(inDestination, (double*)scratch, got)
                                    : sf_writef_int(inDestination, (int*)scratch, got);
    if (put != got) {
      answer = kImporterTrimErrorFailed;
      break;
    }
    done += got;
    /* The host's progress counts in thousandths of the range. */
    if (inRecord->progress &&
        inRecord->progress((int32_t)(done * 1000 / inDuration), 1000, inRecord->progressUser) == 0)
      answer = kImporterErrorCancelled;
  }
  free(scratch);
  return answer;
}

/* A new file beside inPath with the mode an ordinary new file gets (umask applies). */
static int CreateTemporaryBeside(const char* inPath, char* outPath, size_t inCapacity) {
  static long sCounter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const long n = __atomic_add_fetch(&sCounter, 1, __ATOMIC_RELAXED);
    snprintf(outPath, inCapacity, "%s.trim%ld-%ld", inPath, (long)getpid(), n);
    const int fd = open(outPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

/*
 * Selector 44: the range into a file of the source's format. It is written beside the
 * destination and renamed at the end, so a failed or cancelled trim leaves no file.
 */
static int32_t TrimFile(const ImporterFileAccessRecord* inAccess,
                        const ImporterTrimFileRecord* inTrim) {
  if (!inAccess || !inTrim) return kImporterErrorUnsupported;
  ImporterTrimFileRecord record;
  memcpy(&record, inTrim, sizeof record);
  char destination[kMaxPathBytes];
  char temporary[kMaxPathBytes + 32];
  if (!ToUTF8(record.destinationPath, destination, sizeof destination))
    return kImporterTrimErrorNotPossible;
  SF_INFO info;
  int64_t bytes = 0;
  SNDFILE* source = OpenAccessedFile(inAccess, &info, &bytes);
  if (!source) return kImporterTrimErrorFailed;
  if (!CanWriteLike(&info)) {
    sf_close(source);
    return kImporterTrimErrorUnsupportedFormat;
  }
  int64_t in = FramesOfUnits(record.inPoint, record.scale, record.sampleSize, info.samplerate);
  int64_t duration =
      FramesOfUnits(record.duration, record.scale, record.sampleSize, info.samplerate);
  if (in < 0 || duration <= 0 || in > info.frames || duration > info.frames - in) {
    sf_close(source);
    return kImporterTrimErrorNotPossible;
  }
  const int fd = CreateTemporaryBeside(destination, temporary, sizeof temporary);
  if (fd < 0) {
    sf_close(source);
    return kImporterTrimErrorFailed;
  }
  SF_INFO out;
  memset(&out, 0, sizeof out);
  out.channels = info.channels;
  out.samplerate = info.samplerate;
  out.format = info.format;
  SNDFILE* written = sf_open_fd(fd, SFM_WRITE, &out, SF_TRUE);
  int32_t answer = written ? CopyFrames(source, written, &info, in, duration, &record)
                           : kImporterTrimErrorFailed;
  if (written && sf_close(written) != 0 && answer == kImporterErrorNone)
    answer = kImporterTrimErrorFailed;
  if (!written) close(fd);
  sf_close(source);
  if (answer == kImporterErrorNone && rename(temporary, destination) != 0)
    answer = kImporterTrimErrorFailed;
  if (answer != kImporterErrorNone) unlink(temporary);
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
      info->canCalcSizes = 1;
      info->canTrim = 1;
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
    case kImporterSelectorCalcSize:
      return CalcSize((ImporterCalcSizeRecord*)inParam1, (const ImporterFileAccessRecord*)inParam2);
    case kImporterSelectorCheckTrim:
      return CheckTrim((ImporterCheckTrimRecord*)inParam1,
                       (const ImporterFileAccessRecord*)inParam2);
    case kImporterSelectorTrimFile:
      return TrimFile((const ImporterFileAccessRecord*)inParam1,
                      (const ImporterTrimFileRecord*)inParam2);
    case kImporterSelectorDeleteFile:
      /* It creates no files, so it deletes none. */
      return kImporterErrorUnsupported;
    default:
      return kImporterErrorUnsupported;
  }
}
