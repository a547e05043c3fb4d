#pragma once
// The media cache database: which cache file (".cfa", ".pek") belongs to which media
// stream, kept in SQLite in the media cache folder so that a later process finds the files
// again. An entry is a hint only: callers validate the file it names before using it.
//
// A database file that cannot be opened or read, or that another program made, is
// reported once per process and left as it is; lookups then fail and registrations are
// dropped, so the caller conforms anew.
//
// Threads: any. Each call opens the database for its own use; SQLite serialises writers,
// also across processes.

#include <cstdint>

#include "Pilvart/Strings.h"
#include "ZNK/Guid.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Result.h"

namespace ML {

struct IMediaCacheDatabase : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("72369F05-706F-4E24-BD79-6FA013A8D411");
  // 0 and the registered path, or a failure when nothing is registered or the database
  // cannot be read.
  virtual ZNK::Result Lookup(const ZNK::Guid& inDocumentID, const ZNK::Guid& inContentStateID,
                             uint32_t inStreamIndex, const Pilvart::UTF16String& inKey,
                             Pilvart::UTF16String& outPath) = 0;
  // Replaces an earlier entry of the same document, content, stream and key.
  virtual void Register(const ZNK::Guid& inDocumentID, const ZNK::Guid& inContentStateID,
                        const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
                        const Pilvart::UTF16String& inKey, const Pilvart::UTF16String& inFilePath,
                        int32_t inFlags) = 0;
};

inline constexpr char kMediaCacheDatabaseClassIDText[] = "102BFB4C-1980-4e77-87DF-17B03D5B09DB";
// The file's name inside the media cache folder.
inline constexpr char kMediaCacheDatabaseFileName[] = "MediaCache.sqlite";

namespace MediaCacheDatabase {

// Registers the class under kMediaCacheDatabaseClassIDText; a repeat changes nothing.
void RegisterClass();
// How many unusable database files this process has reported.
uint32_t GetReportedFaultCount();

}  // namespace MediaCacheDatabase

}  // namespace ML
