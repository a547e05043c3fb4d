#pragma once
// The host's importer instance: one opening of a file by a plug-in, with the plug-in's
// instance data and file reference, the instance's lock, and whether the file is open
// (unquiet) or closed with its instance data kept (quiet). Instances are quieted when they
// fall out of the most-recently-used set, when the open-file manager asks for the file and
// when their importer asks; the next unquiet period reopens them.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "Importer/IImporterInstance.h"
#include "MF/IOpenFileOwner.h"
#include "Pilvart/Threads.h"
#include "SDK/ImporterAsync.h"
#include "SDK/ImporterRecords.h"
#include "WaitableEvent.h"
#include "ZNK/WeakReference.h"

namespace ML {

class ImporterInstance final
    : public ZNK::WeakObject<IImporterInstance, ZNK::IWeakReferenceCapable, MF::IOpenFileOwner> {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("CDE52427-27B6-4257-AF27-4CC429CF3C1D");

  static ZNK::InterfaceRef<ImporterInstance> Create();

  // Keeps the module and the values; the file path becomes the module's title until the
  // caller sets the real one. ZNK::NullInterfaceException when the module is no media
  // module.
  void Initialize(ZNK::InterfaceRef<IImporterModulePrivate> inModule, int32_t inFileType,
                  bool inFileless, int32_t inCreationValue);

  // ZNKUnknown: also answers the class ID.
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // IImporterInstance
  ZNK::CriticalSection& GetCriticalSection() override { return mLock; }
  void GetModule(ZNK::InterfaceRef<IImporterModulePrivate>& outModule) override;
  int32_t GetFileType() override { return mFileType; }
  bool HasNoFileReference() override { return mFileRef == kImporterNoFileRef; }
  void* GetPrivateData() override { return mPrivateData; }
  void SetPrivateData(void* inPrivateData) override { mPrivateData = inPrivateData; }
  ZNK::Result Open(const ImporterOpenValues& inValues, intptr_t* outProcessHandle) override;
  ZNK::Result Reopen(bool inReopenFlag) override;
  ZNK::Result Close() override;
  void GetInstanceString(Pilvart::UTF16String& outString) override;
  void SetInstanceString(const Pilvart::UTF16String& inString) override;
  void GetFilePath(Pilvart::UTF16String& outPath) override;
  void SetFilePath(const Pilvart::UTF16String& inPath) override;
  bool GetIsValid() override;
  void SetIsValid(bool inValid) override;
  void GetCurrentFilePath(Pilvart::UTF16String& outPath) override { GetFilePath(outPath); }
  ZNK::Result CallModuleSelector(const MF::BinaryData& inData, int32_t inSelector, void* inRecord,
                                 const ZNK::Guid& inOperationID, int32_t inValue) override;
  int32_t UnquietAndCallImportModuleInstance(int32_t inSelector, intptr_t inParam1, void* inParam2,
                                             bool inUseFileReference,
                                             int32_t inUnquietArgument) override;
  ZNK::Result CallAsyncModule(int32_t inCode, void* inRecord, const MF::BinaryData* inData,
                              const ZNK::Guid& inOperationID, int32_t inValue) override;
  ZNK::Result QuietIfPossible(int32_t inValue) override;
  ZNK::Result QuietSynchronous(int32_t inValue, int32_t inTimeoutMs) override;
  ZNK::Result UnquietOnce(int32_t inArgument) override;
  ZNK::Result UnquietPeriodBegin(int32_t inArgument) override;
  void UnquietPeriodEnd() override;
  ZNK::Result GetTimeInfo(const MF::BinaryData& inData, MediaDate& outDate,
                          ZNK::Time& outTimeOfDay) override;
  int32_t CallSelectorWithFileRecord43(const MF::BinaryData& inData, void* inRecord) override;
  int32_t TrimFile(const MF::BinaryData& inData, void* inRecord) override;
  int32_t CallSelectorWithFileRecord42(const MF::BinaryData& inData, void* inRecord) override;
  ZNK::Result ResolveFilePath(void* inValue, IImporterModulePrivate* inModule) override;
  ZNK::Result GetFileInfo(intptr_t inValue1, intptr_t inValue2, SDKFileInfoRecord& ioRecord,
                          intptr_t inValue3, intptr_t inValue4) override;
  int32_t SetFileCount(int32_t inCount) override;
  int32_t GetFileCount() override { return mFileCount.load(); }
  ZNK::Result DoDeferredProcessing(const MF::BinaryData& inData, void* inRecord) override;
  intptr_t GetImporterProcessHandle() override { return mProcessHandle; }
  bool GetCanBeQuieted() override { return mCanBeQuieted.load(); }
  int32_t CancelOperation() override;
  void GetOperationGuid(ZNK::Guid& outGuid, const MF::BinaryData& inData,
                        const ZNK::Guid& inStreamGuid, int32_t inIndex, void* inRequest) override;
  ZNK::Result GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override;

  // MF::IOpenFileOwner: never waits. -1 for a non-zero flag or when another thread holds
  // the lock; otherwise QuietIfPossible's answer.
  int32_t CloseIfIdle(uint32_t inFlag) override;

  // Whether the file is closed with its instance data kept.
  bool IsQuiet();

  // Test seam: told of every declared use of the file, with the path given to the
  // metadata manager, just before the manager is told. Null removes it.
  struct FileUseHooks {
    virtual ~FileUseHooks() = default;
    virtual void Began(ImporterInstance& inInstance, const Pilvart::UTF16String& inPath) = 0;
    virtual void Ended(ImporterInstance& inInstance, const Pilvart::UTF16String& inPath) = 0;
  };
  static FileUseHooks* SetFileUseHooksForTesting(FileUseHooks* inHooks);

  // Public for ZNK::MakeWeakObject; make instances with Create.
  ImporterInstance();
  ~ImporterInstance() override;

 private:
  Pilvart::UTF16String NormalizedFilePath();
  IImporterModulePrivate& Module();
  // The open record of Open and Reopen; inPath must outlive the call.
  ImporterOpenRecord MakeOpenRecord(const Pilvart::UTF16String& inPath, bool inReopen);
  ImporterFileAccessRecord MakeFileAccessRecord(const Pilvart::UTF16String& inPath,
                                                int32_t inFileType);
  // After a successful open: the set, then the open-file manager when there is a file.
  void OpenSucceeded();
  // The lock is held and no thread is inside a period.
  ZNK::Result QuietLocked();
  void Unregister();
  void BeganFileUse(const Pilvart::UTF16String& inPath);
  void EndedFileUse(const Pilvart::UTF16String& inPath);
  // Raw answer of a selector sent inside an unquiet period with the file-access record;
  // a plug-in failure number for the begin's failure when the period could not begin.
  int32_t CallWithFileRecord(int32_t inSelector, const MF::BinaryData& inData, void* inRecord,
                             bool inAccessRecordFirst);

  ZNK::InterfaceRef<IImporterModulePrivate> mModule;
  int32_t mFileType = 0;
  bool mFileless = false;
  intptr_t mFileRef = kImporterNoFileRef;
  std::mutex mTextMutex;  // guards the three texts
  Pilvart::UTF16String mFilePath;
  Pilvart::UTF16String mInstanceString;
  void* mPrivateData = nullptr;
  int32_t mCreationValue = 0;
  ZNK::CriticalSection mLock;
  bool mQuiet = true;
  intptr_t mProcessHandle = 0;
  // Per thread inside a period: the paths the metadata manager was told at each begin,
  // innermost last (the thread's count is their number), so that every end names the path
  // its begin named.
  std::map<Pilvart::threads::ThreadID, std::vector<Pilvart::UTF16String>> mUnquietCount;
  WaitableEvent mNoUnquietEvent{true};
  std::atomic<int32_t> mFileCount{1};
  std::atomic<bool> mCanBeQuieted{false};
  ImporterAsyncEntryFunc mAsyncEntry = nullptr;
  void* mAsyncPrivate = nullptr;
  bool mRegistered = false;
  Pilvart::UTF16String mPluginInstanceString;
  bool mValid = true;
};

}  // namespace ML
