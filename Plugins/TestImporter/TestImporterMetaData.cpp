/*
 * Answers metadata reads from the script's blobs and logs what metadata writes carry. Both
 * selectors work on a local copy of the host's record, and only the read copies it back. A write
 * leaves the script as it is, so a later read does not return the written bytes.
 */
#include "TestImporterMetaData.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "SDK/ImporterEntry.h"
#include "SDK/ImporterMetaData.h"

namespace TestImporter {
namespace {

// The highest byte comes first, so 0x41424344 reads "ABCD", the same order in which the script
// parser builds its keys.
std::string KeyText(std::uint32_t inKey) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((inKey >> shift) & 0xff);
  return text;
}

std::string Hex(const unsigned char* inBytes, std::size_t inSize) {
  std::string text;
  // Two digits and the terminating NUL.
  char pair[3];
  for (std::size_t i = 0; i < inSize; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", inBytes[i]);
    text += pair;
  }
  return text;
}

}  // namespace

std::int32_t GetMetaData(const Script& inScript, void*, void* inP2, LogFields& ioFields) {
  if (!inP2) return kImporterErrorUnsupported;
  ImporterMetaDataRecord record;
  std::memcpy(&record, inP2, sizeof record);
  ioFields.emplace_back("key", KeyText(record.key));
  ioFields.emplace_back("byteCount", std::to_string(record.byteCount));
  ioFields.emplace_back("buffer", record.buffer ? "set" : "null");
  auto blob = inScript.metaDataBlobs.find(record.key);
  const std::string bytes = blob == inScript.metaDataBlobs.end() ? std::string() : blob->second;
  // The size call: the scripted size, when given, replaces the blob's real one, so the host can be
  // told more or less than will follow.
  if (!record.buffer) {
    record.byteCount =
        inScript.metaDataReportedBytes.value_or(static_cast<std::uint32_t>(bytes.size()));
  } else {
    // Never more than the host's buffer holds, whatever the size reported.
    std::memcpy(record.buffer, bytes.data(), std::min<std::size_t>(bytes.size(), record.byteCount));
    // Until this assignment byteCount is the host's capacity, so the copy above must come first. A
    // 10-byte blob and a capacity of 4 give 4 bytes and a count of 4, unless the script sets the
    // count.
    record.byteCount = inScript.metaDataWrittenBytes.value_or(
        static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), record.byteCount)));
  }
  // Without this the host would not see the new byteCount.
  std::memcpy(inP2, &record, sizeof record);
  return kImporterErrorNone;
}

std::int32_t SetMetaData(const Script&, void*, void* inP2, LogFields& ioFields) {
  if (!inP2) return kImporterErrorUnsupported;
  ImporterMetaDataRecord record;
  std::memcpy(&record, inP2, sizeof record);
  ioFields.emplace_back("key", KeyText(record.key));
  ioFields.emplace_back("byteCount", std::to_string(record.byteCount));
  ioFields.emplace_back(
      "bytes",
      record.buffer ? Hex(static_cast<const unsigned char*>(record.buffer), record.byteCount) : "");
  return kImporterErrorNone;
}

}  // namespace TestImporter
