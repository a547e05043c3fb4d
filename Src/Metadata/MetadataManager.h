#pragma once
// The one place where the host reads XMP out of media files and writes it back. Writes are
// asynchronous: a scheduled packet becomes the file's pending metadata, which every read of
// the path answers at once, and a worker thread of the manager writes it into the file when
// nobody uses the file, retrying later while the file is busy. Periods of file use (an
// importer instance that has the file open for its plug-in) and writes exclude each other.
//
// Process-wide; every operation may be called from any host thread. Paths are normalised
// by NormalizePath on entry, so callers may pass them as they have them.

#include <boost/function.hpp>
#include <cstdint>
#include <vector>

#include "MF/BinaryData.h"
#include "Pilvart/Strings.h"
#include "XMPToolkit/XMPToolkit.h"
#include "ZNK/Guid.h"
#include "ZNK/Result.h"

namespace ML::MetadataManager {

// Told the final result of a scheduled write, later, on the main (UI) thread.
using WriteDoneCallback = boost::function<void(int32_t inResult)>;

// The form in which paths enter the manager's tables: ZNK::PathUtils::ToNormalizedPath,
// and for ".mov" and ".dv" files the UNC prefix stripped.
Pilvart::UTF16String NormalizePath(const Pilvart::UTF16String& inPath);

// Hands a complete serialised packet over for writing into the file. Answers 0 when it was
// scheduled, kMLResult_Failed when no file handler knows the file, the worker cannot be
// started or the manager is shut down, kMLResult_OutOfMemory when the job cannot be made.
// A job still waiting for the same path is superseded: told kMLResult_Failed. inRetryLimit
// -1 retries without limit; inExpectedModificationTime (a file time, 0 for none) is the
// modification time the file had when the packet was made: a file changed since is not
// written (kMLResult_FileBusy). With inNotifyBackend, the project model's media file
// manager is handed the path on the main thread.
ZNK::Result ScheduleWrite(const Pilvart::UTF16String& inPath, const std::vector<uint8_t>& inPacket,
                          const ZNK::Guid& inDocumentID, const ZNK::Guid& inContentStateID,
                          bool inNotifyBackend, WriteDoneCallback inOnDone, int32_t inRetryLimit,
                          uint64_t inExpectedModificationTime);

// The file's XMP packet: the pending one when a write is pending (unless the file changed
// since that packet was made), else read from the file. outWritable tells whether the
// manager can write the file's XMP; outIDsUnreliable whether the packet lacks a content
// change ID (or the document is dirty). With inAddMissingIDs, a writable file that lacks
// IDs gets them in the packet and has the packet scheduled for writing back. Answers 0 when
// a packet was produced, else kMLResult_Failed. Waits while the file is being written.
ZNK::Result ReadMetadataFromPath(const Pilvart::UTF16String& inPath, bool inAddMissingIDs,
                                 MF::BinaryData& outPacket, bool* outWritable = nullptr,
                                 bool* outIDsUnreliable = nullptr);

// Declare a period of use of the file: no write touches the file until the matching end.
// Begin waits while the file is being written. An end without a begin does nothing.
// Periods nest and overlap; a thread calls begin before it takes any importer lock.
void BeginFileUse(const Pilvart::UTF16String& inPath);
void EndFileUse(const Pilvart::UTF16String& inPath);

// Stops the worker: a write under way is finished first, jobs still waiting are told
// kMLResult_Failed and their pending packets dropped, and schedules are refused until
// Startup. Reads and file use go on working.
void Shutdown();
// Takes schedules again after a Shutdown (they are taken from the start without it).
void Startup();

// True when the file-handler library has a handler for the file's format.
bool HasXMPFileHandler(const Pilvart::UTF16String& inPath);
// The file time (UTC) as a local date in the zone the process is in now, 30 seconds
// earlier (a file's own write comes after the metadata date it stores).
void FileTimeToXMPDateTime(uint64_t inFileTime, XMP_DateTime& outDateTime);
// ".mov", ".3gp", ".3g2", ".mp4", ".m4v", ".m4a" and ".dv" files, in any letter case.
bool IsQuickTimeFamilyPath(const Pilvart::UTF16String& inPath);

// What tests look at.
struct StateForTesting {
  bool mWorkerExists = false;
  bool mWorkerPosted = false;
  size_t mQueuedWorkerRuns = 0;  // queued on the worker and not yet started
  uint64_t mFinishedWorkerRuns = 0;
  size_t mWaitingJobs = 0;
  size_t mPendingPackets = 0;
  size_t mThreadsWaitingForWrite = 0;
  bool mLockHeldByCaller = false;
};
StateForTesting GetStateForTesting();

}  // namespace ML::MetadataManager
