// What a plug-in or a file hands over as metadata records: the creator-atom and project-link
// records, the time ranges and logging record of the plug-in, and the blobs that carry pixel
// aspect, field order and alpha. Any bytes are decoded or refused without reading past them.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "Importer/EmbeddedAtoms.h"
#include "Importer/FileImporter.h"
#include "Importer/FileImporterBlobs.h"
#include "MF/BinaryData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
  CreatorAtomRecord creator;
  CR8R_ReadCreatorAtom(inData, inSize, &creator);
  ProjectLinkAtomRecord link;
  EMBED_ReadProjectLinkAtom(inData, inSize, &link);

  std::vector<std::pair<ZNK::Time, ZNK::Time>> ranges;
  ML::FileImporter::DecodeTimeRanges(inData, inSize, ranges);
  ML::FileImporter::LoggingRecordValues logging;
  ML::FileImporter::DecodeLoggingRecord(inData, inSize, logging);

  const MF::BinaryData blob = inSize ? MF::BinaryData(inData, inSize) : MF::BinaryData();
  MF::PixelAspectRatio ratio;
  ML::FileImporterBlobs::DecodePixelAspectRatio(blob, ratio);
  using Blobs = ML::FileImporterBlobs;
  for (uint32_t key : {Blobs::kKeyFiel, Blobs::kKeyFIEL, Blobs::kKeySVLC}) {
    int32_t field = 0;
    Blobs::DecodeFieldType(key, blob, field);
  }
  Blobs::AlphaInfo alpha;
  Blobs::DecodeAlpha(blob, alpha);
  return 0;
}

namespace {

std::string Bytes(std::initializer_list<uint32_t> inWords) {
  std::string bytes;
  for (uint32_t w : inWords) bytes.append(reinterpret_cast<const char*>(&w), 4);
  return bytes;
}

}  // namespace

std::vector<std::string> OstravinFuzz::Seeds() {
  CreatorAtomRecord creator{};
  CR8R_InitializeCreatorAtom(&creator);
  ProjectLinkAtomRecord link{};
  EMBED_InitializeProjectLinkAtom(&link);
  return {
      std::string(reinterpret_cast<const char*>(&creator), sizeof creator),
      std::string(reinterpret_cast<const char*>(&link), sizeof link),
      Bytes({30000, 1001, 0, 1001, 2002, 5005}),  // time ranges
      Bytes({1, 1, 10, 11}),                      // a pixel aspect record
      std::string(160, 'a'),
  };
}
