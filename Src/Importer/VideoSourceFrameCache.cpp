/*
 * Hashes what identifies a decoded frame into a Guid and uses that Guid to reach the process's
 * shared frame cache. CacheFrame takes the format from the frame itself, while FindFrame tries the
 * formats its caller would accept. Both build their keys through MakeKey, so a change there moves
 * the storing and finding sides together.
 */
#include "Importer/VideoSourceFrameCache.h"

#include "Importer/Ostravin.h"
#include "VF/SharedVideoFrameCache.h"
#include "ZNK/Exception.h"
#include "ZNK/HashValue.h"

namespace ML {
namespace {

// Fixes the byte order by shifting, so the hashed bytes do not depend on the host: 0x01020304 is
// laid out as 04 03 02 01.
void PutLE32(uint8_t* outBytes, uint32_t inValue) {
  for (int i = 0; i < 4; ++i) outBytes[i] = uint8_t(inValue >> (8 * i));
}

}  // namespace

// The identifier is new for each object and takes no part in MakeKey, so two objects given the
// same arguments find each other's frames.
VideoSourceFrameCache::VideoSourceFrameCache() : mUniqueID(ZNK::Guid::CreateUnique()) {}

ZNK::Guid VideoSourceFrameCache::MakeKey(const ZNK::Guid& inStreamGuid,
                                         const BE::FrameFormat& inFormat, uint32_t inFrameNumber,
                                         const MF::BinaryData& inPrivateData) {
  ZNK::HashValue hash("VideoSourceFrameCache");
  const std::array<uint8_t, 16> guid = inStreamGuid.GetGUID();
  hash.Add(guid.data(), guid.size());

  // The fields are packed by hand so that no struct padding enters the hash; a negative edge such
  // as -1 becomes 0xFFFFFFFF.
  uint8_t format[20];
  PutLE32(format, inFormat.mPixelFormat);
  PutLE32(format + 4, uint32_t(inFormat.mFrameRect.left));
  PutLE32(format + 8, uint32_t(inFormat.mFrameRect.top));
  PutLE32(format + 12, uint32_t(inFormat.mFrameRect.right));
  PutLE32(format + 16, uint32_t(inFormat.mFrameRect.bottom));
  hash.Add(format, sizeof format);

  uint8_t frame[4];
  PutLE32(frame, inFrameNumber);
  hash.Add(frame, sizeof frame);

  // The private data goes last because only its length varies: the 16 + 20 + 4 bytes before it
  // always sit at the same offsets.
  hash.Add(inPrivateData.IsEmpty() ? nullptr : inPrivateData.Data(), inPrivateData.Size());
  return hash.ToGuid();
}

void VideoSourceFrameCache::CacheFrame(uint32_t inFrameNumber, MF::VideoFrameRef inFrame,
                                       const Pilvart::UTF16String&,
                                       const MF::BinaryData& inPrivateData,
                                       ZNK::Guid inStreamGuid) {
  // The test has to come first, since the next line already reads through the pointer.
  if (!inFrame) throw ZNK::NullInterfaceException();
  const BE::FrameFormat format{inFrame->GetPixelFormat(), inFrame->GetBounds()};
  VF::SharedVideoFrameCache::InsertIntoCache(
      inFrame, MakeKey(inStreamGuid, format, inFrameNumber, inPrivateData), kCachePriority);
  // The hook runs only after the insertion has returned, and a null hook is skipped.
  if (void (*hook)() = Ostravin::GetNotificationForImporterFrameCaching()) hook();
}

MF::VideoFrameRef VideoSourceFrameCache::FindFrame(uint32_t inFrameNumber,
                                                   const std::vector<BE::FrameFormat>& inFormats,
                                                   const MF::BinaryData& inPrivateData,
                                                   ZNK::Guid inStreamGuid) {
  // The order of the list is the order of preference. Each format costs one look-up and must match
  // the stored pixel format and all four edges; an empty list gives null.
  for (const BE::FrameFormat& format : inFormats) {
    MF::VideoFrameRef frame = VF::SharedVideoFrameCache::RetrieveFromCache(
        MakeKey(inStreamGuid, format, inFrameNumber, inPrivateData));
    if (frame) return frame;
  }
  return nullptr;
}

}  // namespace ML
