// The analysis of a media file for people: the host's lines and the plug-in's own text and
// data entries.

#include "SDK/ImporterAnalysis.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ChannelType.h"
#include "Importer/EmbeddedAtoms.h"
#include "Importer/FileImporter.h"
#include "Importer/IMediaModule.h"
#include "Importer/Importer.h"
#include "Importer/UnquietPeriodGuard.h"
#include "Pilvart/Config.h"
#include "Pilvart/StringUtils.h"
#include "SDK/ImporterEntry.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/DiskUtils.h"
#include "ZNK/Exception.h"
#include "ZNK/File.h"
#include "ZNK/PathUtils.h"
#include "ZNK/Timecode.h"

namespace ML {
namespace {

using Pilvart::UTF16String;

// The keys in this file carry their English text after the equals sign, and ^0, ^1 and ^2 in that
// text mark the places of inValues in order.
UTF16String Text(const char16_t* inKey, const std::vector<UTF16String>& inValues = {}) {
  return Pilvart::config::Localizer::Get(inKey, inValues);
}

// Several sample types share one text, such as 3 and 11 for 16 bit. The answer is a key that still
// has to go through Text, and an unlisted type gives "other", so it is never null.
const char16_t* SampleTypeKey(int32_t inSampleType) {
  switch (inSampleType) {
    case 1:
    case 2:
      return u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudio8Bit=8 bit";
    case 3:
    case 11:
      return u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudio16Bit=16 bit";
    case 4:
    case 12:
      return u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudio24Bit=24 bit";
    case 5:
    case 13:
      return u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudio32Bit=32 bit";
    case 6:
    case 14:
      return u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudio32BitFloat=32 bit floating point";
    case 7:
      return u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudioCompressed=compressed";
    case 8:
      return u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudioPacked=packed";
    default:
      return u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudioOther=other";
  }
}

// The SDK's time format of a display format; 999 has no SDK value of its own.
int32_t TimeDisplayToSDKTimeFormat(int32_t inDisplayFormat) {
  return inDisplayFormat == 999 ? 109 : inDisplayFormat;
}

// Reads the bytes as UTF-8, unlike SplitAnalysisText, which widens plug-in bytes one by one.
UTF16String FromNarrow(const std::string& inText) { return Pilvart::UTF8to16(inText); }

}  // namespace

// Cuts at line feeds in one pass: "ab\r\ncd\n" gives "ab", "cd" and an empty line, and a lone line
// feed gives two empty lines. A null pointer, a zero size or a leading NUL gives no lines at all,
// not one empty line.
std::vector<UTF16String> Importer::SplitAnalysisText(const char* inText, size_t inSize) {
  std::vector<UTF16String> lines;
  if (!inText || inSize == 0 || inText[0] == '\0') return lines;
  // The search for the NUL stops at inSize, so a buffer that the plug-in filled to its last byte
  // needs no terminator. From here on size is the only bound.
  const size_t size = ::strnlen(inText, inSize);
  size_t start = 0;
  while (true) {
    size_t end = start;
    while (end < size && inText[end] != '\n') ++end;
    // Only carriage returns directly before the line's end are dropped: "a\r\r\n" gives "a", while
    // "a\rb" becomes "a b" below. The test against start keeps the trimming inside this line.
    size_t last = end;
    while (last > start && inText[last - 1] == '\r') --last;
    UTF16String line;
    line.reserve(last - start);
    for (size_t i = start; i < last; ++i) {
      // Plain char may be signed; without the cast a byte such as 0xE9 could be negative, pass the
      // test for control bytes and turn into a space.
      const unsigned char byte = static_cast<unsigned char>(inText[i]);
      // The narrow code page here is Latin-1: bytes of 128 and above are its letters.
      line += (byte < 32 || byte == 127) ? u' ' : static_cast<char16_t>(byte);
    }
    lines.push_back(std::move(line));
    // Tested before start moves on. After a final line feed start equals size, which allows one
    // more pass for the empty last line and then stops here.
    if (end >= size) break;
    start = end + 1;  // a line feed before the end gives a last, empty line
  }
  return lines;
}

// Only appends, and leaves out the lines whose source is lacking: no file type match, no readable
// size, no video or audio stream, no frame rate. The file size and the still test found early on
// decide about the duration and data rate lines further down.
void Importer::BuildAnalysisText(int32_t inStreamGroup, double inProjectAudioRate,
                                 std::vector<UTF16String>& ioLines, bool inShowProjectRatio,
                                 const MF::PixelAspectRatio& inProjectRatio,
                                 const UTF16String& inPath, int32_t inVideoDisplayFormat,
                                 int32_t inAudioDisplayFormat, bool in24p) {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::BuildAnalysisText");
  ioLines.push_back(Text(u"$$$/Lumbrix/MediaLayer/Importer/AnlyFilePath=File Path: ^0",
                         {ZNK::PathUtils::GetDisplayStringFromPath(inPath)}));

  // Without an IMediaModule the type line is left out and the other lines still follow.
  if (ZNK::InterfaceRef<IMediaModule> module{Module0()}) {
    std::vector<FileDesc> formats;
    module->GetSupportedFileTypes(formats);
    const int32_t fileType = GetFileType();
    for (const FileDesc& format : formats) {
      // The loop does not stop at the first match: each description listed for this file type adds
      // a line of its own.
      if (format.mFileType != fileType) continue;
      UTF16String description = format.mDescription;
      // Cuts a trailing part in parentheses: "Movie (*.abc)" becomes "Movie ". A description that
      // begins with the parenthesis stays whole, since cutting it would leave nothing.
      const size_t paren = description.find(u'(');
      if (paren != UTF16String::npos && paren != 0) description.resize(paren);
      ioLines.push_back(Text(u"$$$/Lumbrix/MediaLayer/Importer/AnlyFileType=Type: ") + description);
    }
  }

  uint64_t fileBytes = 0;
  // On failure the size goes back to 0, which also suppresses the data rate line later.
  if (ZNK::File::SizeOnDisk(inPath, fileBytes) >= 0)
    ioLines.push_back(Text(u"$$$/Lumbrix/MediaLayer/Importer/AnlyFileSize=File Size: ") +
                      ZNK::DiskUtils::MakeDiskSpaceString(fileBytes));
  else
    fileBytes = 0;

  // An index of -1 means that the group has no such stream. It is tested before the cast, because
  // -1 as uint32_t would ask for stream 4294967295.
  int32_t audioIndex = -1, videoIndex = -1;
  GetInstanceStreams(inStreamGroup, audioIndex, videoIndex);
  VideoImporterStreamRef video = videoIndex >= 0 ? StreamOfSource<VideoImporterStream>(GetStream(
                                                       BE::kMediaType_Video, uint32_t(videoIndex)))
                                                 : VideoImporterStreamRef();
  AudioImporterStreamRef audio = audioIndex >= 0 ? StreamOfSource<AudioImporterStream>(GetStream(
                                                       BE::kMediaType_Audio, uint32_t(audioIndex)))
                                                 : AudioImporterStreamRef();
  // A media kind of 1 is taken as a still, which gets neither a duration nor a data rate line.
  const bool still = video && video->GetMediaKind() == 1;

  if (video) {
    const auto rect = video->GetFrameRect();
    ioLines.push_back(Text(u"$$$/Lumbrix/MediaLayer/Importer/AnlyVideoBounds=Image Size: ^0 x ^1",
                           {Pilvart::utility::NumberToString(int64_t(rect.Width())),
                            Pilvart::utility::NumberToString(int64_t(rect.Height()))}));
    // The depth is the importer's own value, not the stream's. The step through uint16_t keeps the
    // sign from being extended, so a stored -1 would show as 65535.
    ioLines.push_back(
        Text(u"$$$/Lumbrix/MediaLayer/Importer/AnlyDepth=Pixel Depth: ^0",
             {Pilvart::utility::NumberToString(uint64_t(static_cast<uint16_t>(GetPixelDepth())))}));
    const ZNK::FrameRate rate = video->GetFrameRate();
    // A zero rate gives no line here, and the duration then comes from the audio.
    if (rate != ZNK::kFrameRate_Zero) {
      UTF16String line =
          rate == ZNK::kFrameRate_23976
              ? Text(u"$$$/Lumbrix/MediaLayer/Importer/Anly24PFrameRate=Frame Rate: ^0",
                     {Pilvart::utility::NumberToString(rate.GetValue(), 1, 3, 0)})
              : Text(u"$$$/Lumbrix/MediaLayer/Importer/AnlyFrameRate=Frame Rate: ^0",
                     {Pilvart::utility::NumberToString(rate.GetValue(), 1, 2, 0)});
      // The mark follows the caller's in24p alone, whatever the rate is.
      if (in24p) line += Text(u"$$$/Lumbrix/MediaLayer/Importer/AnlyHasPulldown= (24p)");
      ioLines.push_back(std::move(line));
    }
  }

  if (audio) {
    // Used for both lines below: the project line repeats the source's channel type, as the caller
    // passes only a project rate.
    const UTF16String channels =
        GetAudioChannelTypeString(ChannelCountFromChannelType(audio->GetChannelType()));
    ioLines.push_back(
        Text(u"$$$/Lumbrix/MediaLayer/Importer/SourceAudioFormat_AudioRate-SampleType-ChannelType="
             u"Source Audio Format: ^0 Hz - ^1 - ^2",
             {Pilvart::utility::NumberToString(int64_t(audio->GetFrameRate().GetValue())),
              Text(SampleTypeKey(audio->GetSampleType())), channels}));
    // Negative rates and NaN both fail the comparison and become 0, as converting either to
    // uint64_t would be undefined. Fractions are cut off: 44100.5 shows as 44100.
    const double projectRate = inProjectAudioRate > 0 ? inProjectAudioRate : 0;
    ioLines.push_back(
        Text(u"$$$/Lumbrix/MediaLayer/Importer/ProjectAudioFormat_AudioRate-SampleType-ChannelType="
             u"Project Audio Format: ^0 Hz - ^1 - ^2",
             {Pilvart::utility::NumberToString(uint64_t(projectRate)),
              Text(u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudio32BitFloat=32 bit floating point"),
              channels}));
  }

  // The duration, from the video when it has a rate, else from the audio.
  int64_t frames = 0;
  // Stays 0, as frames does, when neither stream has a rate; both lines are then skipped.
  double seconds = 0;
  UTF16String durationText;
  if (video && video->GetFrameRate() != ZNK::kFrameRate_Zero) {
    const ZNK::FrameRate rate = video->GetFrameRate();
    frames = video->GetDuration().ToFrame64(rate);
    seconds = double(frames) / rate.GetValue();
    // The time is built anew from the whole frame count, so the timecode shows exactly the frames
    // counted above. The audio branch formats its duration directly.
    ZNK::Time time = ZNK::kTime_Zero;
    time.AddFrames(frames, rate);
    durationText = ZNK::Timecode(time, rate, inVideoDisplayFormat).GetString();
  } else if (audio && audio->GetFrameRate() != ZNK::kFrameRate_Zero) {
    const ZNK::FrameRate rate = audio->GetFrameRate();
    frames = audio->GetDuration().ToFrame64(rate);
    seconds = double(frames) / rate.GetValue();
    durationText = ZNK::Timecode(audio->GetDuration(), rate, inAudioDisplayFormat).GetString();
  }
  // A video stream with a rate but no frames ends up here with 0 and gets no duration; the audio
  // is not tried in its place.
  if (frames > 0) {
    if (!still)
      ioLines.push_back(Text(u"$$$/Lumbrix/MediaLayer/Importer/AnlyDuration=Total Duration: ") +
                        durationText);
    // The size is that of the whole file, not of this group's streams. For example, 300 frames at
    // 25 per second are 12 seconds, so 24,000,000 bytes give 2,000,000 per second. The test of
    // seconds keeps the division from meeting zero.
    if (fileBytes != 0 && !still && seconds > 0)
      ioLines.push_back(
          Text(u"$$$/Lumbrix/MediaLayer/Importer/AnlyDataRate=Average Data Rate: ^0 / second",
               {ZNK::DiskUtils::MakeDiskSpaceString(uint64_t(double(fileBytes) / seconds))}));
  }

  if (video) {
    UTF16String line = Text(u"$$$/Lumbrix/MediaLayer/Importer/AnlyAspect=Pixel Aspect Ratio: ") +
                       FromNarrow(video->GetPixelAspectRatio().GetDisplayText());
    // The project's ratio goes on the same line, in parentheses after the file's own.
    if (inShowProjectRatio) line += u" (" + FromNarrow(inProjectRatio.GetDisplayText()) + u")";
    ioLines.push_back(std::move(line));
  }
}

void Importer::GetAnalysisText(int32_t inStreamGroup, double inProjectAudioRate,
                               std::vector<UTF16String>& ioLines, bool inShowProjectRatio,
                               const MF::PixelAspectRatio& inProjectRatio,
                               int32_t inVideoDisplayFormat, int32_t inAudioDisplayFormat,
                               bool in24p) {
  BuildAnalysisText(inStreamGroup, inProjectAudioRate, ioLines, inShowProjectRatio, inProjectRatio,
                    GetFilePath(), inVideoDisplayFormat, inAudioDisplayFormat, in24p);
}

// Runs the base version first, then adds the creator and project named in the file's embedded
// metadata. Without metadata or a creator name the host's lines stay as they are.
void FileImporter::GetAnalysisText(int32_t inStreamGroup, double inProjectAudioRate,
                                   std::vector<UTF16String>& ioLines, bool inShowProjectRatio,
                                   const MF::PixelAspectRatio& inProjectRatio,
                                   int32_t inVideoDisplayFormat, int32_t inAudioDisplayFormat,
                                   bool in24p) {
  // The qualified name is needed: an unqualified call would be virtual and come back to this
  // method. It also runs before the file data lock is taken, so that lock is not held while the
  // host's lines are built.
  Importer::GetAnalysisText(inStreamGroup, inProjectAudioRate, ioLines, inShowProjectRatio,
                            inProjectRatio, inVideoDisplayFormat, inAudioDisplayFormat, in24p);
  // Held to the end of the method, because meta is a reference into the locked file data.
  ZNK::SharedObjectLock<FileData> lock(mFileData);
  const std::shared_ptr<SXMPMeta>& meta = mFileData.GetConst().mMetadata;
  if (!meta) return;
  UTF16String creator, project;
  // Both texts are read before a line is added, so an exception leaves ioLines with the host's
  // lines alone. An error in reading the project drops the creator as well.
  try {
    creator = GetEmbeddedCreatorName(meta->GetInternalRef());
    // A project path is looked up only beside a creator name; without one it would not be shown.
    if (!creator.empty()) project = GetEmbeddedProjectPath(meta->GetInternalRef());
  } catch (const XMP_Error&) {
    return;  // the file's atoms are its own: one that cannot be read names nothing
  }
  if (creator.empty()) return;
  // The blank line sets this block apart. It is added only once a creator is known, so it never
  // stands without one.
  ioLines.emplace_back();
  ioLines.push_back(Text(u"$$$/Lumbrix/MediaLayer/Importer/AnlyCreator=Created with: ") + creator);
  if (!project.empty())
    ioLines.push_back(Text(u"$$$/Lumbrix/MediaLayer/Importer/AnlyProjectLink=Project: ") + project);
}

// The plug-in is asked first, but its text is appended last, after the lines of the virtual
// GetAnalysisText. A failing plug-in call only costs its own lines.
ZNK::Result Importer::GetAnalysisLines(const MF::BinaryData& inPrivateData, int32_t inStreamGroup,
                                       int32_t, double inProjectAudioRate,
                                       std::vector<UTF16String>& outLines, bool inShowProjectRatio,
                                       const MF::PixelAspectRatio& inProjectRatio,
                                       int32_t inVideoDisplayFormat, int32_t inAudioDisplayFormat,
                                       bool in24p) {
  // Cleared before the first return, so a failure leaves no lines from an earlier call.
  outLines.clear();
  ImporterInstanceRef instance = GetInstance(inStreamGroup);
  // The group index is the caller's: one outside the groups fails without a plug-in call.
  if (!instance) return kMLResult_Failed;
  // The file is declared in use before any importer lock is taken.
  UnquietPeriodGuard period(instance, 0);
  if (!period.Succeeded()) return period.GetResult();
  // Declared after the period, so on every return the lock is released first and the period ends
  // after it.
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::GetAnalysisLines");

  // Filled with zeros, so a plug-in that writes a shorter text without a NUL still has it ended by
  // one.
  std::vector<char> text(kImporterAnalysisTextBytes, '\0');
  ImporterStreamAnalysisRecord record{};
  record.privateData = instance->GetPrivateData();
  record.hostPrivateData = inPrivateData.IsEmpty() ? nullptr : inPrivateData.Data();
  record.bufferSize = int32_t(text.size());
  record.buffer = text.data();
  // The video display format is used for every group, also one that has only audio.
  record.timeFormat = TimeDisplayToSDKTimeFormat(inVideoDisplayFormat);
  ZNK::Result result = instance->CallModuleSelector(
      inPrivateData, kImporterSelectorGetStreamAnalysisInfo, &record, ZNK::Guid(), 0);
  // bufferSize works both ways: the host states what it offers and the plug-in may overwrite it
  // with what it wants. An unchanged size means that the first answer stands.
  const int32_t wanted = record.bufferSize;
  if (result >= 0 && wanted != int32_t(text.size())) {
    // The plug-in asked for another size: ask again with that much, up to a bound.
    text.assign(size_t(std::clamp(wanted, 0, kMaxAnalysisTextBytes)), '\0');
    // The record must state the allocated size, not the wanted one: a wish for 5,000,000 bytes
    // gets 1,048,576, and a negative one gets 0. The pointer is set again because assign may have
    // moved the buffer.
    record.bufferSize = int32_t(text.size());
    record.buffer = text.empty() ? nullptr : text.data();
    // With no bytes wanted there is no second call; the negative result only skips the plug-in's
    // lines below.
    result = text.empty() ? ZNK::Result(-1)
                          : instance->CallModuleSelector(inPrivateData,
                                                         kImporterSelectorGetStreamAnalysisInfo,
                                                         &record, ZNK::Guid(), 0);
  }
  // The call is virtual, so lines that a derived importer adds land between the host's and the
  // plug-in's.
  GetAnalysisText(inStreamGroup, inProjectAudioRate, outLines, inShowProjectRatio, inProjectRatio,
                  inVideoDisplayFormat, inAudioDisplayFormat, in24p);
  if (result >= 0) {
    for (UTF16String& line : SplitAnalysisText(text.data(), text.size()))
      outLines.push_back(std::move(line));
  }
  return kMLResult_Success;
}

// Needs both the plug-in's flag and a video stream, since GetAnalysisData gives no entries without
// video. It answers for the file as a whole; a single group may still lack video.
bool Importer::HasAnalysisData() {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::HasAnalysisData");
  return GetHasAnalysisData() && GetStreamCount(BE::kMediaType_Video) > 0;
}

// Calls the plug-in twice, first to learn the size and then to fill a buffer of that size. The
// entries' lengths are then turned into start times and durations at the video's frame rate.
ZNK::Result Importer::GetAnalysisData(const MF::BinaryData& inPrivateData, int32_t inStreamGroup,
                                      std::vector<BE::AnalysisEntry>& outEntries,
                                      int32_t& outValue) {
  outEntries.clear();
  outValue = 0;
  ImporterInstanceRef instance = GetInstance(inStreamGroup);
  if (!instance) return kMLResult_Failed;
  UnquietPeriodGuard period(instance, 0);
  if (!period.Succeeded()) return period.GetResult();
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::GetAnalysisData");
  int32_t audioIndex = -1, videoIndex = -1;
  GetInstanceStreams(inStreamGroup, audioIndex, videoIndex);
  VideoImporterStreamRef video = videoIndex >= 0 ? StreamOfSource<VideoImporterStream>(GetStream(
                                                       BE::kMediaType_Video, uint32_t(videoIndex)))
                                                 : VideoImporterStreamRef();
  // The entries count in the video stream's units; without one they mean nothing.
  if (!video || video->GetSampleSize() <= 0) return kMLResult_ImporterUnsupported;

  // Starts zeroed, with no buffer, so the first call only asks for the size.
  ImporterAnalysisDataRecord record{};
  record.privateData = instance->GetPrivateData();
  record.hostPrivateData = inPrivateData.IsEmpty() ? nullptr : inPrivateData.Data();
  ZNK::Result result = instance->CallModuleSelector(inPrivateData, kImporterSelectorGetAnalysisData,
                                                    &record, ZNK::Guid(), 0);
  const int32_t size = record.dataSize;
  // A success with size 0 is passed on as it is: no entries, and outValue stays 0.
  if (result < 0 || size <= 0) return result;
  // The extra entry makes up for the division rounding down. If an entry took 8 bytes, a size of
  // 20 would give 2 + 1 = 3 entries, 24 bytes.
  std::vector<ImporterAnalysisEntry> data(
      size_t(std::min(size, kMaxAnalysisDataBytes)) / sizeof(ImporterAnalysisEntry) + 1);
  record.dataSize = int32_t(data.size() * sizeof(ImporterAnalysisEntry));
  record.data = data.data();
  result = instance->CallModuleSelector(inPrivateData, kImporterSelectorGetAnalysisData, &record,
                                        ZNK::Guid(), 0);
  if (result < 0) return result;
  // Taken from the second call only, after its result is checked, so on a failure the caller sees
  // 0.
  outValue = record.value;
  // Only the entries that both the buffer and the plug-in's size hold.
  const int32_t reported = record.dataSize;
  // The size is read again after the second call, which may have changed it. A negative one counts
  // as 0, because cast to size_t it would become huge. With room for 3 entries of 8 bytes and 16
  // bytes reported, 2 are used.
  const size_t count =
      std::min(data.size(), size_t(reported > 0 ? reported : 0) / sizeof(ImporterAnalysisEntry));
  const ZNK::FrameRate rate = video->GetFrameRate();
  const uint32_t sampleSize = uint32_t(video->GetSampleSize());
  // Sums the undivided lengths, so that rounding does not build up. With a sample size of 100 and
  // lengths of 150, 150 and 100, the starts are frames 0, 1 and 3, though the first two durations
  // are 1 frame each. It has 64 bits because three lengths near the 31-bit limit would overflow
  // 32.
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    // One word holds two values: the low 31 bits are the length and the top bit is the flag.
    // 0x80000064 is a length of 100 with the flag set.
    const uint32_t length = data[i].lengthAndFlag & 0x7FFFFFFFu;
    BE::AnalysisEntry entry;
    entry.mStart = ZNK::kTime_Zero;
    entry.mStart.AddFrames(int64_t(sum / sampleSize), rate);
    entry.mDuration = ZNK::kTime_Zero;
    entry.mDuration.AddFrames(int64_t(length / sampleSize), rate);
    entry.mFlag = int32_t(data[i].lengthAndFlag >> 31);
    entry.mValue = data[i].value;
    outEntries.push_back(entry);
    // Added after the entry's start is computed, so each entry begins where the earlier ones end.
    sum += length;
  }
  return result;
}

}  // namespace ML
