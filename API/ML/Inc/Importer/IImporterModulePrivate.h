#pragma once
// An importer module as the importers and their instances see it: the plug-in's
// capabilities and the calls into the plug-in.

#include <cstdint>

#include "MF/BinaryData.h"
#include "Pilvart/Strings.h"
#include "ZNK/InterfaceRef.h"

namespace ML {

// Values that opening passes to modules of other kinds; the local module ignores them.
struct ImporterOpenValues {
  intptr_t mValues[6] = {};
};

struct IImporterModulePrivate : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("4F72B40B-B63D-419C-9728-FE16FBBEFB62");

  virtual bool SetupOnDoubleClick() = 0;
  virtual bool IsNoFile() = 0;
  virtual bool CanCreate() = 0;
  virtual bool GetSupportsVersion7() = 0;
  virtual bool GetSupportsVersion8() = 0;
  virtual bool CanCopy() = 0;
  virtual bool CanCalcSizes() = 0;
  virtual bool CanSave() = 0;
  virtual bool CanDelete() = 0;
  virtual bool CanTrim() = 0;
  virtual bool AvoidAudioConform() = 0;
  virtual bool CanDoContinuousTime() = 0;
  virtual bool HasInstanceString() = 0;
  virtual bool CanValidatePrefs() = 0;

  // The plug-in's own answers (its error numbers), untranslated. A selector sent the
  // wrong way (static through CallInstanceSelector or the reverse) breaks the contract.
  virtual int32_t CallStaticSelector(int32_t inSelector, void* inParam1, void* inParam2) = 0;
  virtual int32_t CallInstanceSelector(intptr_t inProcessHandle, const MF::BinaryData* inData,
                                       int32_t inSelector, void* inParam1, void* inParam2,
                                       const ZNK::Guid& inOperationID, int32_t inValue) = 0;
  // Selector 39 with the open record.
  virtual int32_t OpenFile(const ImporterOpenValues& inValues, void* inOpenRecord,
                           void* inFileRefPointer, intptr_t* outProcessHandle) = 0;
  // Selector 37 with the file-access and file-info records.
  virtual int32_t GetFileInfo(intptr_t inValue1, intptr_t inValue2, void* inFileAccessRecord,
                              void* inFileInfoRecord, intptr_t* outProcessHandle, intptr_t inValue3,
                              intptr_t inValue4) = 0;
  virtual int32_t ReopenFile(intptr_t inProcessHandle, void* inOpenRecord,
                             void* inFileRefPointer) = 0;
  virtual int32_t Reserved(intptr_t inProcessSideID) = 0;
  virtual int32_t OpenFileless(const ImporterOpenValues& inValues, intptr_t* outProcessHandle) = 0;
  virtual bool SelectorIsStatic(int32_t inSelector) = 0;
  virtual bool GetInitFailed() = 0;
  virtual void GetAcceleratorHandlerName(Pilvart::UTF16String& outName) = 0;
  virtual void GetPluginPath(Pilvart::UTF16String& outPath) = 0;
  virtual int32_t WriteMetaDataPacket(intptr_t inProcessHandle, void* inPacket) = 0;
  virtual int32_t CancelOperation(intptr_t inProcessHandle) = 0;
  virtual void GetOperationGuid(ZNK::Guid& outGuid, intptr_t inProcessHandle,
                                const MF::BinaryData& inData, const ZNK::Guid& inStreamGuid,
                                int32_t inIndex, void* inRequest) = 0;
};

}  // namespace ML
