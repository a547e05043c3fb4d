#pragma once
// The importer module of one plug-in library in this process. Every call into the plug-in
// goes through CallSelector, which loads the plug-in on first use under the module lock,
// initialises it once, probes its SDK versions, lets the stress tester answer instead, and
// calls the entry inside a frame that turns an exception into the host's number 5.

#include <atomic>
#include <cstdint>

#include "Importer/ImporterModule.h"
#include "PluginSupport/IPlugin.h"
#include "PluginSupport/IPluginModule.h"
#include "SDK/ImporterEntry.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/Exception.h"

namespace ML {

// A plug-in whose library cannot be loaded or whose resources cannot be read.
class ImporterPluginFailure : public ZNK::Exception {
 public:
  ImporterPluginFailure() : ZNK::Exception("ML::PluginEntry failed!") {}
};

class LocalImporterModule final : public IPluginModule, public ImporterModule {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("81A222DE-3101-4FAD-93B1-3A56FDBEB76A");
  using ZNKCountThrough = IPluginModule;

  // Most format indexes asked of a plug-in that never ends its list.
  static constexpr int32_t kMaxFormatIndexes = 10000;

  static ZNK::InterfaceRef<LocalImporterModule> Create();

  // ZNKUnknown
  int32_t AddRef() override;
  int32_t Release() override;
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // IPluginModule
  Pilvart::UTF16String GetTypeName() override { return u"Importer"; }
  ZNK::Result WriteCache(ZNK::RegistryKey& ioKey, bool* outResult) override;
  ZNK::Result ReadCache(ZNK::RegistryKey& inKey) override;
  ZNK::Result GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override;
  void Unused(intptr_t) override {}

  // IMediaModule: the plug-in's names (ZNK::NullInterfaceException without a plug-in).
  void GetMatchName(Pilvart::UTF16String& outName) override;
  void GetTitle(Pilvart::UTF16String& outTitle) override;

  // IImporterModulePrivate
  int32_t CallStaticSelector(int32_t inSelector, void* inParam1, void* inParam2) override;
  int32_t CallInstanceSelector(intptr_t inProcessHandle, const MF::BinaryData* inData,
                               int32_t inSelector, void* inParam1, void* inParam2,
                               const ZNK::Guid& inOperationID, int32_t inValue) override;
  int32_t OpenFile(const ImporterOpenValues& inValues, void* inOpenRecord, void* inFileRefPointer,
                   intptr_t* outProcessHandle) override;
  int32_t GetFileInfo(intptr_t inValue1, intptr_t inValue2, void* inFileAccessRecord,
                      void* inFileInfoRecord, intptr_t* outProcessHandle, intptr_t inValue3,
                      intptr_t inValue4) override;
  int32_t ReopenFile(intptr_t inProcessHandle, void* inOpenRecord, void* inFileRefPointer) override;
  int32_t Reserved(intptr_t) override { return 0; }
  int32_t OpenFileless(const ImporterOpenValues& inValues, intptr_t* outProcessHandle) override;
  bool GetInitFailed() override { return mInitFailed; }
  void GetAcceleratorHandlerName(Pilvart::UTF16String& outName) override;
  void GetPluginPath(Pilvart::UTF16String& outPath) override;
  int32_t WriteMetaDataPacket(intptr_t, void*) override { return -1; }
  int32_t CancelOperation(intptr_t) override { return 0; }
  void GetOperationGuid(ZNK::Guid& outGuid, intptr_t, const MF::BinaryData&, const ZNK::Guid&,
                        int32_t, void*) override {
    outGuid = ZNK::Guid();
  }

  // Keeps the plug-in object (queried as ML::IPlugin) and tells it the importer type.
  void AttachPlugin(const ZNK::InterfaceRef<ZNKUnknown>& inPlugin);
  // Loads the plug-in and sends selector 0 with a fresh info record; throws
  // ImporterPluginFailure when the library cannot be loaded or its "IMPT" resource read.
  // A plug-in without SDK version 7 is shut down and answers kMLResult_ImporterUnsupported.
  ZNK::Result Initialize();
  // The one path into the plug-in; answers the plug-in's own number.
  int32_t CallSelector(int32_t inSelector, void* inParam1, void* inParam2);
  // One format: selectors 14 and 54. 301 past the last format.
  int32_t GetFileDesc(int32_t inIndex, FileDesc& outFormat);

  bool IsLoaded() const { return mLoaded.load(std::memory_order_acquire) != 0; }
  // The record every entry call gets (one per process).
  static ImporterStandardParms* GetStandardParms();

 protected:
  void EnsureVersionsKnown() override;

 private:
  LocalImporterModule();
  ~LocalImporterModule() override;

  // Loads and initialises the plug-in; the module lock is held. Selector 0 gets a copy of
  // the preset, or of the published record, which is published once the plug-in accepts.
  // 0 once loaded, else the number CallSelector answers.
  int32_t LoadLocked(const ImporterInfoRecord* inPreset = nullptr);
  void ProbeVersions();
  // Stress tester, then the entry under the exception frame.
  int32_t CallEntry(int32_t inSelector, void* inParam1, void* inParam2);
  int32_t CallEntryGuarded(int32_t inSelector, void* inParam1, void* inParam2);
  // Builds the format of one index; answers selector 14's number, and outBuilt tells
  // whether the index gave a format (selector 54 may still have failed).
  int32_t DescribeFormat(int32_t inIndex, FileDesc& outFormat, int32_t& outSubtypesAnswer,
                         bool& outBuilt);
  void RegisterFormat(const FileDesc& inFormat, int32_t inCrossReferenceType);

  std::atomic<int32_t> mRefCount{0};
  std::atomic<ImporterEntryFunc> mEntry{nullptr};
  ZNK::InterfaceRef<IPlugin> mPlugin;
  bool mInitFailed = false;
  bool mVersionsProbed = false;
  // Set once selector 1 went out: the plug-in is not called again.
  std::atomic<bool> mShutDown{false};
  ZNK::CriticalSection mModuleLock;
  std::atomic<int32_t> mLoaded{0};
  char16_t mHandlerName[kImporterHandlerNameLength] = {};
};

}  // namespace ML
