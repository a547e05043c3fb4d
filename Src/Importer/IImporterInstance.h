#pragma once
// One opening of a media file by an importer plug-in: every per-file plug-in call goes
// through an instance, which builds the call's records, translates the plug-in's answers
// and keeps the file open while some thread declares an unquiet period.
//
// "Raw" answers are the plug-in's own numbers (a failure of the host's own before the call
// comes as a plug-in number that translates to it); the others are result codes. Everything
// that talks to the plug-in about this file holds the instance's lock (GetCriticalSection).
// A thread declares use of the file (UnquietPeriodBegin) before it takes any importer lock.

#include <cstdint>

#include "Importer/IImporterModulePrivate.h"
#include "Importer/MediaDate.h"
#include "MF/BinaryData.h"
#include "Pilvart/Strings.h"
#include "SDK/ImporterFileInfo.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Time.h"

namespace ML {

struct IImporterInstance : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("1E4236F7-FF7B-4D1B-BF30-16C41FBBA50B");

  virtual ZNK::CriticalSection& GetCriticalSection() = 0;
  virtual void GetModule(ZNK::InterfaceRef<IImporterModulePrivate>& outModule) = 0;
  virtual int32_t GetFileType() = 0;
  virtual bool HasNoFileReference() = 0;
  virtual void* GetPrivateData() = 0;
  virtual void SetPrivateData(void* inPrivateData) = 0;

  // Opens the file through the plug-in (selector 39), adds the instance to the
  // most-recently-used set and registers the open file. outProcessHandle receives the
  // module's handle for the opening. 0 on success.
  virtual ZNK::Result Open(const ImporterOpenValues& inValues, intptr_t* outProcessHandle) = 0;
  // Opens a quiet instance again; the caller holds the lock (UnquietPeriodBegin does).
  virtual ZNK::Result Reopen(bool inReopenFlag) = 0;
  // Quiets the instance, then the plug-in closes the file and drops its instance data
  // (selector 9). kMLResult_FileBusy or kMLResult_Timeout while another thread uses the
  // file; the instance then stays open.
  virtual ZNK::Result Close() = 0;

  virtual void GetInstanceString(Pilvart::UTF16String& outString) = 0;
  virtual void SetInstanceString(const Pilvart::UTF16String& inString) = 0;
  virtual void GetFilePath(Pilvart::UTF16String& outPath) = 0;
  virtual void SetFilePath(const Pilvart::UTF16String& inPath) = 0;
  virtual bool GetIsValid() = 0;
  virtual void SetIsValid(bool inValid) = 0;
  virtual void GetCurrentFilePath(Pilvart::UTF16String& outPath) = 0;

  // The generic call: p1 = the file reference, p2 = inRecord. Selectors 39, 43 and 44
  // answer kMLResult_Success without a call; an exception below counts as plug-in error 2.
  virtual ZNK::Result CallModuleSelector(const MF::BinaryData& inData, int32_t inSelector,
                                         void* inRecord, const ZNK::Guid& inOperationID,
                                         int32_t inValue) = 0;
  // Selector 40 without an unquiet period, any other inside one; raw. Not in
  // separate-process mode.
  virtual int32_t UnquietAndCallImportModuleInstance(int32_t inSelector, intptr_t inParam1,
                                                     void* inParam2, bool inUseFileReference,
                                                     int32_t inUnquietArgument) = 0;
  // A request to the plug-in's asynchronous importer, created on first use (selector 46).
  virtual ZNK::Result CallAsyncModule(int32_t inCode, void* inRecord, const MF::BinaryData* inData,
                                      const ZNK::Guid& inOperationID, int32_t inValue) = 0;

  // Quiets at once unless a thread is inside an unquiet period (kMLResult_FileBusy). 0 when
  // already quiet, kMLResult_Success when it quieted the instance.
  virtual ZNK::Result QuietIfPossible(int32_t inValue) = 0;
  // Waits up to inTimeoutMs (per attempt) for other threads' periods to end, then quiets
  // the instance (selector 8). kMLResult_FileBusy for a thread inside its own period.
  virtual ZNK::Result QuietSynchronous(int32_t inValue, int32_t inTimeoutMs) = 0;
  virtual ZNK::Result UnquietOnce(int32_t inArgument) = 0;
  // Periods nest on one thread and overlap across threads; each successful begin needs
  // one end on the same thread. Begin reopens a quiet instance.
  virtual ZNK::Result UnquietPeriodBegin(int32_t inArgument) = 0;
  virtual void UnquietPeriodEnd() = 0;

  // Selector 55: the file's recording date and time of day. kMLResult_ImporterUnsupported
  // for any plug-in failure or an answer that is not a valid date and time.
  virtual ZNK::Result GetTimeInfo(const MF::BinaryData& inData, MediaDate& outDate,
                                  ZNK::Time& outTimeOfDay) = 0;
  // Selectors 43, 44 and 42 inside an unquiet period; raw, also for the begin's failure
  // when no period could begin (the plug-in is then not called).
  virtual int32_t CallSelectorWithFileRecord43(const MF::BinaryData& inData, void* inRecord) = 0;
  virtual int32_t TrimFile(const MF::BinaryData& inData, void* inRecord) = 0;
  virtual int32_t CallSelectorWithFileRecord42(const MF::BinaryData& inData, void* inRecord) = 0;
  // Static selector 38 (settings exchange and path resolution) through inModule, or the
  // instance's module when null; a path the plug-in returns becomes the file path.
  virtual ZNK::Result ResolveFilePath(void* inValue, IImporterModulePrivate* inModule) = 0;
  // Selector 37. The values go to the module untouched.
  virtual ZNK::Result GetFileInfo(intptr_t inValue1, intptr_t inValue2, SDKFileInfoRecord& ioRecord,
                                  intptr_t inValue3, intptr_t inValue4) = 0;
  // 0, or -1 (nothing changed) for counts above 1000 or below 0.
  virtual int32_t SetFileCount(int32_t inCount) = 0;
  virtual int32_t GetFileCount() = 0;
  // Selector 48.
  virtual ZNK::Result DoDeferredProcessing(const MF::BinaryData& inData, void* inRecord) = 0;
  virtual intptr_t GetImporterProcessHandle() = 0;
  virtual bool GetCanBeQuieted() = 0;
  virtual int32_t CancelOperation() = 0;
  virtual void GetOperationGuid(ZNK::Guid& outGuid, const MF::BinaryData& inData,
                                const ZNK::Guid& inStreamGuid, int32_t inIndex,
                                void* inRequest) = 0;
  virtual ZNK::Result GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) = 0;
};

using ImporterInstanceRef = ZNK::InterfaceRef<IImporterInstance>;

}  // namespace ML
