// ML::IMediaTrim of the file importer: sizes, copies, save-as and trims, by the plug-in when
// its capabilities allow, else by the file system.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "BE/IVideoSource.h"
#include "BE/ProjectModel.h"
#include "ChannelType.h"
#include "Importer/FileImporter.h"
#include "Importer/ImporterFactorySingleton.h"
#include "Importer/NumberedStills.h"
#include "Importer/UnquietPeriodGuard.h"
#include "Importer/VideoImporterStream.h"
#include "Pilvart/Contract.h"
#include "PluginSupport/SDKConversions.h"
#include "SDK/ImporterEntry.h"
#include "SDK/ImporterTrim.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/Exception.h"
#include "ZNK/File.h"
#include "ZNK/PathUtils.h"

namespace ML {
namespace {

using Pilvart::UTF16String;

// The records passed to a plug-in carry the caller's data as a bare address, null when there is
// none, so the data must stay alive until the call that uses the record has returned.
const void* FirstByte(const MF::BinaryData& inData) {
  return inData.IsEmpty() ? nullptr : inData.Data();
}

// True when both paths name one file, through links or not; a missing one names none.
bool SameFile(const UTF16String& inFirst, const UTF16String& inSecond) {
  // A path that cannot be converted or looked up makes the answer false, so a destination that
  // does not exist yet passes the callers' check and the copy or trim goes on.
  std::string first, second;
  if (!ZNK::PathUtils::ToOSPath(inFirst, first) || !ZNK::PathUtils::ToOSPath(inSecond, second))
    return false;
  struct stat a, b;
  if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
  // An inode number is unique only within one device, so both have to match. stat follows symbolic
  // links, and hard links share an inode, so either kind of second name is caught.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Frame inFrame of a numbered still sequence; empty when the path has no number to step.
UTF16String FramePath(const UTF16String& inPath, int64_t inFrame) {
  // Frames are counted from the file the path names, not from the number in its name. Frame 0 is
  // therefore the path itself and needs no number in it.
  if (inFrame == 0) return inPath;
  UTF16String path;
  // The step handed on is 32 bits wide. A frame outside 0 to INT32_MAX gives the empty path, which
  // the callers turn into an error.
  if (inFrame < 0 || inFrame > INT32_MAX) return path;
  if (!NumberedStills::IncrementFilePath(inPath, path, int32_t(inFrame))) path.clear();
  return path;
}

// The sizes of frames inFirst .. inFirst + inCount - 1; the first failure is the answer.
ZNK::Result SumFrameSizes(const UTF16String& inPath, int64_t inFirst, int64_t inCount,
                          uint64_t& outBytes) {
  // The total is built up locally, so outBytes keeps its old value when a frame fails. With
  // inFirst 10 and inCount 3, frames 10, 11 and 12 are read; a count of zero or less reads none
  // and succeeds with 0.
  uint64_t sum = 0;
  for (int64_t i = inFirst; i < inFirst + inCount; ++i) {
    const UTF16String path = FramePath(inPath, i);
    if (path.empty()) return kMLResult_FileNotFound;
    uint64_t bytes = 0;
    if (ZNK::Result r = ZNK::File::SizeOnDisk(path, bytes); r < 0) return r;
    sum += bytes;
  }
  outBytes = sum;
  return kMLResult_Success;
}

// Asks for the concrete class by its implementation ID, so media info of another kind gives an
// empty reference instead of a wrong cast. Callers have to test the result.
FileImporterRef AsFileImporter(const BE::MediaInfoRef& inMediaInfo) {
  void* found = nullptr;
  if (!inMediaInfo || inMediaInfo->QueryInterface(FileImporter::kImplementationID, &found) < 0 ||
      !found)
    return {};
  return FileImporterRef::Adopt(static_cast<FileImporter*>(found));
}

// A timecode that says something: absent and zero ones are left as they are.
bool IsSetTimecode(ZNK::Time inTime) {
  return inTime != ZNK::kTime_Invalid && inTime != ZNK::kTime_Zero;
}

// The caller's callback with the fraction cut to thousandths.
bool FileCopyProgress(float inFraction, void* inUser) {
  // CopyFile passes this as a FileImporter pointer, so the cast goes straight back to that type.
  // The plug-in callback gets an IMediaTrim pointer instead, and the two must not be mixed.
  auto* importer = static_cast<FileImporter*>(inUser);
  // The conversion to int drops the rest: 0.4567 becomes 456.7, then 456, then 0.456.
  const float fraction = float(int(inFraction * 1000.0f)) / 1000.0f;
  return importer->ForwardProgress(fraction);
}

}  // namespace

// Keeps the caller's callback for the length of one operation.
class FileImporter::ProgressScope {
 public:
  // There is one callback slot per importer, so a scope must not be opened inside another on the
  // same object: the inner one would replace the callback and clear it on leaving.
  ProgressScope(FileImporter& inImporter, IMediaTrim::ProgressCallback inCallback, void* inUser)
      : mImporter(inImporter) {
    std::lock_guard<std::mutex> lock(mImporter.mProgressLock);
    mImporter.mProgressCallback = inCallback;
    mImporter.mProgressUser = inUser;
  }
  // Runs on early returns and exceptions too, so no callback or user pointer is kept after the
  // operation that supplied it.
  ~ProgressScope() {
    std::lock_guard<std::mutex> lock(mImporter.mProgressLock);
    mImporter.mProgressCallback = nullptr;
    mImporter.mProgressUser = nullptr;
  }

 private:
  FileImporter& mImporter;
};

// Every progress report ends here. The callback and its user pointer are copied together under the
// lock, and the call is made after the lock is released, so a slow callback blocks nobody and one
// that reports again does not deadlock on the mutex.
bool FileImporter::ForwardProgress(float inFraction) {
  IMediaTrim::ProgressCallback callback;
  void* user;
  {
    std::lock_guard<std::mutex> lock(mProgressLock);
    callback = mProgressCallback;
    user = mProgressUser;
  }
  // Without a callback nobody can ask for a stop, so the work goes on.
  if (!callback) return true;
  const bool goOn = callback(inFraction, user);
  // The flag stays set until the next CopyFile or TrimFile resets it. TrimFile reads it after the
  // plug-in returns, to tell a stop from a real failure.
  if (!goOn) mProgressStopped.store(true);
  return goOn;
}

int32_t FileImporter::PluginProgressCallback(int32_t inCurrent, int32_t inTotal, void* inUser) {
  // The caller is plug-in code, so no exception may leave this function.
  try {
    // A void pointer forgets its type, so it must first be cast to exactly what was stored,
    // IMediaTrim, and only then down to FileImporter. Storing a plain this in progressUser would
    // break the cast wherever the two addresses differ.
    auto* importer = dynamic_cast<FileImporter*>(static_cast<IMediaTrim*>(inUser));
    if (!importer) return 1;
    // A total of zero would divide by zero, so it reports 0. A current of 50 with a total of 200
    // reports 0.25.
    const float fraction =
        inCurrent == 0 || inTotal == 0 ? 0.0f : float(inCurrent) / float(inTotal);
    // The plug-in reads 1 as go on and 0 as stop.
    return importer->ForwardProgress(fraction) ? 1 : 0;
  } catch (...) {
    return -1;  // go on
  }
}

// The result is a number carried in a pointer-sized argument, not an address, and must not be
// dereferenced.
void* FileImporter::ProcessSideParam() {
  return reinterpret_cast<void*>(intptr_t(GetProcessSideID()));
}

bool FileImporter::CanCalcSizes() { return GetModule0()->CanCalcSizes(); }
bool FileImporter::CanTrim() { return GetModule0()->CanTrim(); }
bool FileImporter::CanSave() { return GetModule0()->CanSave(); }
bool FileImporter::CanCopy() { return GetModule0()->CanCopy(); }

void FileImporter::ReportProgress(float inFraction) {
  if (ForwardProgress(inFraction)) return;
  // The caller's wish to stop is passed to the first instance. If there is no instance, the stop
  // is only remembered in mProgressStopped.
  if (ImporterInstanceRef first = GetInstance(0)) first->CancelOperation();
}

// Chooses the units in which times are written into the plug-in's records. The first video stream
// decides, then the first audio stream; a file with neither throws, so callers get a usable base
// or an exception.
FileImporter::TimeBase FileImporter::GetTimeBase() {
  TimeBase base;
  if (VideoImporterStreamRef video =
          StreamOfSource<VideoImporterStream>(GetStream(BE::kMediaType_Video, 0))) {
    base.mRate = video->GetFrameRate();
    base.mMultiplier = video->GetSampleSize();
    // The scale field of the records is 32 bits wide, so a larger value is cut to INT32_MAX and a
    // negative one to 0.
    base.mScale = int32_t(std::clamp<int64_t>(
        VideoImporterStream::TimeScale(base.mRate.GetValue(), base.mMultiplier), 0, INT32_MAX));
    // One video frame is mMultiplier units long: Units multiplies by it and TimeOf divides by it,
    // and the plug-in is told the same number as the sample size. All three have to agree.
    base.mSampleSize = base.mMultiplier;
    base.mVideo = true;
  } else if (AudioImporterStreamRef audio = GetAudioStreamAt(0)) {
    base.mRate = audio->GetFrameRate();
    const TDBTimeRecord record = ConvertFrameRateToTDB(base.mRate);
    base.mScale = record.scale;
    base.mSampleSize = record.sampleSize;
  } else {
    throw ZNK::NullInterfaceException();
  }
  return base;
}

// Records hold 32 bits: a longer time is cut at the largest value they hold.
int32_t FileImporter::TimeBase::Units(ZNK::Time inTime) const {
  // The product is made in 64 bits before it is cut. With a multiplier of 1001, 3,000,000 frames
  // are 3,003,000,000 units, which 32 bits cannot hold, so the answer is 2,147,483,647.
  const int64_t units = int64_t(inTime.ToFrame32(mRate)) * mMultiplier;
  return int32_t(std::clamp<int64_t>(units, INT32_MIN, INT32_MAX));
}

ZNK::Time FileImporter::TimeBase::TimeOf(int32_t inUnits) const {
  // A negative answer of the plug-in is taken as the start.
  const uint32_t units = inUnits < 0 ? 0 : uint32_t(inUnits);
  // Only whole frames count: with a multiplier of 1001, both 5005 and 5500 units are 5 frames. The
  // test for a positive multiplier also keeps the division from failing on zero.
  const uint32_t frames = mVideo && mMultiplier > 0 ? units / uint32_t(mMultiplier) : units;
  ZNK::Time time = ZNK::kTime_Zero;
  time.AddFrames(int64_t(frames), mRate);
  return time;
}

// A still sequence is summed file by file without asking the plug-in. Other media ask the plug-in
// if it can calculate sizes, and fall back on the file's own size when it gives no usable answer.
ZNK::Result FileImporter::GetSizeOnDisk(const MF::BinaryData& inPrivateData, uint64_t& outBytes) {
  if (IsStillSequence()) {
    const int32_t count = NumberedStills::CountNumberedStillsFrames(GetFilePath());
    if (count <= 0) return kMLResult_FileNotFound;
    return SumFrameSizes(GetFilePath(), 0, count, outBytes);
  }
  VideoImporterStreamRef video =
      StreamOfSource<VideoImporterStream>(GetStream(BE::kMediaType_Video, 0));
  // A single still image skips the plug-in, and its file size is the answer.
  const bool still = video && video->GetMediaKind() == 1;
  if (CanCalcSizes() && !still) {
    const TimeBase base = GetTimeBase();
    ImporterCalcSizeRecord record{};
    record.privateData = GetInstance(0)->GetPrivateData();
    record.hostPrivateData = FirstByte(inPrivateData);
    // Starts at a value that is no size, so a plug-in that reports success without filling the
    // field is not believed and the file size is used.
    record.size = -1;
    record.scale = base.mScale;
    record.sampleSize = base.mSampleSize;
    const int32_t answer = GetInstance(0)->CallSelectorWithFileRecord42(inPrivateData, &record);
    const int64_t size = record.size;
    if (answer == kImporterErrorNone && size > 0) {
      outBytes = uint64_t(size);
      return kMLResult_Success;
    }
  }
  return ZNK::File::SizeOnDisk(GetFilePath(), outBytes);
}

// Tries the plug-in first, even for a sequence, unlike GetSizeOnDisk. After that a sequence is
// summed exactly, video is estimated by its share of the running time, and audio by the size of
// its samples. The caller's private data is not used.
ZNK::Result FileImporter::EstimateTrimmedSize(const MF::BinaryData&, ZNK::Time inIn,
                                              ZNK::Time inDuration, uint64_t& outBytes) {
  if (CanCalcSizes()) {
    const TimeBase base = GetTimeBase();
    ImporterCalcSizeRecord record{};
    record.privateData = GetInstance(0)->GetPrivateData();
    record.inPoint = base.Units(inIn);
    record.duration = base.Units(inDuration);
    record.size = -1;
    record.scale = base.mScale;
    record.sampleSize = base.mSampleSize;
    const int32_t answer = GetInstance(0)->CallSelectorWithFileRecord42(MF::BinaryData(), &record);
    const int64_t size = record.size;
    if (answer == kImporterErrorNone && size > 0) {
      outBytes = uint64_t(size);
      return kMLResult_Success;
    }
  }
  uint64_t fileBytes = 0;
  // This comes before the choice by kind, so a missing file is an error for sequences and audio as
  // well, although their sums do not use fileBytes.
  if (ZNK::Result r = ZNK::File::SizeOnDisk(GetFilePath(), fileBytes); r < 0) return r;
  if (IsStillSequence()) {
    if (NumberedStills::CountNumberedStillsFrames(GetFilePath()) <= 0)
      return kMLResult_FileNotFound;
    // The range's frames only: the first frame is not counted a second time.
    const TimeBase base = GetTimeBase();
    // An in point at frame 10 and a duration of 5 frames sum the files of frames 10 to 14.
    return SumFrameSizes(GetFilePath(), inIn.ToFrame64(base.mRate),
                         inDuration.ToFrame64(base.mRate), outBytes);
  }
  if (VideoImporterStreamRef video =
          StreamOfSource<VideoImporterStream>(GetStream(BE::kMediaType_Video, 0))) {
    // Assumes bytes are spread evenly over time, so the in point plays no part. For an 8,000,000
    // byte file, 600 of 2400 ticks give 2,000,000 bytes. A stream without a duration cannot be
    // divided by and gives the whole file size.
    const double total = double(video->GetDuration().GetTicks());
    outBytes =
        total > 0 ? uint64_t(double(inDuration.GetTicks()) / total * double(fileBytes)) : fileBytes;
  } else if (AudioImporterStreamRef audio = GetAudioStreamAt(0)) {
    const int64_t frames = inDuration.ToFrame64(audio->GetFrameRate());
    int bytes = 1;
    // Bytes for one sample of one channel; types not listed count as one byte. With type 4, 48,000
    // frames of two channels make 48,000 * 2 * 3 = 288,000 bytes.
    switch (audio->GetSampleType()) {
      case 3:
        bytes = 2;
        break;
      case 4:
        bytes = 3;
        break;
      case 5:
      case 6:
        bytes = 4;
        break;
      default:
        break;
    }
    outBytes =
        uint64_t(frames) * ChannelCountFromChannelType(audio->GetChannelType()) * uint64_t(bytes);
  } else {
    outBytes = fileBytes;
  }
  return kMLResult_Success;
}

ZNK::Result FileImporter::CopyFile(const MF::BinaryData& inPrivateData, UTF16String& ioDestination,
                                   IMediaTrim::ProgressCallback inCallback, void* inUser,
                                   MF::BinaryData& outMediaState) {
  const UTF16String source = GetFilePath();
  if (!ZNK::PathUtils::ExistsOnDisk(source)) return kMLResult_FileNotFound;
  // Checked before anything is opened for writing, because copying a file onto itself could
  // destroy the source.
  if (SameFile(source, ioDestination)) return ZNK::FileResultFromErrno(EINVAL);
  ZNK::Result result;
  {
    ProgressScope scope(*this, inCallback, inUser);
    // A stop left over from an earlier operation must not count against this one.
    mProgressStopped.store(false);
    // A sequence is copied by its frames even if the plug-in can copy, since the path names only
    // one of its files. A count of zero comes back from CopyFrames as file not found.
    if (IsStillSequence())
      result =
          CopyFrames(source, ioDestination, 0, NumberedStills::CountNumberedStillsFrames(source));
    else if (CanCopy())
      result = CopyThroughPlugin(inPrivateData, source, ioDestination);
    else
      result = ZNK::File::CopyWithProgress(source, ioDestination, &FileCopyProgress, this);
  }
  if (result >= 0) {
    // UTF-16 code units, 2 bytes each, low byte first.
    const std::u16string id = ComputeMediaStateID(ioDestination).AsString();
    std::vector<uint8_t> bytes;
    for (char16_t unit : id) {
      bytes.push_back(uint8_t(unit & 0xff));
      bytes.push_back(uint8_t(unit >> 8));
    }
    outMediaState = MF::BinaryData(bytes.data(), bytes.size());
  }
  return result;
}

// Source frames start at inFirst, but the destination starts at its own path. With inFirst 10 and
// inCount 3, source frames 10, 11 and 12 become destination frames 0, 1 and 2.
ZNK::Result FileImporter::CopyFrames(const UTF16String& inSource, const UTF16String& inDestination,
                                     int64_t inFirst, int64_t inCount) {
  if (inCount <= 0) return kMLResult_FileNotFound;
  std::vector<UTF16String> written;
  ZNK::Result result = kMLResult_Success;
  for (int64_t i = 0; i < inCount; ++i) {
    const UTF16String from = FramePath(inSource, inFirst + i);
    const UTF16String to = FramePath(inDestination, i);
    if (from.empty() || to.empty()) {
      // A source name that cannot be formed means the frame does not exist; a destination name
      // that cannot be formed means the caller's path is unsuitable.
      result = from.empty() ? kMLResult_FileNotFound : ZNK::FileResultFromErrno(EINVAL);
      break;
    }
    result = ZNK::File::Copy(from, to);
    if (result < 0) break;
    // Listed only after its copy succeeded, so the clean-up below deletes what this call wrote and
    // nothing it did not reach. It must come before the progress report, so that a stop removes
    // this frame too.
    written.push_back(to);
    if (i >= 1 && !ForwardProgress(1.0f)) {
      result = kMLResult_Cancelled;
      break;
    }
  }
  // A sequence copied in part is no copy: the frames written go again.
  if (result < 0)
    for (const UTF16String& path : written) ZNK::File::Delete(path);
  return result;
}

ZNK::Result FileImporter::CopyThroughPlugin(const MF::BinaryData& inPrivateData,
                                            const UTF16String& inSource,
                                            UTF16String& ioDestination) {
  const UTF16String source = ZNK::PathUtils::ToNormalizedPath(inSource);
  const UTF16String destination = ZNK::PathUtils::ToNormalizedPath(ioDestination);
  // The plug-in writes into a fixed buffer; a longer path is not handed to it.
  if (destination.size() >= kImporterCopyPathLength) return kMLResult_ImporterUnsupported;
  // The zero fill supplies the terminator, since the copy below brings only the text itself.
  std::vector<ImpUTF16Char> buffer(kImporterCopyPathLength, 0);
  std::memcpy(buffer.data(), destination.data(), destination.size() * sizeof(char16_t));
  ImporterInstanceRef first = GetInstance(0);
  if (!first) throw ZNK::NullInterfaceException();
  ImporterCopyFileRecord record{};
  record.privateData = first->GetPrivateData();
  record.hostPrivateData = FirstByte(inPrivateData);
  // The record borrows this pointer and the buffer's, so both objects have to outlive the plug-in
  // call.
  record.sourcePath = source.c_str();
  record.destinationPath = buffer.data();
  record.progress = &FileImporter::PluginProgressCallback;
  record.progressUser = static_cast<IMediaTrim*>(this);
  int32_t answer;
  {
    // The instance's lock covers the plug-in call alone and is released before the disk is looked
    // at.
    ZNK::CriticalSectionLock lock(first->GetCriticalSection(), "FileImporter::CopyFile");
    answer = GetModule0()->CallInstanceSelector(first->GetImporterProcessHandle(), &inPrivateData,
                                                kImporterSelectorCopyFile, &record,
                                                ProcessSideParam(), ZNK::Guid(), 0);
  }
  buffer.back() = 0;  // whatever the plug-in wrote, the text ends in the buffer
  const UTF16String written(buffer.data());
  // The plug-in may have changed the name in the buffer. It is accepted only if such a file
  // exists; otherwise the caller keeps the path it gave.
  if (!written.empty() && ZNK::PathUtils::ExistsOnDisk(written)) ioDestination = written;
  return ImporterErrorToZNKResult(answer);
}

ZNK::Result FileImporter::SaveAs(const MF::BinaryData& inPrivateData,
                                 const UTF16String& inFirstPath, const UTF16String& inSecondPath,
                                 bool inFlag, IMediaTrim::ProgressCallback inCallback,
                                 void* inUser) {
  ProgressScope scope(*this, inCallback, inUser);
  ZNK::InterfaceRef<IImporterModulePrivate> module = GetModule0();
  // A plug-in without version 8 support is answered with an error and never gets the call.
  if (!module->GetSupportsVersion8()) return ImporterErrorToZNKResult(1);
  ImporterInstanceRef first = GetInstance(0);
  const UTF16String firstPath = ZNK::PathUtils::ToNormalizedPath(inFirstPath);
  const UTF16String secondPath = ZNK::PathUtils::ToNormalizedPath(inSecondPath);
  ImporterSaveAsRecord record{};
  record.privateData = first->GetPrivateData();
  record.hostPrivateData = FirstByte(inPrivateData);
  // The record holds bare pointers into these two local strings, which live until the function
  // returns.
  record.firstPath = firstPath.c_str();
  record.secondPath = secondPath.c_str();
  record.flag = inFlag ? 1 : 0;
  record.progress = &FileImporter::PluginProgressCallback;
  record.progressUser = static_cast<IMediaTrim*>(this);
  int32_t answer;
  {
    ZNK::CriticalSectionLock lock(first->GetCriticalSection(), "FileImporter::SaveAs");
    answer = module->CallInstanceSelector(first->GetImporterProcessHandle(), &inPrivateData,
                                          kImporterSelectorPathCall, &record, ProcessSideParam(),
                                          ZNK::Guid(), 0);
  }
  // The importer moves to the second path only after the plug-in reports success; after a failure
  // it still refers to the old file. The path is stored as the caller gave it, not in its
  // normalized form.
  if (answer == kImporterErrorNone) {
    ZNK::SharedObjectLock<FileData> data(mFileData, true);
    mFileData.Get().mPath = inSecondPath;
  }
  return ImporterErrorToZNKResult(answer);
}

// Video is looked at first because stills need their own answer; a file with audio alone depends
// on the plug-in only.
bool FileImporter::IsTrimmable() {
  if (GetStreamCount(BE::kMediaType_Video) > 0) {
    // A sequence is trimmed frame file by frame file, whatever the plug-in can do.
    if (IsStillSequence()) return true;
    VideoImporterStreamRef video =
        StreamOfSource<VideoImporterStream>(GetStream(BE::kMediaType_Video, 0));
    if (video && video->GetMediaKind() == 1) return false;  // a single still image
  }
  return CanTrim();
}

// Asks the plug-in whether the range can be cut and lets it move the range. ioIn and ioDuration
// are written only when the answer is true and the plug-in's range differs from the caller's.
bool FileImporter::CheckTrimRange(const MF::BinaryData& inPrivateData, bool inFirstFlag,
                                  bool inSecondFlag, ZNK::Time& ioIn, ZNK::Time& ioDuration) {
  if (!IsTrimmable()) return false;
  // This is reached for a sequence whose plug-in cannot trim. Its frames are copied as files, so
  // the range is accepted unchanged.
  if (!CanTrim()) return true;
  VideoImporterStreamRef video =
      StreamOfSource<VideoImporterStream>(GetStream(BE::kMediaType_Video, 0));
  // The guards live until the function returns. If one fails, those already made are released with
  // the vector.
  std::vector<std::unique_ptr<UnquietPeriodGuard>> periods;
  for (ImporterInstanceRef& instance : GetInstances()) {
    periods.push_back(std::make_unique<UnquietPeriodGuard>(instance.Get(), 0));
    if (!periods.back()->Succeeded()) return false;
  }
  const TimeBase base = GetTimeBase();
  ZNK::Time streamDuration = ZNK::kTime_Zero;
  if (video)
    streamDuration = video->GetDuration();
  else if (AudioImporterStreamRef audio = GetAudioStreamAt(0))
    streamDuration = audio->GetDuration();
  // The caller's own duration is kept for the comparison at the end. In a stream of 100 frames, an
  // in point of 80 with a duration of 50 is cut to 20, and an in point of 120 leaves 0.
  ZNK::Time duration = ioDuration;
  // An in point past the end leaves nothing, not a negative length.
  if (ioIn + duration > streamDuration)
    duration = ioIn < streamDuration ? streamDuration - ioIn : ZNK::kTime_Zero;
  ImporterCheckTrimRecord record{};
  record.privateData = GetInstance(0)->GetPrivateData();
  record.hostPrivateData = FirstByte(inPrivateData);
  // The new values start out equal to the old ones, so a plug-in that does not touch them has
  // agreed to the range.
  record.inPoint = record.newInPoint = base.Units(ioIn);
  record.duration = record.newDuration = base.Units(duration);
  record.secondFlag = inSecondFlag ? 1 : 0;
  record.firstFlag = inFirstFlag ? 1 : 0;
  record.scale = base.mScale;
  record.sampleSize = base.mSampleSize;
  const int32_t answer = GetInstance(0)->CallSelectorWithFileRecord43(inPrivateData, &record);
  if (answer == kImporterErrorUnsupported || answer == kImporterTrimErrorCannotCheck) return false;
  // A plug-in that could not be loaded or broke during the call checked nothing.
  if (answer == kImporterHostErrorCaughtBelowCall || answer == kImporterHostErrorLoadFailed ||
      answer == kImporterHostErrorPluginException)
    return false;
  const int32_t newIn = record.newInPoint, newDuration = record.newDuration;
  // Written back only on a change, since a trip through whole frames could round a time that the
  // plug-in accepted.
  if (newIn != record.inPoint) ioIn = base.TimeOf(newIn);
  // A clamped duration is the plug-in's answer too.
  if (newDuration != base.Units(ioDuration)) ioDuration = base.TimeOf(newDuration);
  return true;
}

ZNK::Result FileImporter::TrimFile(const MF::BinaryData& inPrivateData,
                                   const UTF16String& inDestination, ZNK::Time inIn,
                                   ZNK::Time inDuration, bool inFirstFlag, bool inSecondFlag,
                                   IMediaTrim::ProgressCallback inCallback, void* inUser) {
  // The trim reads the source while it writes the destination, so they must not be one file, under
  // whatever name.
  if (SameFile(GetFilePath(), inDestination)) return ZNK::FileResultFromErrno(EINVAL);
  ProgressScope scope(*this, inCallback, inUser);
  // Has to be reset before the plug-in runs, because the flag decides below between cancelled and
  // failed.
  mProgressStopped.store(false);
  const TimeBase base = GetTimeBase();
  if (IsStillSequence()) {
    if (NumberedStills::CountNumberedStillsFrames(GetFilePath()) <= 0)
      return kMLResult_FileNotFound;
    // The new sequence begins at the destination's own number. A range that runs past the last
    // file fails at the first missing frame, and CopyFrames then removes the frames it wrote.
    return CopyFrames(GetFilePath(), inDestination, inIn.ToFrame64(base.mRate),
                      inDuration.ToFrame64(base.mRate));
  }
  const UTF16String destination = ZNK::PathUtils::ToNormalizedPath(inDestination);
  ImporterTrimFileRecord record{};
  record.hostPrivateData = FirstByte(inPrivateData);
  record.inPoint = base.Units(inIn);
  record.duration = base.Units(inDuration);
  record.secondFlag = inSecondFlag ? 1 : 0;
  record.firstFlag = inFirstFlag ? 1 : 0;
  // Points into the local string above, which outlives the trim.
  record.destinationPath = destination.c_str();
  record.scale = base.mScale;
  record.sampleSize = base.mSampleSize;
  record.progress = &FileImporter::PluginProgressCallback;
  record.progressUser = static_cast<IMediaTrim*>(this);
  ImporterInstanceRef first = GetInstance(0);
  if (!first) throw ZNK::NullInterfaceException();
  // The instances stay open, and the metadata manager keeps off the file, until the end.
  // Periods begin before any importer lock is taken, and no lock is held over the trim.
  std::vector<std::unique_ptr<UnquietPeriodGuard>> periods;
  for (ImporterInstanceRef& instance : GetInstances())
    periods.push_back(std::make_unique<UnquietPeriodGuard>(instance.Get(), 0));
  const int32_t answer = first->TrimFile(inPrivateData, &record);
  switch (answer) {
    case kImporterErrorNone:
      // The closing report of 100 of 100 gives the caller a last say: a stop here turns a finished
      // trim into a cancelled one. An exception in the callback gives -1, which is not 0 and so
      // counts as success.
      return PluginProgressCallback(100, 100, record.progressUser) == 0 ? kMLResult_Cancelled
                                                                        : kMLResult_Success;
    case kImporterTrimErrorNotPossible:
      return kMLResult_TrimNotPossible;
    case kImporterTrimErrorUnsupportedFormat:
      return kMLResult_TrimUnsupportedFormat;
    case kImporterTrimErrorFailed:
      return kMLResult_TrimFailed;
    default:
      // A plug-in that stopped because the caller asked it to was cancelled, not broken.
      return mProgressStopped.load() ? kMLResult_Cancelled : kMLResult_ImporterGeneralError;
  }
}

// Tells whether the whole of a medium could be trimmed, without writing anything. Media info that
// is not a FileImporter, or lacks IMediaTrim, gives false.
bool FileImporter::CanTrimMedia(const ZNK::InterfaceRef<BE::IMedia>& inMedia,
                                const MF::BinaryData& inPrivateData, bool inVideo,
                                bool inSecondFlag) {
  if (!inMedia) return false;
  const BE::MediaInfoRef info = inMedia->GetMediaInfo();
  if (!ZNK::InterfaceRef<IMediaTrim>::Query(info.Get())) return false;
  const FileImporterRef importer = AsFileImporter(info);
  if (!importer) return false;
  // Without a trimming plug-in, IsTrimmable is true only for a still sequence, and no range needs
  // checking.
  if (!importer->CanTrim()) return importer->IsTrimmable();
  const BE::MediaStreamRef stream =
      inMedia->GetStream(inVideo ? BE::kMediaType_Video : BE::kMediaType_Audio, 0);
  const MF::SourceRef source =
      stream ? MF::SourceRef::Query(stream->GetSource().Get()) : MF::SourceRef();
  if (!source) return false;
  // The range is the full length of the source. Both values are scratch: whatever the plug-in
  // moves them to is dropped, and only its yes or no is returned.
  ZNK::Time in = ZNK::kTime_Zero, duration = source->GetDuration();
  return importer->CheckTrimRange(inPrivateData, inVideo, inSecondFlag, in, duration);
}

ZNK::Result FileImporter::TrimIntoProject(const ZNK::InterfaceRef<BE::IProject>& inProject,
                                          const ZNK::InterfaceRef<BE::IMedia>& inMedia,
                                          const UTF16String& inDestination, ZNK::Time inIn,
                                          ZNK::Time inDuration, const MF::BinaryData& inPrivateData,
                                          bool inFirstFlag, bool inSecondFlag,
                                          IMediaTrim::ProgressCallback inCallback, void* inUser) {
  PLV_INPUT_CONTRACT(inProject != nullptr);
  const BE::ProjectSettingsRef settings = inProject->GetSettings();
  if (!settings) throw ZNK::NullInterfaceException();
  // The clip is a way to reach the media info, which names the importer that does the trimming. An
  // empty clip or media falls through to the unsupported result below.
  const BE::MasterClipRef clip =
      BE::MasterClipFactory::CreateMasterClip(settings->GetMasterClipOptions(), {inMedia});
  const BE::MediaRef media = clip ? BE::MasterClipUtils::GetMedia(clip) : BE::MediaRef();
  const BE::MediaInfoRef info = media ? media->GetMediaInfo() : BE::MediaInfoRef();
  // Nothing to trim is no success.
  if (!info) return kMLResult_ImporterUnsupported;
  FileImporterRef trimmer = AsFileImporter(info);
  // Media info of another kind leaves the work to this importer.
  if (!trimmer) trimmer = FileImporterRef(this);
  const ZNK::Result result = trimmer->TrimFile(inPrivateData, inDestination, inIn, inDuration,
                                               inFirstFlag, inSecondFlag, inCallback, inUser);
  // A trim the caller stopped is no failure to report.
  if (result == kMLResult_Cancelled) return kMLResult_Success;
  // A sequence gets no logging data; for other files it is read from the importer that did the
  // trim.
  if (result >= 0 && !trimmer->IsStillSequence())
    trimmer->CarryLoggingDataOver(settings, inDestination, inIn);
  return result;
}

// Opens the trimmed file as new media and gives it this file's timecodes, tape names and comment.
// The trim has already succeeded by now, so a missing factory or a file that cannot be opened ends
// the work quietly.
void FileImporter::CarryLoggingDataOver(const BE::ProjectSettingsRef& inSettings,
                                        const UTF16String& inDestination, ZNK::Time inIn) {
  const auto audio = ZNK::InterfaceRef<BE::IProjectAudioSettings>::Query(inSettings.Get());
  if (!audio) throw ZNK::NullInterfaceException();
  const ZNK::InterfaceRef<ImporterFactory> factory = GetImporterFactory();
  if (!factory) return;
  bool flag = false;
  BE::MediaInfoRef info;
  MF::BinaryData privateData;
  ImporterPreferences preferences;
  if (ZNK::Failed(factory->CreateMediaInfo(
          inDestination, inSettings->GetVideoFrameRate(), audio->GetSampleRate(),
          inSettings->GetVideoFrameBounds(), inSettings->GetVideoPixelAspectRatio(), false, flag,
          info, privateData, preferences, true)))
    return;
  const FileImporterRef trimmed = AsFileImporter(info);
  if (!trimmed) return;
  ZNK::Time start = GetStartTimecode(), alternate = GetAltTimecode();
  const UTF16String comment = GetLogComment(), tape = GetTapeName(),
                    alternateTape = GetAltTapeName();
  // If nothing is set here, SetLoggingInfo is not called, so no empty values are written over the
  // new file's own.
  if (IsSetTimecode(start) || IsSetTimecode(alternate) || !comment.empty() || !tape.empty() ||
      !alternateTape.empty()) {
    // The new file starts at the in point of this one.
    if (IsSetTimecode(start)) start = start + inIn;
    if (IsSetTimecode(alternate)) alternate = alternate + inIn;
    // The project's rate is only the default; a file with a video source uses its own.
    ZNK::FrameRate rate = inSettings->GetVideoFrameRate();
    if (GetStreamCount(BE::kMediaType_Video) != 0)
      if (BE::VideoSourceRef video{GetStream(BE::kMediaType_Video, 0)})
        rate = video->GetFrameRate();
    trimmed->SetLoggingInfo(start, alternate, tape, alternateTape, comment, rate, true);
  }
  // Done even when there was no logging data to pass on.
  trimmed->NotifyInstances(inDestination, privateData);
}

UTF16String FileImporter::GetTrimmedStillFileName(const UTF16String& inName, ZNK::Time inDuration) {
  VideoImporterStreamRef video =
      StreamOfSource<VideoImporterStream>(GetStream(BE::kMediaType_Video, 0));
  if (!video) throw ZNK::NullInterfaceException();
  const int64_t frames = inDuration.ToFrame64(video->GetFrameRate());
  UTF16String name;
  // The name is built in this file's own directory from inName, with a start of 1 and the trimmed
  // length in frames, cut to what 32 bits hold.
  NumberedStills::GenerateNumberedFileName(
      ZNK::PathUtils::AddTrailingSlash(ZNK::PathUtils::GetFullDirectoryPart(GetFilePath())) +
          inName,
      1, int32_t(std::min<int64_t>(frames, INT32_MAX)), name);
  return name;
}

}  // namespace ML
