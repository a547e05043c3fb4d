/*
 * The media importer over FFmpeg's libraries: movies, their first audio track, and stills.
 * One stream group per file: the first video stream and the first audio stream. Video is
 * decoded frame-accurately (seek to the key frame before the target, decode forward) and
 * converted with libswscale; audio is decoded to 32-bit float planar at the stream's own
 * rate with libswresample. The host calls one file's selectors one at a time (under the
 * instance's lock); different files are read in parallel, so nothing here is shared.
 */

#define _GNU_SOURCE
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "Plugins/Common/PluginText.h"
#include "SDK/ImporterAsync.h"
#include "SDK/ImporterMediaTypes.h"
#include "SDK/ImporterPixelFormats.h"
#include "SDK/ImporterSDK.h"
#include "SDK/ImporterVideo.h"
#include "SDK/MemoryShell.h"

#define FFI_CODE(a, b, c, d) \
  ((int32_t)((uint32_t)(a) | (uint32_t)(b) << 8 | (uint32_t)(c) << 16 | (uint32_t)(d) << 24))

enum { kMaxExtensions = 4 };

typedef struct MediaFormat {
  int32_t fileType;
  int32_t flags;
  const char* name;
  const char* shortName;
  const char* extensions[kMaxExtensions]; /* without dot; NULL ends the list */
} MediaFormat;

static const MediaFormat kFormats[] = {
    {FFI_CODE('M', 'P', '4', ' '),
     kImporterFormatFlagAudioVideo,
     "MPEG-4 movie",
     "MP4",
     {"mp4", "m4v", NULL}},
    {FFI_CODE('M', 'O', 'O', 'V'),
     kImporterFormatFlagAudioVideo,
     "QuickTime movie",
     "MOV",
     {"mov", "qt", NULL}},
    {FFI_CODE('M', 'K', 'V', ' '),
     kImporterFormatFlagAudioVideo,
     "Matroska and WebM movie",
     "MKV",
     {"mkv", "webm", NULL}},
    {FFI_CODE('A', 'V', 'I', ' '),
     kImporterFormatFlagAudioVideo,
     "AVI movie",
     "AVI",
     {"avi", NULL}},
    {FFI_CODE('M', 'P', 'T', 'S'),
     kImporterFormatFlagAudioVideo,
     "MPEG transport stream",
     "MPEG-TS",
     {"ts", "mts", "m2ts", NULL}},
    {FFI_CODE('M', 'X', 'F', ' '),
     kImporterFormatFlagAudioVideo,
     "Material exchange format",
     "MXF",
     {"mxf", NULL}},
    {FFI_CODE('P', 'N', 'G', ' '), kImporterFormatFlagStill, "PNG image", "PNG", {"png", NULL}},
    {FFI_CODE('J', 'P', 'E', 'G'),
     kImporterFormatFlagStill,
     "JPEG image",
     "JPEG",
     {"jpg", "jpeg", NULL}},
    {FFI_CODE('T', 'I', 'F', 'F'),
     kImporterFormatFlagStill,
     "TIFF image",
     "TIFF",
     {"tif", "tiff", NULL}},
    {FFI_CODE('B', 'M', 'P', ' '), kImporterFormatFlagStill, "BMP image", "BMP", {"bmp", NULL}},
    {FFI_CODE('D', 'P', 'X', ' '), kImporterFormatFlagStill, "DPX image", "DPX", {"dpx", NULL}},
    /* Audio the audio file importer reads as well: the same file types, at a lower priority. */
    {FFI_CODE('W', 'A', 'V', 'E'),
     kImporterFormatFlagAudioOnly,
     "WAVE audio",
     "WAV",
     {"wav", "wave", NULL}},
    {FFI_CODE('F', 'L', 'A', 'C'),
     kImporterFormatFlagAudioOnly,
     "FLAC audio",
     "FLAC",
     {"flac", NULL}},
    {FFI_CODE('M', '4', 'A', ' '),
     kImporterFormatFlagAudioOnly,
     "MPEG-4 audio",
     "M4A",
     {"m4a", NULL}},
    {FFI_CODE('M', 'P', '3', ' '), kImporterFormatFlagAudioOnly, "MP3 audio", "MP3", {"mp3", NULL}},
};
enum { kFormatCount = sizeof kFormats / sizeof kFormats[0] };

/* Below the audio file importer (0), which wins the audio-only formats both read. */
enum { kPriority = -1 };

static int32_t DescribeFormat(intptr_t inIndex, ImporterFormatRecord* outRecord) {
  if (inIndex < 0 || inIndex >= kFormatCount || !outRecord) return kImporterErrorNoMoreFormats;
  const MediaFormat* format = &kFormats[inIndex];
  outRecord->fileType = format->fileType;
  outRecord->flags = format->flags;
  CopyText(outRecord->formatName, sizeof outRecord->formatName, format->name);
  CopyText(outRecord->formatShortName, sizeof outRecord->formatShortName, format->shortName);
  CopyExtensions(outRecord->extensionList, sizeof outRecord->extensionList, format->extensions,
                 kMaxExtensions);
  return kImporterErrorNone;
}

/* --- one opened file --- */

enum {
  kMaxPathBytes = 4096,
  kMaxDimension = 16384,
  kMaxSampleRate = 1536000,
  kMaxIndexedFrames = 20000000
};
static const int64_t kMaxFrameBytes = (int64_t)1 << 30;

typedef struct FrameEntry {
  int64_t pts;
  int64_t dts;
  int key;
} FrameEntry;

typedef struct AudioMark {
  int64_t pts;
  int64_t position; /* sample frames from the stream's start */
} AudioMark;

typedef struct ScalerKey {
  int sourceWidth, sourceHeight, sourceFormat;
  int width, height, format;
} ScalerKey;

typedef struct Media {
  char* url; /* "file:" and the UTF-8 path */

  /* What the file holds, learnt at the first open and kept while quiet. */
  int videoStream; /* -1 when none */
  int audioStream; /* -1 when none */
  int isStill;
  int width, height;
  enum AVPixelFormat pixelFormat;
  int hasAlpha;
  int fieldType; /* kSDKFieldType_... */
  AVRational aspect;
  AVRational rate;
  AVRational videoBase;
  FrameEntry* frames; /* the video stream's frames in presentation order */
  int64_t frameCount;
  int64_t firstDts; /* the earliest decode time stamp of the video */
  int countFrames;  /* packets without presentation times: frames are numbered by counting */
  int sampleRate;
  AVRational audioBase;
  int64_t audioStart; /* the first audio time stamp, audio time base */
  int64_t audioSamples;
  int32_t sampleType;
  AudioMark* marks; /* with a time base coarser than a sample: where each decoded frame starts */
  int64_t markCount;
  AVChannelLayout outLayout; /* what reads deliver: mono, stereo or 5.1 */

  /* Video decoding; null while quiet. */
  AVFormatContext* video;
  AVCodecContext* videoDecoder;
  AVPacket* videoPacket;
  AVFrame* current;   /* the frame last delivered */
  AVFrame* scratch;   /* the frame being decoded */
  int64_t currentAt;  /* index of current, -1 when none */
  int64_t nextAt;     /* index of the next frame decoded, when frames are counted */
  int videoFresh;     /* nothing read since the open or the last seek to the start */
  int videoNeedsSeek; /* the decoder is drained or its position is unknown */
  struct SwsContext* scaler;
  ScalerKey scalerKey; /* what scaler was made for */

  /* Audio decoding; null while quiet. */
  AVFormatContext* audio;
  AVCodecContext* audioDecoder;
  AVPacket* audioPacket;
  AVFrame* audioFrame;
  SwrContext* resampler;
  float* pending[8];    /* decoded samples not yet delivered, per output channel */
  int pendingCapacity;  /* samples per channel array */
  int pendingCount;     /* samples held */
  int64_t pendingStart; /* sample position of the first held sample; -1 after a seek */
  int audioEnded;       /* the decoder has nothing more */
  int64_t continueAt;   /* where the last read ended */
} Media;

/* Time stamps come from the file: sums and differences saturate instead of overflowing. */
static int64_t SaturatedAdd(int64_t inA, int64_t inB) {
  int64_t sum;
  if (__builtin_add_overflow(inA, inB, &sum)) return inB > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

static int64_t SaturatedSubtract(int64_t inA, int64_t inB) {
  int64_t difference;
  if (__builtin_sub_overflow(inA, inB, &difference)) return inB < 0 ? INT64_MAX : INT64_MIN;
  return difference;
}

/*
 * Opens the demuxer on the file alone: the path is never taken as a protocol or a pattern,
 * and no demuxer may follow a reference out of the local file system.
 */
static AVFormatContext* OpenDemuxer(const Media* inMedia) {
  struct stat status;
  if (stat(inMedia->url + 5, &status) != 0 || !S_ISREG(status.st_mode)) return NULL;
  AVFormatContext* context = NULL;
  AVDictionary* options = NULL;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  /* One image, not a numbered sequence: sequences are the host's business. */
  av_dict_set(&options, "pattern_type", "none", 0);
  int answer = avformat_open_input(&context, inMedia->url, NULL, &options);
  av_dict_free(&options);
  if (answer < 0) return NULL;
  if (avformat_find_stream_info(context, NULL) < 0) {
    avformat_close_input(&context);
    return NULL;
  }
  return context;
}

static AVCodecContext* OpenDecoder(const AVStream* inStream) {
  const AVCodec* codec = avcodec_find_decoder(inStream->codecpar->codec_id);
  if (!codec) return NULL;
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  if (!decoder) return NULL;
  decoder->thread_count = 0; /* as many as the machine has, as the command line does */
  if (avcodec_parameters_to_context(decoder, inStream->codecpar) < 0 ||
      avcodec_open2(decoder, codec, NULL) < 0) {
    avcodec_free_context(&decoder);
    return NULL;
  }
  return decoder;
}

static int HasDecoder(const AVStream* inStream) {
  return avcodec_find_decoder(inStream->codecpar->codec_id) != NULL;
}

static int IsStillDemuxer(const AVFormatContext* inContext) {
  const char* name = inContext->iformat->name;
  return strcmp(name, "image2") == 0 || strstr(name, "_pipe") != NULL;
}

static int CompareFrames(const void* inA, const void* inB) {
  const FrameEntry* a = (const FrameEntry*)inA;
  const FrameEntry* b = (const FrameEntry*)inB;
  return a->pts < b->pts ? -1 : a->pts > b->pts;
}

static int32_t SampleTypeOf(const AVCodecParameters* inParameters) {
  const enum AVCodecID id = inParameters->codec_id;
  const int pcm = (id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT) ||
                  id == AV_CODEC_ID_FLAC || id == AV_CODEC_ID_ALAC;
  if (!pcm) return kSDKAudioSampleType_Compressed;
  switch (inParameters->bits_per_raw_sample ? inParameters->bits_per_raw_sample
                                            : inParameters->bits_per_coded_sample) {
    case 8:
      return kSDKAudioSampleType_8BitInt;
    case 16:
      return kSDKAudioSampleType_16BitInt;
    case 24:
      return kSDKAudioSampleType_24BitInt;
    case 32:
      return inParameters->format == AV_SAMPLE_FMT_FLT || inParameters->format == AV_SAMPLE_FMT_FLTP
                 ? kSDKAudioSampleType_32BitFloat
                 : kSDKAudioSampleType_32BitInt;
    case 64:
      return kSDKAudioSampleType_32BitFloat;
    default:
      return kSDKAudioSampleType_Compressed;
  }
}

static int FieldTypeOf(enum AVFieldOrder inOrder) {
  switch (inOrder) {
    case AV_FIELD_PROGRESSIVE:
      return kSDKFieldType_Progressive;
    case AV_FIELD_TT:
    case AV_FIELD_TB:
      return kSDKFieldType_UpperFirst;
    case AV_FIELD_BB:
    case AV_FIELD_BT:
      return kSDKFieldType_LowerFirst;
    default:
      return kSDKFieldType_Unknown;
  }
}

/*
 * Reads every packet of the chosen streams once: the video frames' time stamps and key
 * flags (frame numbers and seeking depend on them) and the audio's extent.
 */
static int32_t IndexStreams(Media* ioMedia, AVFormatContext* inContext) {
  AVPacket* packet = av_packet_alloc();
  if (!packet) return kImporterErrorOutOfMemory;
  int64_t capacity = 0;
  int64_t audioEnd = AV_NOPTS_VALUE;
  int64_t nextPts = 0;
  ioMedia->audioStart = AV_NOPTS_VALUE;
  int32_t answer = kImporterErrorNone;
  while (av_read_frame(inContext, packet) >= 0) {
    if (packet->stream_index == ioMedia->videoStream) {
      if (ioMedia->frameCount >= kMaxIndexedFrames) {
        answer = kImporterErrorUnsupportedFileType;
        av_packet_unref(packet);
        break;
      }
      if (ioMedia->frameCount == capacity) {
        int64_t grown = capacity ? capacity * 2 : 256;
        FrameEntry* frames = (FrameEntry*)realloc(ioMedia->frames, (size_t)grown * sizeof *frames);
        if (!frames) {
          answer = kImporterErrorOutOfMemory;
          av_packet_unref(packet);
          break;
        }
        ioMedia->frames = frames;
        capacity = grown;
      }
      FrameEntry* entry = &ioMedia->frames[ioMedia->frameCount++];
      entry->pts = packet->pts != AV_NOPTS_VALUE   ? packet->pts
                   : packet->dts != AV_NOPTS_VALUE ? packet->dts
                                                   : nextPts;
      entry->dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : entry->pts;
      if (packet->pts == AV_NOPTS_VALUE) ioMedia->countFrames = 1;
      entry->key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      nextPts = SaturatedAdd(entry->pts, packet->duration > 0 ? packet->duration : 1);
    } else if (packet->stream_index == ioMedia->audioStream && packet->pts != AV_NOPTS_VALUE) {
      if (ioMedia->audioStart == AV_NOPTS_VALUE || packet->pts < ioMedia->audioStart)
        ioMedia->audioStart = packet->pts;
      const int64_t end = SaturatedAdd(packet->pts, packet->duration > 0 ? packet->duration : 0);
      if (audioEnd == AV_NOPTS_VALUE || end > audioEnd) audioEnd = end;
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  if (answer != kImporterErrorNone) return answer;
  if (ioMedia->countFrames)
    for (int64_t i = 0; i < ioMedia->frameCount; ++i)
      ioMedia->frames[i].pts = ioMedia->frames[i].dts;
  if (ioMedia->frameCount > 0) {
    qsort(ioMedia->frames, (size_t)ioMedia->frameCount, sizeof *ioMedia->frames, CompareFrames);
    /* A frame with no key flag at the front still starts the decode. */
    ioMedia->frames[0].key = 1;
    ioMedia->firstDts = ioMedia->frames[0].dts;
    for (int64_t i = 1; i < ioMedia->frameCount; ++i)
      if (ioMedia->frames[i].dts < ioMedia->firstDts) ioMedia->firstDts = ioMedia->frames[i].dts;
  }
  if (ioMedia->audioStream >= 0) {
    if (ioMedia->audioStart == AV_NOPTS_VALUE) {
      ioMedia->audioStart = 0;
      ioMedia->audioSamples = 0;
    } else {
      ioMedia->audioSamples =
          av_rescale_q(SaturatedSubtract(audioEnd, ioMedia->audioStart), ioMedia->audioBase,
                       (AVRational){1, ioMedia->sampleRate});
      if (ioMedia->audioSamples < 0) ioMedia->audioSamples = 0;
    }
  }
  return kImporterErrorNone;
}

static int32_t OpenAudio(Media* ioMedia);
static void CloseAudio(Media* ioMedia);

/*
 * Time stamps coarser than a sample (a millisecond in Matroska) cannot place a frame after
 * a seek: the audio is decoded once, and where every frame starts is kept.
 */
static int32_t IndexAudio(Media* ioMedia) {
  int32_t answer = OpenAudio(ioMedia);
  if (answer != kImporterErrorNone) return answer;
  int64_t capacity = 0, position = 0;
  int ended = 0;
  while (answer == kImporterErrorNone) {
    int got = avcodec_receive_frame(ioMedia->audioDecoder, ioMedia->audioFrame);
    if (got == 0) {
      if (ioMedia->markCount == capacity) {
        const int64_t grown = capacity ? capacity * 2 : 1024;
        AudioMark* marks = grown > kMaxIndexedFrames
                               ? NULL
                               : (AudioMark*)realloc(ioMedia->marks, (size_t)grown * sizeof *marks);
        if (!marks) {
          answer = kImporterErrorOutOfMemory;
          break;
        }
        ioMedia->marks = marks;
        capacity = grown;
      }
      const int64_t pts = ioMedia->audioFrame->pts;
      /* Only rising time stamps can be looked up. */
      if (pts != AV_NOPTS_VALUE &&
          (ioMedia->markCount == 0 || pts > ioMedia->marks[ioMedia->markCount - 1].pts))
        ioMedia->marks[ioMedia->markCount++] = (AudioMark){pts, position};
      position += ioMedia->audioFrame->nb_samples;
      av_frame_unref(ioMedia->audioFrame);
      continue;
    }
    if (got != AVERROR(EAGAIN) || ended) break;
    if (av_read_frame(ioMedia->audio, ioMedia->audioPacket) < 0) {
      avcodec_send_packet(ioMedia->audioDecoder, NULL);
      ended = 1;
      continue;
    }
    if (ioMedia->audioPacket->stream_index == ioMedia->audioStream)
      avcodec_send_packet(ioMedia->audioDecoder, ioMedia->audioPacket);
    av_packet_unref(ioMedia->audioPacket);
  }
  CloseAudio(ioMedia);
  if (answer == kImporterErrorNone) ioMedia->audioSamples = position;
  return answer;
}

/* The first open: which streams, what they hold. A plug-in error or 0. */
static int32_t Learn(Media* ioMedia) {
  AVFormatContext* context = OpenDemuxer(ioMedia);
  if (!context) return kImporterErrorUnsupportedFileType;
  ioMedia->videoStream = -1;
  ioMedia->audioStream = -1;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && ioMedia->videoStream < 0 &&
        !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && HasDecoder(stream) &&
        parameters->width > 0 && parameters->height > 0 && parameters->width <= kMaxDimension &&
        parameters->height <= kMaxDimension && parameters->format >= 0)
      ioMedia->videoStream = (int)i;
    else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && ioMedia->audioStream < 0 &&
             HasDecoder(stream) && parameters->sample_rate > 0 &&
             parameters->sample_rate <= kMaxSampleRate && parameters->ch_layout.nb_channels > 0)
      ioMedia->audioStream = (int)i;
  }
  if (ioMedia->videoStream < 0 && ioMedia->audioStream < 0) {
    avformat_close_input(&context);
    return kImporterErrorUnsupportedFileType;
  }
  if (ioMedia->videoStream >= 0) {
    AVStream* stream = context->streams[ioMedia->videoStream];
    const AVCodecParameters* parameters = stream->codecpar;
    ioMedia->width = parameters->width;
    ioMedia->height = parameters->height;
    ioMedia->pixelFormat = (enum AVPixelFormat)parameters->format;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(ioMedia->pixelFormat);
    ioMedia->hasAlpha = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
    ioMedia->fieldType = FieldTypeOf(parameters->field_order);
    ioMedia->aspect = av_guess_sample_aspect_ratio(context, stream, NULL);
    if (ioMedia->aspect.num <= 0 || ioMedia->aspect.den <= 0) ioMedia->aspect = (AVRational){1, 1};
    av_reduce(&ioMedia->aspect.num, &ioMedia->aspect.den, ioMedia->aspect.num, ioMedia->aspect.den,
              65535);
    ioMedia->rate = stream->avg_frame_rate;
    if (ioMedia->rate.num <= 0 || ioMedia->rate.den <= 0) ioMedia->rate = stream->r_frame_rate;
    if (ioMedia->rate.num <= 0 || ioMedia->rate.den <= 0 || av_q2d(ioMedia->rate) > 1000.0)
      ioMedia->rate = (AVRational){25, 1};
    ioMedia->videoBase = stream->time_base;
    ioMedia->isStill = IsStillDemuxer(context);
    if (ioMedia->isStill) ioMedia->fieldType = kSDKFieldType_Progressive;
  }
  if (ioMedia->audioStream >= 0) {
    const AVStream* stream = context->streams[ioMedia->audioStream];
    const AVCodecParameters* parameters = stream->codecpar;
    ioMedia->sampleRate = parameters->sample_rate;
    ioMedia->audioBase = stream->time_base;
    ioMedia->sampleType = SampleTypeOf(parameters);
    const int channels = parameters->ch_layout.nb_channels;
    /* The host has mono, stereo and 5.1; every other layout is mixed to stereo. */
    if (channels == 1 || channels == 2 || channels == 6)
      av_channel_layout_default(&ioMedia->outLayout, channels);
    else
      av_channel_layout_default(&ioMedia->outLayout, 2);
  }
  int32_t answer = IndexStreams(ioMedia, context);
  avformat_close_input(&context);
  if (answer != kImporterErrorNone) return answer;
  if (ioMedia->audioStream >= 0 && ioMedia->audioBase.num > 0 &&
      ioMedia->audioBase.den / ioMedia->audioBase.num < ioMedia->sampleRate) {
    answer = IndexAudio(ioMedia);
    if (answer != kImporterErrorNone) return answer;
  }
  if (ioMedia->videoStream >= 0 && ioMedia->frameCount == 0) ioMedia->videoStream = -1;
  if (ioMedia->isStill && ioMedia->frameCount > 1) ioMedia->frameCount = 1;
  if (ioMedia->videoStream < 0 && (ioMedia->audioStream < 0 || ioMedia->audioSamples == 0))
    return kImporterErrorUnsupportedFileType; /* nothing to show or to hear */
  return kImporterErrorNone;
}

static void CloseVideo(Media* ioMedia) {
  avcodec_free_context(&ioMedia->videoDecoder);
  avformat_close_input(&ioMedia->video);
  av_packet_free(&ioMedia->videoPacket);
  av_frame_free(&ioMedia->current);
  av_frame_free(&ioMedia->scratch);
  sws_freeContext(ioMedia->scaler);
  ioMedia->scaler = NULL;
  ioMedia->currentAt = -1;
}

static void CloseAudio(Media* ioMedia) {
  avcodec_free_context(&ioMedia->audioDecoder);
  avformat_close_input(&ioMedia->audio);
  av_packet_free(&ioMedia->audioPacket);
  av_frame_free(&ioMedia->audioFrame);
  swr_free(&ioMedia->resampler);
  for (int c = 0; c < 8; ++c) {
    free(ioMedia->pending[c]);
    ioMedia->pending[c] = NULL;
  }
  ioMedia->pendingCapacity = 0;
  ioMedia->pendingCount = 0;
  ioMedia->pendingStart = -1;
}

/* Quiet files keep no descriptor, decoder or buffer: a host may hold many of them. */
static void QuietMedia(Media* ioMedia) {
  CloseVideo(ioMedia);
  CloseAudio(ioMedia);
}

static void FreeMedia(Media* inMedia) {
  if (!inMedia) return;
  QuietMedia(inMedia);
  av_channel_layout_uninit(&inMedia->outLayout);
  free(inMedia->frames);
  free(inMedia->marks);
  free(inMedia->url);
  free(inMedia);
}

/* The demuxer must show the streams it showed at the first open. */
static int SameStream(const AVFormatContext* inContext, int inIndex, enum AVMediaType inType) {
  return inIndex >= 0 && (unsigned)inIndex < inContext->nb_streams &&
         inContext->streams[inIndex]->codecpar->codec_type == inType;
}

/* A demuxer that reads stream inIndex alone; null when the file no longer shows it. */
static AVFormatContext* OpenStreamDemuxer(const Media* inMedia, int inIndex,
                                          enum AVMediaType inType) {
  AVFormatContext* context = OpenDemuxer(inMedia);
  if (!context) return NULL;
  if (!SameStream(context, inIndex, inType)) {
    avformat_close_input(&context);
    return NULL;
  }
  for (unsigned i = 0; i < context->nb_streams; ++i)
    if ((int)i != inIndex) context->streams[i]->discard = AVDISCARD_ALL;
  return context;
}

static int32_t OpenVideo(Media* ioMedia) {
  if (ioMedia->video) return kImporterErrorNone;
  if (ioMedia->videoStream < 0) return kImporterErrorUnsupported;
  ioMedia->video = OpenStreamDemuxer(ioMedia, ioMedia->videoStream, AVMEDIA_TYPE_VIDEO);
  if (!ioMedia->video) {
    CloseVideo(ioMedia);
    return kImporterErrorUnsupportedFileType;
  }
  ioMedia->videoDecoder = OpenDecoder(ioMedia->video->streams[ioMedia->videoStream]);
  ioMedia->videoPacket = av_packet_alloc();
  ioMedia->current = av_frame_alloc();
  ioMedia->scratch = av_frame_alloc();
  if (!ioMedia->videoDecoder || !ioMedia->videoPacket || !ioMedia->current || !ioMedia->scratch) {
    CloseVideo(ioMedia);
    return kImporterErrorUnsupportedFileType;
  }
  ioMedia->currentAt = -1;
  ioMedia->nextAt = 0;
  ioMedia->videoFresh = 1;
  ioMedia->videoNeedsSeek = 0;
  return kImporterErrorNone;
}

static int32_t OpenAudio(Media* ioMedia) {
  if (ioMedia->audio) return kImporterErrorNone;
  if (ioMedia->audioStream < 0) return kImporterErrorUnsupported;
  ioMedia->audio = OpenStreamDemuxer(ioMedia, ioMedia->audioStream, AVMEDIA_TYPE_AUDIO);
  if (!ioMedia->audio) {
    CloseAudio(ioMedia);
    return kImporterErrorUnsupportedFileType;
  }
  ioMedia->audioDecoder = OpenDecoder(ioMedia->audio->streams[ioMedia->audioStream]);
  ioMedia->audioPacket = av_packet_alloc();
  ioMedia->audioFrame = av_frame_alloc();
  if (!ioMedia->audioDecoder || !ioMedia->audioPacket || !ioMedia->audioFrame ||
      ioMedia->audioDecoder->sample_rate != ioMedia->sampleRate) {
    CloseAudio(ioMedia);
    return kImporterErrorUnsupportedFileType;
  }
  ioMedia->pendingStart = -1;
  ioMedia->pendingCount = 0;
  ioMedia->audioEnded = 0;
  return kImporterErrorNone;
}

/* p1: the file reference, p2: the open record. A reopen keeps the instance data. */
static int32_t OpenFile(intptr_t* ioFileRef, ImporterOpenRecord* ioRecord) {
  if (!ioFileRef || !ioRecord) return kImporterErrorUnsupported;
  ImporterOpenRecord open;
  memcpy(&open, ioRecord, sizeof open);
  Media* media = (Media*)open.privateData;
  if (!media) {
    char path[kMaxPathBytes];
    if (!ToUTF8(open.filePath, path, sizeof path)) return kImporterErrorUnsupportedFileType;
    media = (Media*)calloc(1, sizeof *media);
    if (!media) return kImporterErrorOutOfMemory;
    media->currentAt = -1;
    media->pendingStart = -1;
    const size_t length = strlen(path);
    media->url = (char*)malloc(length + 6);
    if (!media->url) {
      FreeMedia(media);
      return kImporterErrorOutOfMemory;
    }
    memcpy(media->url, "file:", 5);
    memcpy(media->url + 5, path, length + 1);
    int32_t answer = Learn(media);
    if (answer != kImporterErrorNone) {
      FreeMedia(media);
      return answer;
    }
    open.privateData = media;
    memcpy(ioRecord, &open, sizeof open);
  } else {
    /* Reopen: the file must still be one the demuxer reads. */
    AVFormatContext* context = OpenDemuxer(media);
    if (!context) return kImporterErrorUnsupportedFileType;
    avformat_close_input(&context);
  }
  if (*ioFileRef == kImporterNoFileRef) *ioFileRef = NewFileRef();
  return kImporterErrorNone;
}

/* Frame rate numerator and denominator that fit the record's 32-bit fields. */
static int32_t GetFileInfo(SDKFileInfoRecord* ioInfo) {
  if (!ioInfo) return kImporterErrorUnsupported;
  SDKFileInfoRecord info;
  memcpy(&info, ioInfo, sizeof info);
  const Media* media = (const Media*)info.privateData;
  if (!media || info.streamGroupIndex != 0) return kImporterErrorUnsupportedFileType;
  info.hasVideo = media->videoStream >= 0;
  info.hasAudio = media->audioStream >= 0;
  if (info.hasVideo) {
    info.imageWidth = media->width;
    info.imageHeight = media->height;
    info.pixelDepth = media->hasAlpha ? 32 : 24;
    info.fieldType = (int8_t)media->fieldType;
    info.alphaType = media->hasAlpha ? kSDKAlphaType_Straight : kSDKAlphaType_None;
    info.isStill = (uint8_t)media->isStill;
    info.pixelAspectNumerator = (uint32_t)media->aspect.num;
    info.pixelAspectDenominator = (uint32_t)media->aspect.den;
    info.syncSourceVideo = 1;
    info.videoTimeScale = media->rate.num;
    info.videoSampleSize = media->rate.den;
    const int64_t duration = media->frameCount * (int64_t)media->rate.den;
    info.videoDuration = duration > INT32_MAX ? INT32_MAX : (int32_t)duration;
  }
  if (info.hasAudio) {
    info.audioChannelCount = media->outLayout.nb_channels;
    info.audioSampleRate = (float)media->sampleRate;
    info.audioSampleType = media->sampleType;
    info.audioDuration = media->audioSamples;
    info.audioValue = 0x4; /* sequential reads (selectors 29 and 30) */
  }
  info.canBeQuieted = 1;
  memcpy(ioInfo, &info, sizeof info);
  return kImporterErrorNone;
}

/* --- video --- */

/* The last frame whose presentation time is at or before inPts (the first when none is). */
static int64_t FrameAtPts(const Media* inMedia, int64_t inPts) {
  int64_t low = 0, high = inMedia->frameCount - 1;
  if (high < 0 || inPts <= inMedia->frames[0].pts) return 0;
  while (low < high) {
    const int64_t middle = low + (high - low + 1) / 2;
    if (inMedia->frames[middle].pts <= inPts)
      low = middle;
    else
      high = middle - 1;
  }
  return low;
}

/* The frame that covers inNumerator / inDenominator seconds from the first frame on. */
static int64_t FrameAtTime(const Media* inMedia, int64_t inNumerator, int64_t inDenominator) {
  if (inMedia->frameCount <= 1 || inNumerator <= 0 || inDenominator <= 0) return 0;
  const AVRational base = inMedia->videoBase;
  if (base.num <= 0 || base.den <= 0 || inDenominator > INT64_MAX / base.num) return 0;
  const int64_t offset =
      av_rescale_rnd(inNumerator, base.den, inDenominator * base.num, AV_ROUND_NEAR_INF);
  if (offset < 0) return inMedia->frameCount - 1;
  return FrameAtPts(inMedia, SaturatedAdd(inMedia->frames[0].pts, offset));
}

static int64_t KeyFrameBefore(const Media* inMedia, int64_t inIndex) {
  while (inIndex > 0 && !inMedia->frames[inIndex].key) --inIndex;
  return inIndex;
}

static int SeekVideo(Media* ioMedia, int64_t inKeyFrame) {
  const FrameEntry* entry = &ioMedia->frames[inKeyFrame];
  const int64_t target = inKeyFrame == 0           ? ioMedia->firstDts
                         : entry->dts < entry->pts ? entry->dts
                                                   : entry->pts;
  int answer =
      avformat_seek_file(ioMedia->video, ioMedia->videoStream, INT64_MIN, target, target, 0);
  if (answer < 0)
    answer = av_seek_frame(ioMedia->video, ioMedia->videoStream, target, AVSEEK_FLAG_BACKWARD);
  if (answer < 0 && inKeyFrame == 0)
    answer = av_seek_frame(ioMedia->video, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
  avcodec_flush_buffers(ioMedia->videoDecoder);
  av_frame_unref(ioMedia->current);
  ioMedia->currentAt = -1;
  ioMedia->nextAt = inKeyFrame;
  ioMedia->videoNeedsSeek = 0;
  ioMedia->videoFresh = inKeyFrame == 0;
  return answer >= 0;
}

/*
 * Decodes forward until frame inIndex is current. Answers 1 when it is (or, in a file with
 * frames missing, the last decodable frame before it), 0 when the decode went past it
 * without a frame at or before it, -1 when nothing more can be decoded.
 */
static int DecodeForward(Media* ioMedia, int64_t inIndex) {
  int flushed = 0;
  for (;;) {
    int answer = avcodec_receive_frame(ioMedia->videoDecoder, ioMedia->scratch);
    if (answer == 0) {
      const int64_t pts = ioMedia->scratch->best_effort_timestamp;
      const int64_t at = ioMedia->countFrames || pts == AV_NOPTS_VALUE ? ioMedia->nextAt
                                                                       : FrameAtPts(ioMedia, pts);
      ioMedia->nextAt = at + 1;
      if (at > inIndex) {
        av_frame_unref(ioMedia->scratch);
        /* The decoder is past the frame now; the next request starts anew. */
        ioMedia->videoNeedsSeek = 1;
        return ioMedia->currentAt >= 0 ? 1 : 0;
      }
      av_frame_unref(ioMedia->current);
      av_frame_move_ref(ioMedia->current, ioMedia->scratch);
      ioMedia->currentAt = at;
      if (at == inIndex) return 1;
      continue;
    }
    if (answer == AVERROR_EOF) {
      ioMedia->videoNeedsSeek = 1;
      return ioMedia->currentAt >= 0 ? 1 : -1;
    }
    if (answer != AVERROR(EAGAIN)) {
      ioMedia->videoNeedsSeek = 1;
      return ioMedia->currentAt >= 0 ? 1 : -1;
    }
    if (flushed) {
      ioMedia->videoNeedsSeek = 1;
      return ioMedia->currentAt >= 0 ? 1 : -1;
    }
    AVPacket* packet = ioMedia->videoPacket;
    answer = av_read_frame(ioMedia->video, packet);
    if (answer < 0) {
      avcodec_send_packet(ioMedia->videoDecoder, NULL);
      flushed = 1;
      continue;
    }
    if (packet->stream_index == ioMedia->videoStream) {
      ioMedia->videoFresh = 0;
      /* A damaged packet is skipped: the decoder goes on with the next. */
      avcodec_send_packet(ioMedia->videoDecoder, packet);
    }
    av_packet_unref(packet);
  }
}

/* Makes frame inIndex current; a plug-in error or 0. */
static int32_t DecodeFrame(Media* ioMedia, int64_t inIndex) {
  int32_t answer = OpenVideo(ioMedia);
  if (answer != kImporterErrorNone) return answer;
  if (inIndex < 0) inIndex = 0;
  if (inIndex >= ioMedia->frameCount) inIndex = ioMedia->frameCount - 1;
  if (ioMedia->currentAt == inIndex && !ioMedia->videoNeedsSeek) return kImporterErrorNone;
  const int64_t key = KeyFrameBefore(ioMedia, inIndex);
  /* The next frames of the same run are decoded on, also across a key frame: the frame
   * after the current one is no further from the target than the key frame is, and a seek
   * would drain the decoder's threads. Anything else seeks. */
  const int onward =
      !ioMedia->videoNeedsSeek &&
      ((ioMedia->currentAt >= key - 1 && ioMedia->currentAt >= 0 && ioMedia->currentAt < inIndex) ||
       (ioMedia->videoFresh && key == 0));
  if (!onward && !SeekVideo(ioMedia, key) && key != 0) SeekVideo(ioMedia, 0);
  int found = DecodeForward(ioMedia, inIndex);
  if (found <= 0 && key != 0) {
    /* The seek landed past the frame, or the frame did not decode: from the start. */
    SeekVideo(ioMedia, 0);
    found = DecodeForward(ioMedia, inIndex);
  }
  if (found <= 0 || ioMedia->currentAt < 0) {
    ioMedia->videoNeedsSeek = 1;
    return kImporterErrorUnsupportedFileType;
  }
  if (ioMedia->currentAt != inIndex) ioMedia->videoNeedsSeek = 1;
  return kImporterErrorNone;
}

/* The library's pixel format of an SDK pixel format this plug-in delivers. */
static enum AVPixelFormat OutputFormatOf(const Media* inMedia, int32_t inFormat) {
  if (inFormat == FFI_CODE('b', 'g', 'r', 'a')) return AV_PIX_FMT_BGRA;
  if (inFormat == FFI_CODE('y', 'u', 'y', '2') &&
      (inMedia->pixelFormat == AV_PIX_FMT_YUV422P || inMedia->pixelFormat == AV_PIX_FMT_YUYV422))
    return AV_PIX_FMT_YUYV422;
  return AV_PIX_FMT_NONE;
}

static int32_t PixelFormatAt(const Media* inMedia, intptr_t inIndex) {
  if (inIndex == 0) return FFI_CODE('b', 'g', 'r', 'a');
  if (inIndex == 1 && OutputFormatOf(inMedia, FFI_CODE('y', 'u', 'y', '2')) != AV_PIX_FMT_NONE)
    return FFI_CODE('y', 'u', 'y', '2');
  return (int32_t)kImporterBadPixelFormat;
}

/* The converter for the current frame's size and format into inFormat at inWidth x
 * inHeight: the one kept from the last frame while they stay the same. It works in slices
 * on as many threads as the machine has, as the command line's does. */
static struct SwsContext* ScalerFor(Media* ioMedia, const AVFrame* inFrame,
                                    enum AVPixelFormat inFormat, int inWidth, int inHeight) {
  ScalerKey key;
  memset(&key, 0, sizeof key);
  key.sourceWidth = inFrame->width;
  key.sourceHeight = inFrame->height;
  key.sourceFormat = inFrame->format;
  key.width = inWidth;
  key.height = inHeight;
  key.format = inFormat;
  if (ioMedia->scaler && memcmp(&key, &ioMedia->scalerKey, sizeof key) == 0) return ioMedia->scaler;
  sws_freeContext(ioMedia->scaler);
  struct SwsContext* scaler = sws_alloc_context();
  if (scaler &&
      (av_opt_set_int(scaler, "srcw", key.sourceWidth, 0) < 0 ||
       av_opt_set_int(scaler, "srch", key.sourceHeight, 0) < 0 ||
       av_opt_set_int(scaler, "src_format", key.sourceFormat, 0) < 0 ||
       av_opt_set_int(scaler, "dstw", inWidth, 0) < 0 ||
       av_opt_set_int(scaler, "dsth", inHeight, 0) < 0 ||
       av_opt_set_int(scaler, "dst_format", inFormat, 0) < 0 ||
       av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC, 0) < 0 ||
       av_opt_set_int(scaler, "threads", 0, 0) < 0 || sws_init_context(scaler, NULL, NULL) < 0)) {
    sws_freeContext(scaler);
    scaler = NULL;
  }
  ioMedia->scaler = scaler;
  ioMedia->scalerKey = key;
  return scaler;
}

static void KeepPixels(void* inOpaque, uint8_t* inData) {
  (void)inOpaque;
  (void)inData; /* the pixels are the caller's */
}

/* Converts the current frame into outPixels, inWidth x inHeight, rows inRowBytes apart. */
static int32_t ConvertCurrent(Media* ioMedia, enum AVPixelFormat inFormat, int inWidth,
                              int inHeight, uint8_t* outPixels, int inRowBytes) {
  const AVFrame* frame = ioMedia->current;
  if (frame->width <= 0 || frame->height <= 0 || frame->format < 0)
    return kImporterErrorUnsupportedFileType;
  struct SwsContext* scaler = ScalerFor(ioMedia, frame, inFormat, inWidth, inHeight);
  if (!scaler) return kImporterErrorUnsupportedFileType;
  /* The target frame lends the caller's pixels: the converter writes them in place. */
  AVFrame* target = av_frame_alloc();
  if (!target) return kImporterErrorOutOfMemory;
  target->width = inWidth;
  target->height = inHeight;
  target->format = inFormat;
  target->data[0] = outPixels;
  target->linesize[0] = inRowBytes;
  target->buf[0] =
      av_buffer_create(outPixels, (size_t)inRowBytes * (size_t)inHeight, KeepPixels, NULL, 0);
  int32_t answer = kImporterErrorNone;
  if (!target->buf[0])
    answer = kImporterErrorOutOfMemory;
  else if (sws_scale_frame(scaler, target, frame) < 0)
    answer = kImporterErrorUnsupportedFileType;
  av_frame_free(&target);
  return answer;
}

static int BytesPerPixel(enum AVPixelFormat inFormat) {
  return inFormat == AV_PIX_FMT_BGRA ? 4 : 2;
}

/* Selector 47: the frame at the request's time in the first requested format it offers. */
static int32_t SourceVideo(ImporterSourceVideoRequest* ioRequest) {
  if (!ioRequest) return kImporterErrorUnsupported;
  ImporterSourceVideoRequest request;
  memcpy(&request, ioRequest, sizeof request);
  Media* media = (Media*)request.privateData;
  if (!media || !request.rpixSlot || media->videoStream < 0) return kImporterErrorUnsupported;
  int32_t pixelFormat = FFI_CODE('b', 'g', 'r', 'a');
  int width = media->width, height = media->height;
  for (int32_t i = 0; request.formats && i < request.formatCount && i < 64; ++i) {
    ImporterFrameFormatEntry entry;
    memcpy(&entry, &request.formats[i], sizeof entry);
    const int32_t wanted = entry.pixelFormat ? entry.pixelFormat : FFI_CODE('b', 'g', 'r', 'a');
    if (OutputFormatOf(media, wanted) == AV_PIX_FMT_NONE) continue;
    if (entry.width < 0 || entry.height < 0 || entry.width > kMaxDimension ||
        entry.height > kMaxDimension)
      continue;
    pixelFormat = wanted;
    if (entry.width > 0 && entry.height > 0) {
      width = entry.width;
      height = entry.height;
    }
    break;
  }
  const enum AVPixelFormat format = OutputFormatOf(media, pixelFormat);
  if (format == AV_PIX_FMT_YUYV422) width &= ~1;
  if (width <= 0 || height <= 0) return kImporterErrorBadImageSize;
  const int64_t frame = FrameAtTime(media, request.time, 254016000000LL);
  int32_t answer = DecodeFrame(media, media->isStill ? 0 : frame);
  if (answer != kImporterErrorNone) return answer;

  const int64_t rowBytes = ((int64_t)width * BytesPerPixel(format) + 31) & ~(int64_t)31;
  if (rowBytes * height > kMaxFrameBytes) return kImporterErrorFrameTooLarge;
  const size_t headerBytes = sizeof(ImporterFrameBuffer);
  uint8_t* block = (uint8_t*)DyNewPtr(headerBytes + (size_t)(rowBytes * height));
  if (!block) return kImporterErrorOutOfMemory;
  answer = ConvertCurrent(media, format, width, height, block + headerBytes, (int)rowBytes);
  if (answer != kImporterErrorNone) {
    DyDisposePtr(block);
    return answer;
  }
  ImporterFrameBuffer header;
  memset(&header, 0, sizeof header);
  header.width = width;
  header.height = height;
  header.rowBytes = (int32_t)rowBytes;
  header.pixelFormat = pixelFormat;
  header.fieldType = media->fieldType == kSDKFieldType_Unknown ? 3 : media->fieldType;
  header.alphaType = media->hasAlpha && format == AV_PIX_FMT_BGRA ? kSDKAlphaType_Straight : 0;
  header.pixelOffset = (int32_t)headerBytes;
  memcpy(block, &header, sizeof header);
  *request.rpixSlot = block;
  return kImporterErrorNone;
}

/* Selector 5: the frame at the request's position drawn into the host's buffer. */
static int32_t Render(ImporterRenderRequest* ioRequest) {
  if (!ioRequest) return kImporterErrorUnsupported;
  ImporterRenderRequest request;
  memcpy(&request, ioRequest, sizeof request);
  Media* media = (Media*)request.privateData;
  if (!media || media->videoStream < 0 || !request.pixels) return kImporterErrorUnsupported;
  const enum AVPixelFormat format = OutputFormatOf(media, request.pixelFormat);
  if (format == AV_PIX_FMT_NONE) return kImporterErrorUnsupported;
  const int width = request.destWidth, height = request.destHeight;
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension ||
      (format == AV_PIX_FMT_YUYV422 && (width & 1)))
    return kImporterErrorBadImageSize;
  const int64_t rowLength = (int64_t)width * BytesPerPixel(format);
  const int64_t rowBytes = request.rowBytes < 0 ? -(int64_t)request.rowBytes : request.rowBytes;
  if (rowBytes < rowLength || (request.bufferSize > 0 && rowBytes * height > request.bufferSize))
    return kImporterErrorUnsupported;
  int64_t frame = 0;
  if (!media->isStill && request.timeScale > 0)
    frame = FrameAtTime(media, request.position, request.timeScale);
  int32_t answer = DecodeFrame(media, frame);
  if (answer != kImporterErrorNone) return answer;
  return ConvertCurrent(media, format, width, height, (uint8_t*)request.pixels, request.rowBytes);
}

/* --- audio --- */

static int GrowPending(Media* ioMedia, int inSamples) {
  const int channels = ioMedia->outLayout.nb_channels;
  if (ioMedia->pendingCount + inSamples <= ioMedia->pendingCapacity) return 1;
  int capacity = ioMedia->pendingCapacity ? ioMedia->pendingCapacity : 4096;
  while (capacity < ioMedia->pendingCount + inSamples) {
    if (capacity > (1 << 26)) return 0;
    capacity *= 2;
  }
  for (int c = 0; c < channels; ++c) {
    float* grown = (float*)realloc(ioMedia->pending[c], (size_t)capacity * sizeof(float));
    if (!grown) return 0;
    ioMedia->pending[c] = grown;
  }
  ioMedia->pendingCapacity = capacity;
  return 1;
}

static void DropPending(Media* ioMedia, int inSamples) {
  if (inSamples <= 0) return;
  if (inSamples > ioMedia->pendingCount) inSamples = ioMedia->pendingCount;
  for (int c = 0; c < ioMedia->outLayout.nb_channels; ++c)
    memmove(ioMedia->pending[c], ioMedia->pending[c] + inSamples,
            (size_t)(ioMedia->pendingCount - inSamples) * sizeof(float));
  ioMedia->pendingCount -= inSamples;
  ioMedia->pendingStart += inSamples;
}

/* Converts one decoded frame and appends it; 0 when it cannot. */
static int AppendAudioFrame(Media* ioMedia, const AVFrame* inFrame) {
  if (inFrame->nb_samples <= 0) return 1;
  if (!ioMedia->resampler) {
    AVChannelLayout input;
    memset(&input, 0, sizeof input);
    if (inFrame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || inFrame->ch_layout.nb_channels <= 0)
      av_channel_layout_default(&input, inFrame->ch_layout.nb_channels > 0
                                            ? inFrame->ch_layout.nb_channels
                                            : ioMedia->outLayout.nb_channels);
    else if (av_channel_layout_copy(&input, &inFrame->ch_layout) < 0)
      return 0;
    int answer = swr_alloc_set_opts2(
        &ioMedia->resampler, &ioMedia->outLayout, AV_SAMPLE_FMT_FLTP, ioMedia->sampleRate, &input,
        (enum AVSampleFormat)inFrame->format, ioMedia->sampleRate, 0, NULL);
    av_channel_layout_uninit(&input);
    if (answer < 0 || swr_init(ioMedia->resampler) < 0) {
      swr_free(&ioMedia->resampler);
      return 0;
    }
  }
  if (inFrame->sample_rate != ioMedia->sampleRate) return 0;
  const int room = inFrame->nb_samples + 256;
  if (!GrowPending(ioMedia, room)) return 0;
  uint8_t* out[8];
  for (int c = 0; c < ioMedia->outLayout.nb_channels; ++c)
    out[c] = (uint8_t*)(ioMedia->pending[c] + ioMedia->pendingCount);
  const int got = swr_convert(ioMedia->resampler, out, room,
                              (const uint8_t**)inFrame->extended_data, inFrame->nb_samples);
  if (got < 0) return 0;
  ioMedia->pendingCount += got;
  return 1;
}

/* The sample position of a decoded frame's time stamp. */
static int64_t AudioPositionOf(const Media* inMedia, int64_t inPts) {
  if (inPts == AV_NOPTS_VALUE) return 0;
  int64_t low = 0, high = inMedia->markCount - 1;
  while (low <= high) {
    const int64_t middle = low + (high - low) / 2;
    if (inMedia->marks[middle].pts == inPts) return inMedia->marks[middle].position;
    if (inMedia->marks[middle].pts < inPts)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return av_rescale_q(SaturatedSubtract(inPts, inMedia->audioStart), inMedia->audioBase,
                      (AVRational){1, inMedia->sampleRate});
}

/* Decodes the next frame into the pending samples; 0 at the end or on a fault. */
static int DecodeAudio(Media* ioMedia) {
  for (;;) {
    int answer = avcodec_receive_frame(ioMedia->audioDecoder, ioMedia->audioFrame);
    if (answer == 0) {
      const AVFrame* frame = ioMedia->audioFrame;
      if (ioMedia->pendingStart < 0) {
        ioMedia->pendingStart = AudioPositionOf(ioMedia, frame->pts);
        ioMedia->pendingCount = 0;
      }
      const int appended = AppendAudioFrame(ioMedia, frame);
      av_frame_unref(ioMedia->audioFrame);
      if (!appended) {
        ioMedia->audioEnded = 1;
        return 0;
      }
      return 1;
    }
    if (answer != AVERROR(EAGAIN) || ioMedia->audioEnded) {
      ioMedia->audioEnded = 1;
      return 0;
    }
    AVPacket* packet = ioMedia->audioPacket;
    if (av_read_frame(ioMedia->audio, packet) < 0) {
      avcodec_send_packet(ioMedia->audioDecoder, NULL);
      ioMedia->audioEnded = 1; /* drain what the decoder holds, then stop */
      const int before = ioMedia->pendingCount;
      for (;;) {
        answer = avcodec_receive_frame(ioMedia->audioDecoder, ioMedia->audioFrame);
        if (answer != 0) return ioMedia->pendingCount > before;
        if (ioMedia->pendingStart < 0)
          ioMedia->pendingStart = AudioPositionOf(ioMedia, ioMedia->audioFrame->pts);
        AppendAudioFrame(ioMedia, ioMedia->audioFrame);
        av_frame_unref(ioMedia->audioFrame);
      }
    }
    if (packet->stream_index == ioMedia->audioStream)
      avcodec_send_packet(ioMedia->audioDecoder, packet);
    av_packet_unref(packet);
  }
}

static void SeekAudio(Media* ioMedia, int64_t inPosition) {
  const int64_t target = SaturatedAdd(
      ioMedia->audioStart,
      av_rescale_q(inPosition, (AVRational){1, ioMedia->sampleRate}, ioMedia->audioBase));
  if (inPosition <= 0 ||
      av_seek_frame(ioMedia->audio, ioMedia->audioStream, target, AVSEEK_FLAG_BACKWARD) < 0)
    avformat_seek_file(ioMedia->audio, ioMedia->audioStream, INT64_MIN, INT64_MIN, INT64_MIN, 0);
  avcodec_flush_buffers(ioMedia->audioDecoder);
  swr_free(&ioMedia->resampler);
  ioMedia->pendingCount = 0;
  ioMedia->pendingStart = -1;
  ioMedia->audioEnded = 0;
}

/* Frames from inFrom on into the arrays; frames outside the stream are zeros. */
static int32_t ReadAudio(Media* ioMedia, int64_t inFrom, int32_t inFrames,
                         float* const* inChannels) {
  const int channels = ioMedia->outLayout.nb_channels;
  int32_t answer = OpenAudio(ioMedia);
  if (answer != kImporterErrorNone) return answer;
  int32_t done = 0;
  int fromStart = 0; /* decoding on from the stream's start: the seek landed past the read */
  int seeks = 0;     /* seeks since the read last moved on */
  while (done < inFrames) {
    const int64_t at = inFrom + done;
    if (at < 0 || at >= ioMedia->audioSamples) {
      int64_t gap = at < 0 ? -at : inFrames - done;
      if (gap > inFrames - done) gap = inFrames - done;
      for (int c = 0; c < channels; ++c)
        memset(inChannels[c] + done, 0, (size_t)gap * sizeof(float));
      done += (int32_t)gap;
      continue;
    }
    const int64_t end = ioMedia->pendingStart + ioMedia->pendingCount;
    if (ioMedia->pendingStart >= 0 && at >= ioMedia->pendingStart && at < end) {
      const int offset = (int)(at - ioMedia->pendingStart);
      int64_t count = end - at;
      if (count > inFrames - done) count = inFrames - done;
      if (count > ioMedia->audioSamples - at) count = ioMedia->audioSamples - at;
      for (int c = 0; c < channels; ++c)
        memcpy(inChannels[c] + done, ioMedia->pending[c] + offset, (size_t)count * sizeof(float));
      done += (int32_t)count;
      seeks = 0;
      continue;
    }
    if (ioMedia->pendingStart >= 0 && at >= ioMedia->pendingStart &&
        (at <= end + 65536 || fromStart)) {
      if (ioMedia->audioEnded) break; /* the stream holds less than it said: silence */
      /* Onward: keep only what is still ahead of the read. */
      DropPending(ioMedia, (int)(at - ioMedia->pendingStart < ioMedia->pendingCount
                                     ? at - ioMedia->pendingStart
                                     : ioMedia->pendingCount));
      if (!DecodeAudio(ioMedia) && ioMedia->pendingStart + ioMedia->pendingCount <= at) break;
      continue;
    }
    if (fromStart || ++seeks > 2) break;
    SeekAudio(ioMedia, at);
    if (!DecodeAudio(ioMedia)) break;
    if (ioMedia->pendingStart > at) {
      SeekAudio(ioMedia, 0);
      fromStart = 1;
      if (!DecodeAudio(ioMedia)) break;
    }
  }
  for (int c = 0; c < channels; ++c)
    memset(inChannels[c] + done, 0, (size_t)(inFrames - done) * sizeof(float));
  return kImporterErrorNone;
}

/* Selectors 25, 29 and 30; p2: the audio request. */
static int32_t ImportAudio(int32_t inSelector, void* inRequest) {
  if (!inRequest) return kImporterErrorUnsupported;
  ImporterAudioRequest request;
  memcpy(&request, inRequest, sizeof request);
  Media* media = (Media*)request.privateData;
  if (!media || media->audioStream < 0 || request.frameCount < 0) return kImporterErrorUnsupported;
  if (inSelector == kImporterSelectorImportAudioSequential) {
    media->continueAt = request.position < 0 ? 0 : request.position;
    return kImporterErrorNone;
  }
  if (!request.channels) return kImporterErrorUnsupported;
  for (int c = 0; c < media->outLayout.nb_channels; ++c)
    if (!request.channels[c]) return kImporterErrorUnsupported;
  int64_t from = request.position;
  if (inSelector == kImporterSelectorImportAudioNext ||
      request.position == kImporterAudioPositionContinue)
    from = media->continueAt;
  int32_t answer = ReadAudio(media, from, request.frameCount, request.channels);
  if (answer == kImporterErrorNone) media->continueAt = from + request.frameCount;
  return answer;
}

/* --- the entry --- */

static int32_t PixelFormatRequest(intptr_t inIndex, ImporterPixelFormatRequest* ioRequest) {
  if (!ioRequest) return kImporterErrorUnsupported;
  const Media* media = (const Media*)ioRequest->privateData;
  if (!media || media->videoStream < 0) return kImporterErrorUnsupported;
  ioRequest->pixelFormat = PixelFormatAt(media, inIndex);
  return kImporterErrorNone;
}

static int32_t PreferredSize(ImporterPreferredFrameSizeRequest* ioRequest) {
  if (!ioRequest) return kImporterErrorUnsupported;
  const Media* media = (const Media*)ioRequest->privateData;
  if (!media || media->videoStream < 0 || ioRequest->index != 0 ||
      OutputFormatOf(media, ioRequest->pixelFormat) == AV_PIX_FMT_NONE)
    return kImporterErrorUnsupported;
  ioRequest->width = media->width;
  ioRequest->height = media->height;
  return kImporterErrorNone;
}

IMP_EXPORT int32_t xImportEntry(int32_t inSelector, ImporterStandardParms* inStdParms,
                                void* inParam1, void* inParam2) {
  (void)inStdParms;
  switch (inSelector) {
    case kImporterSelectorInit: {
      ImporterInfoRecord* info = (ImporterInfoRecord*)inParam1;
      if (!info) return kImporterErrorUnsupported;
      av_log_set_level(AV_LOG_QUIET);
      info->canOpen = 1;
      info->priority = kPriority;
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
    case kImporterSelectorGetIndexedPixelFormat:
      return PixelFormatRequest((intptr_t)inParam1, (ImporterPixelFormatRequest*)inParam2);
    case kImporterSelectorGetIndexedPreferredFrameSize:
      return PreferredSize((ImporterPreferredFrameSizeRequest*)inParam1);
    case kImporterSelectorGetSourceVideo:
      return SourceVideo((ImporterSourceVideoRequest*)inParam2);
    case kImporterSelectorGetFrame:
      return Render((ImporterRenderRequest*)inParam2);
    case kImporterSelectorImportAudio:
    case kImporterSelectorImportAudioSequential:
    case kImporterSelectorImportAudioNext:
      return ImportAudio(inSelector, inParam2);
    case kImporterSelectorQuietFile:
      if (inParam2) QuietMedia((Media*)inParam2);
      return kImporterErrorNone;
    case kImporterSelectorCloseFile:
      FreeMedia((Media*)inParam2);
      return kImporterErrorNone;
    default:
      return kImporterErrorUnsupported;
  }
}
