/*
 * Gives callers plain data about an imported file: a description of its stream groups, or the
 * pixels of one video frame. Both entry points first ask the media info for its concrete
 * FileImporter and give up if it has none, then walk the importer's stream groups to reach the
 * audio and video streams. Results are copied into the caller's structures, and frame pixels are
 * converted to the requested format when the stream delivers another.
 */
#include "Importer/ImportedMedia.h"

#include <algorithm>
#include <cstring>

#include "Importer/FileImporter.h"
#include "Importer/ResultCodes.h"
#include "VF/VideoFrame.h"
#include "VF/VideoFrameManipulators.h"

namespace ML {
namespace {

ImportedAudioFormat DescribeAudio(AudioImporterStream& inStream) {
  ImportedAudioFormat format;
  format.mChannelCount = inStream.GetChannelCount();
  format.mChannelType = inStream.GetChannelType();
  // A zero rate is reported as 0 and also gives 0 duration frames, because frames cannot be
  // counted without a rate. The duration in seconds is filled in either way.
  format.mSampleRate = inStream.GetFrameRate().IsZero() ? 0 : inStream.GetFrameRate().GetValue();
  format.mSampleType = inStream.GetSampleType();
  const ZNK::Time duration = inStream.GetDuration();
  format.mDurationFrames =
      inStream.GetFrameRate().IsZero() ? 0 : duration.ToFrame64(inStream.GetFrameRate());
  format.mDurationSeconds = duration.GetSeconds();
  return format;
}

ImportedVideoFormat DescribeVideo(VideoImporterStream& inStream) {
  ImportedVideoFormat format;
  const auto frame = inStream.GetFrameRect();
  format.mWidth = frame.Width();
  format.mHeight = frame.Height();
  const ZNK::FrameRate rate = inStream.GetFrameRate();
  format.mFrameRate = rate.IsZero() ? 0 : rate.GetValue();
  format.mPixelAspectRatio = inStream.GetPixelAspectRatio();
  format.mFieldType = inStream.GetFieldType();
  format.mAlphaType = inStream.GetAlphaType();
  const ZNK::Time duration = inStream.GetDuration();
  // As with audio, frames are counted only for a nonzero rate. At 25 frames per second a duration
  // of 4 seconds gives 100 frames here and 4 in mDurationSeconds.
  format.mDurationFrames = rate.IsZero() ? 0 : duration.ToFrame64(rate);
  format.mDurationSeconds = duration.GetSeconds();
  format.mStillCount = inStream.GetStillCount();
  return format;
}

}  // namespace

bool DescribeImportedMedia(const BE::MediaInfoRef& inMediaInfo,
                           ImportedMediaDescription& outDescription) {
  void* found = nullptr;
  if (!inMediaInfo || inMediaInfo->QueryInterface(FileImporter::kImplementationID, &found) < 0 ||
      !found)
    return false;
  // The cast depends on the id used in the query: kImplementationID asks for the concrete class,
  // not for an interface. From here the smart pointer holds the reference that the query returned.
  const FileImporterRef importer = FileImporterRef::Adopt(static_cast<FileImporter*>(found));

  // Built in a local and moved out at the end, so a false return leaves the caller's description
  // as it was.
  ImportedMediaDescription description;
  description.mPath = importer->GetFilePath();
  description.mFileType = importer->GetFileType();
  description.mUniqueID = importer->GetUniqueID();
  description.mDocumentID = importer->GetDocumentID();
  description.mContentStateID = importer->GetContentStateID();
  // The importer's title and match name come from the module of instance 0 alone; without that
  // instance they stay at their defaults.
  if (ImporterInstanceRef first = importer->GetInstance(0)) {
    ZNK::InterfaceRef<IImporterModulePrivate> privateModule;
    first->GetModule(privateModule);
    if (ZNK::InterfaceRef<IMediaModule> module{privateModule}) {
      module->GetTitle(description.mImporterTitle);
      module->GetMatchName(description.mImporterMatchName);
    }
  }
  for (int32_t group = 0, count = importer->GetInstanceStreamCount(); group < count; ++group) {
    ImportedStreamGroup entry;
    entry.mInstanceString = importer->GetInstanceStringOf(group);
    // A negative index means that the group has no stream of that kind. A group with neither is
    // still added, so positions in mGroups match the importer's group numbers.
    int32_t audio = -1, video = -1;
    importer->GetInstanceStreams(group, audio, video);
    if (audio >= 0)
      if (auto stream = StreamOfSource<AudioImporterStream>(
              importer->GetStream(BE::kMediaType_Audio, static_cast<uint32_t>(audio))))
        entry.mAudio = DescribeAudio(*stream);
    if (video >= 0)
      if (auto stream = StreamOfSource<VideoImporterStream>(
              importer->GetStream(BE::kMediaType_Video, static_cast<uint32_t>(video))))
        entry.mVideo = DescribeVideo(*stream);
    description.mGroups.push_back(std::move(entry));
  }
  outDescription = std::move(description);
  return true;
}

// Delivers a frame of the first group that yields a video stream. A nonnegative inFrame chooses
// the frame and inSeconds is then ignored; a negative one selects by time. outFrame is complete
// only when kMLResult_Success is returned, since some of it can be written before a later step
// fails.
int32_t GetImportedVideoFrame(const BE::MediaInfoRef& inMediaInfo, int64_t inFrame,
                              double inSeconds, uint32_t inPixelFormat, ImportedFrame& outFrame) {
  void* found = nullptr;
  if (!inMediaInfo || inMediaInfo->QueryInterface(FileImporter::kImplementationID, &found) < 0 ||
      !found)
    return kMLResult_ImporterUnsupported;
  const FileImporterRef importer = FileImporterRef::Adopt(static_cast<FileImporter*>(found));
  VideoImporterStreamRef stream;
  for (int32_t group = 0, count = importer->GetInstanceStreamCount(); group < count && !stream;
       ++group) {
    int32_t audio = -1, video = -1;
    importer->GetInstanceStreams(group, audio, video);
    if (video >= 0)
      stream = StreamOfSource<VideoImporterStream>(
          importer->GetStream(BE::kMediaType_Video, static_cast<uint32_t>(video)));
  }
  if (!stream) return kMLResult_ImporterUnsupported;

  const ZNK::FrameRate rate = stream->GetFrameRate();
  ZNK::Time time = ZNK::kTime_Zero;
  if (!rate.IsZero()) {
    // Requests past either end are clamped to an existing frame number: with 100 frames the last
    // is 99, so 250 becomes 99, and -2.0 seconds becomes frame 0. The outer max keeps the range
    // valid for an empty duration, where 0 - 1 would put the upper limit below the lower.
    const int64_t last = std::max<int64_t>(0, stream->GetDuration().ToFrame64(rate) - 1);
    int64_t frame =
        inFrame >= 0 ? inFrame : ZNK::Time::FromSeconds(std::max(0.0, inSeconds)).ToFrame64(rate);
    frame = std::clamp<int64_t>(frame, 0, last);
    time = ZNK::Time(frame, rate);
    outFrame.mFrameNumber = frame;
  }
  MF::VideoFrameRef frame;
  const MF::BinaryData noSettings;
  ZNK::Result result =
      stream->GetFrame(time, {{inPixelFormat, {}}}, 4, 0, noSettings, false, frame);
  if (result < 0) return result;
  // A result that is not negative does not prove that a frame came back, so the reference is
  // checked as well.
  if (!frame) return kMLResult_ImporterGeneralError;
  if (frame->GetPixelFormat() != inPixelFormat) {
    // Delivered in a format of the plug-in's own: converted to the one asked for.
    VF::PixelView source;
    if (!VF::GetPixelView(frame.Get(), source)) return kMLResult_Failed;
    MF::VideoFrameRef converted;
    // The converted frame keeps the source's size and pixel aspect ratio; only the pixel format
    // changes.
    if (VF::CreateVideoFrame(inPixelFormat, source.width, source.height,
                             frame->GetPixelAspectRatio(), false, false, converted) < 0 ||
        VF::VideoFrameManipulators::CopyFrame(frame.Get(), converted.Get(), 4) < 0)
      return kMLResult_Failed;
    frame = converted;
  }
  VF::PixelView view;
  if (!VF::GetPixelView(frame.Get(), view)) return kMLResult_Failed;
  outFrame.mWidth = view.width;
  outFrame.mHeight = view.height;
  outFrame.mPixelFormat = view.info->format;
  outFrame.mBytesPerPixel = view.info->bytesPerPixel;
  const size_t rowLength = size_t(view.RowLength());
  // Rows are stored without gaps, whatever their spacing in the frame, which is why they are
  // copied one at a time. With a row length of 400 bytes, row 3 starts at byte 1200.
  outFrame.mPixels.resize(rowLength * size_t(view.height));
  for (int32_t y = 0; y < view.height; ++y)
    std::memcpy(outFrame.mPixels.data() + size_t(y) * rowLength, view.Row(y), rowLength);
  return kMLResult_Success;
}

}  // namespace ML
