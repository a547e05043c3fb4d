// The file-info record as a plug-in leaves it: the host's checks, its bounded texts and the
// audio stream's reading of it. The input is a flags byte, then the record's bytes (the
// rest zero).

#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "Importer/AudioImporterStream.h"
#include "Importer/SDKFileInfoRecord.h"
#include "ZNK/FrameRate.h"

namespace {

using OstravinFuzz::Check;

// The rates of the importer's first video stream an audio-only group may be given.
constexpr ZNK::FrameRate kReferenceRates[] = {ZNK::kFrameRate_Zero, ZNK::kFrameRate_VideoPAL,
                                              ZNK::kFrameRate_VideoNTSC, ZNK::kFrameRate_23976};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
  OstravinFuzz::Input input(inData, inSize);
  const uint8_t flags = input.Take<uint8_t>();
  ML::SDKFileInfoRecord record;
  std::memset(&record, 0, sizeof record);
  const std::string_view bytes = input.TakeBytes(sizeof record);
  std::memcpy(&record, bytes.data(), bytes.size());

  ML::ValidateFileInfoRecord(record);
  ML::CheckFileInfoImageSize(record);
  // The texts never run past their fields.
  Check(ML::GetFileInfoInstanceString(record).size() <= kSDKFileInfoInstanceStringLength);
  Check(ML::GetFileInfoStreamGroupText(record).size() <= kSDKFileInfoStreamGroupTextLength);

  auto stream = ML::AudioImporterStream::Create();
  stream->Initialize(record, nullptr, flags & 1, flags & 2, kReferenceRates[(flags >> 2) & 3]);
  stream->GetDuration();
  return 0;
}

namespace {

std::string Case(uint8_t inFlags, const ML::SDKFileInfoRecord& inRecord) {
  std::string bytes(1, char(inFlags));
  bytes.append(reinterpret_cast<const char*>(&inRecord), sizeof inRecord);
  return bytes;
}

}  // namespace

std::vector<std::string> OstravinFuzz::Seeds() {
  std::vector<std::string> seeds;
  ML::SDKFileInfoRecord record;
  ML::SeedFileInfoRecord(record, ZNK::kFrameRate_VideoPAL, ZNK::kFrameRate_Audio48000,
                         ZNK::ParamRect<ZNK::CRect>(0, 0, 1920, 1080), MF::kPixelAspectRatio_Square,
                         false);
  record.hasVideo = 1;
  record.hasAudio = 1;
  record.videoDuration = 250;
  record.audioDuration = 480000;
  record.audioChannelCount = 2;
  ML::SetFileInfoInstanceString(record, u"instance");
  seeds.push_back(Case(0, record));

  record.hasVideo = 0;
  seeds.push_back(Case(4, record));  // audio only, after a video group at 25 frames
  record.isStill = 1;
  seeds.push_back(Case(3, record));  // a still, legacy and synthetic
  record.isStill = 0;
  record.hasVideo = 1;
  record.durationMode = 2;
  record.imageWidth = 65536;
  record.imageHeight = 65536;
  seeds.push_back(Case(8, record));
  return seeds;
}
