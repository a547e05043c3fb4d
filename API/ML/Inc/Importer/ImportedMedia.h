#pragma once
// What a host application can read back about a media file that an import opened: the
// importer that opened it, the file's identities and the format of every stream group.

#include <cstdint>
#include <optional>
#include <vector>

#include "BE/IMediaInfo.h"
#include "MF/PixelAspectRatio.h"
#include "Pilvart/Strings.h"
#include "ZNK/Guid.h"

namespace ML {

// The implementation ID of the host's importers of files on disk.
ZNK::Guid GetFileImporterImplementationID();

struct ImportedAudioFormat {
  int32_t mChannelCount = 0;
  int32_t mChannelType = 0;  // 0 mono, 1 stereo, 2 5.1
  double mSampleRate = 0;
  int32_t mSampleType = 0;  // an MF::AudioSampleType
  int64_t mDurationFrames = 0;
  double mDurationSeconds = 0;
};

struct ImportedVideoFormat {
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  double mFrameRate = 0;
  MF::PixelAspectRatio mPixelAspectRatio;
  int32_t mFieldType = 0;
  int32_t mAlphaType = 0;
  int64_t mDurationFrames = 0;
  double mDurationSeconds = 0;
  int32_t mStillCount = 0;
};

struct ImportedStreamGroup {
  Pilvart::UTF16String mInstanceString;
  std::optional<ImportedAudioFormat> mAudio;
  std::optional<ImportedVideoFormat> mVideo;
};

struct ImportedMediaDescription {
  Pilvart::UTF16String mPath;
  Pilvart::UTF16String mImporterTitle;
  Pilvart::UTF16String mImporterMatchName;
  int32_t mFileType = 0;
  int32_t mUniqueID = -1;
  ZNK::Guid mDocumentID;
  ZNK::Guid mContentStateID;
  std::vector<ImportedStreamGroup> mGroups;
};

// False, with the description untouched, when the media info is not one of the host's
// file importers.
bool DescribeImportedMedia(const BE::MediaInfoRef& inMediaInfo,
                           ImportedMediaDescription& outDescription);

// One frame of a file's first video stream, as the host's frame delivery gives it (frame
// cache, plug-in, corrections), in the asked pixel format: top row first, rows packed.
struct ImportedFrame {
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  uint32_t mPixelFormat = 0;  // an MF::PixelFormat
  int32_t mBytesPerPixel = 0;
  int64_t mFrameNumber = 0;  // at the stream's frame rate
  std::vector<uint8_t> mPixels;
};

// The frame inFrame (when not negative) or the frame at inSeconds, clamped to the stream.
// kMLResult_Success; kMLResult_ImporterUnsupported when the media has no video or is not
// one of the host's file importers; kMLResult_Failed for a pixel format the host has no
// conversion to; a failure of the frame delivery as it comes.
int32_t GetImportedVideoFrame(const BE::MediaInfoRef& inMediaInfo, int64_t inFrame,
                              double inSeconds, uint32_t inPixelFormat, ImportedFrame& outFrame);

}  // namespace ML
