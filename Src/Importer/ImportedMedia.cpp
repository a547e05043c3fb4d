#include "Importer/ImportedMedia.h"

#include "Importer/FileImporter.h"

namespace ML {
namespace {

ImportedAudioFormat DescribeAudio(AudioImporterStream& inStream) {
  ImportedAudioFormat format;
  format.mChannelCount = inStream.GetChannelCount();
  format.mChannelType = inStream.GetChannelType();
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
  const FileImporterRef importer = FileImporterRef::Adopt(static_cast<FileImporter*>(found));

  ImportedMediaDescription description;
  description.mPath = importer->GetFilePath();
  description.mFileType = importer->GetFileType();
  description.mUniqueID = importer->GetUniqueID();
  description.mDocumentID = importer->GetDocumentID();
  description.mContentStateID = importer->GetContentStateID();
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

}  // namespace ML
