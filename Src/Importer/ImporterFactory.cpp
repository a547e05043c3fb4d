/*
 * Keeps the list of importer modules and the file-type tables, and uses them to make media infos
 * for a path, a chosen module or a match name. Modules come in through RegisterModule, or through
 * AddPluginModule, with formats also arriving by way of the registrar that the constructor
 * installs; the shared lists are used under GetLock. CreateMediaInfo looks in the importer pool
 * first, then offers the path to candidate modules in priority order, numbers the new importer and
 * pools it. CreateImporter and CreateImporterForInstanceString go straight to one module and leave
 * the pool out.
 */
#include "Importer/ImporterFactory.h"

#include <set>
#include <utility>

#include "Importer/FilterExtensions.h"
#include "Importer/Importer.h"
#include "Importer/ImporterFactorySingleton.h"
#include "Importer/ImporterPool.h"
#include "Importer/LocalImporterModule.h"
#include "Importer/ModuleFormatRegistration.h"
#include "Importer/Ostravin.h"
#include "Importer/ResultCodes.h"
#include "Pilvart/Contract.h"
#include "ZNK/PathUtils.h"

namespace ML {

// The singleton header declares this instantiation extern, so the members are generated here;
// without this line their users could fail to link.
template class OstravinSingleton<ImporterFactory>;

namespace {

using Pilvart::UTF16String;

// Swaps the four bytes, so 0x00000102 becomes 0x02010000. FindModuleForInstanceString uses it to
// accept an importer ID in either byte order.
int32_t ByteReversed(int32_t inValue) { return int32_t(__builtin_bswap32(uint32_t(inValue))); }

// An instance string is a file type (or importer ID) in decimal, as modules write it; its
// leading number counts, and text without one, or a number out of range, reads as 0.
int32_t NumberFromInstanceString(const UTF16String& inText) {
  size_t i = 0;
  // One leading sign is taken, then digits up to the first other character: "-12ab" gives -12,
  // while "ab12" and "+" give 0.
  const bool negative = i < inText.size() && inText[i] == u'-';
  if (i < inText.size() && (inText[i] == u'-' || inText[i] == u'+')) ++i;
  int64_t value = 0;
  const size_t firstDigit = i;
  for (; i < inText.size() && inText[i] >= u'0' && inText[i] <= u'9'; ++i) {
    value = value * 10 + (inText[i] - u'0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is. The
    // bound is one past INT32_MAX to let the magnitude of INT32_MIN through.
    if (value > int64_t(INT32_MAX) + 1) return 0;
  }
  if (i == firstDigit) return 0;
  value = negative ? -value : value;
  // Only +2147483648 can still be out of range here and reads as 0; -2147483648 fits and is
  // returned.
  return value > INT32_MAX ? 0 : int32_t(value);
}

// The pooled importer of the path when one is there and agrees with the numbered-stills
// request. The caller's private data, preferences and flag take the pooled entry's values
// only when its importer is used.
BE::MediaInfoRef FindReusableImporter(ImporterPool& ioPool, const UTF16String& inPath,
                                      bool inNumberedStills, MF::BinaryData& ioPrivateData,
                                      ImporterPreferences& ioPreferences, bool& outFlag) {
  // The pool search works on copies, since it may fill them in before the stills check refuses the
  // importer.
  MF::BinaryData privateData = ioPrivateData;
  ImporterPreferences preferences = ioPreferences;
  bool flag = outFlag;
  BE::MediaInfoRef importer = ioPool.FindImporter(inPath, privateData, preferences, flag);
  if (!importer || importer->IsStillSequence() != inNumberedStills) return {};
  ioPrivateData = std::move(privateData);
  ioPreferences = std::move(preferences);
  outFlag = flag;
  return importer;
}

// The factory's side of format registration, installed for the modules as they are
// described. Named types, so that the factory can tell its own registrar from another.
struct RegisterExtensionsThroughFactory {
  // Not owned; the factory's destructor withdraws the registrar before this pointer would dangle.
  ImporterFactory* mFactory;
  void operator()(int32_t inFileType, const UTF16String& inFilterText) const {
    mFactory->RegisterFormatExtensions(inFileType, inFilterText);
  }
};
struct AddCrossReferenceThroughFactory {
  ImporterFactory* mFactory;
  void operator()(int32_t inFileType, int32_t inImporterID, int32_t inFlags,
                  const MediaModuleRef& inModule) const {
    mFactory->AddFormatCrossReference(inFileType, inImporterID, inFlags, inModule);
  }
};

}  // namespace

ImporterFactory::ImporterFactory() {
  // Both callables hold this factory's address, so modules described from now on report their
  // formats here. The registrar installed before is discarded.
  SetModuleFormatRegistrar(
      {RegisterExtensionsThroughFactory{this}, AddCrossReferenceThroughFactory{this}});
}

ImporterFactory::~ImporterFactory() {
  // Reading the registrar means swapping it out: an empty one goes in and the old one is examined.
  // target gives null when the callable is of another type, and comparing mFactory tells two
  // factories apart.
  ModuleFormatRegistrar installed = SetModuleFormatRegistrar({});
  const auto* ours = installed.mRegisterExtensions.target<RegisterExtensionsThroughFactory>();
  // Someone installed a registrar of their own since: it stays.
  if (!ours || ours->mFactory != this) SetModuleFormatRegistrar(std::move(installed));
}

ZNK::InterfaceRef<ImporterFactory> ImporterFactory::Create() { return GetImporterFactory(); }

int32_t ImporterFactory::AddRef() { return OstravinSingleton<ImporterFactory>::AddRef(); }

int32_t ImporterFactory::Release() { return OstravinSingleton<ImporterFactory>::Release(); }

// Each cast picks the base the caller will use, since a void pointer carries no type. ZNKUnknown
// is answered through IPluginModuleFactory, the same base GetSelfReference uses, so identity
// comparisons agree. An unknown ID sets the output to null; success adds a reference that the
// caller must release.
ZNK::Result ImporterFactory::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (!outInterface) return ZNK::kInterfaceNotSupported;
  void* found = nullptr;
  if (inIID == IPluginModuleFactory::kIID || inIID == kImporterPluginModuleFactoryID ||
      inIID == ZNKUnknown::kIID)
    found = static_cast<IPluginModuleFactory*>(this);
  else if (inIID == IImporterFactory::kIID)
    found = static_cast<IImporterFactory*>(this);
  else if (inIID == IMediaInfoFactory::kIID)
    found = static_cast<IMediaInfoFactory*>(this);
  *outInterface = found;
  if (!found) return ZNK::kInterfaceNotSupported;
  AddRef();
  return ZNK::kSuccess;
}

// Guards mModules, mFileTypeServer and mDoNotPool. Some methods call others while holding it, as
// RegisterModule does with AddFormatCrossReference, so the same thread must be able to enter it
// again.
ZNK::CriticalSection& ImporterFactory::GetLock() {
  // Never destroyed: modules and importers released by other statics at exit come back here.
  static ZNK::CriticalSection* sLock = new ZNK::CriticalSection;
  return *sLock;
}

// Module factory

ZNK::InterfaceRef<IPluginModule> ImporterFactory::CreatePluginModule(
    const ZNK::InterfaceRef<ZNKUnknown>& inPlugin) {
  if (Ostravin::GetLoadImportersInSeparateProcess()) return {};
  ZNK::InterfaceRef<LocalImporterModule> module = LocalImporterModule::Create();
  module->AttachPlugin(inPlugin);
  return ZNK::InterfaceRef<IPluginModule>(module);
}

// A plug-in counts as an importer when it has the xImportEntry entry point. outKind becomes 2 once
// that test is passed and is 0 otherwise, including when importers load in a separate process.
ZNK::InterfaceRef<IPluginModule> ImporterFactory::CreatePluginModuleIfImporter(
    const ZNK::InterfaceRef<ZNKUnknown>& inPlugin, intptr_t, int32_t& outKind) {
  outKind = 0;
  if (Ostravin::GetLoadImportersInSeparateProcess()) return {};
  ZNK::InterfaceRef<IPlugin> plugin(inPlugin);
  if (!plugin || !plugin->GetEntryPoint(Pilvart::UTF8to16("xImportEntry"))) return {};
  ZNK::InterfaceRef<IPluginModule> module = CreatePluginModule(inPlugin);
  outKind = 2;
  return module;
}

// Takes a module only if it is a LocalImporterModule whose initialisation succeeded; others are
// passed over silently. Its formats are not read here, unlike in RegisterModule.
void ImporterFactory::AddPluginModule(const ZNK::InterfaceRef<IPluginModule>& inModule) {
  void* local = nullptr;
  if (!inModule || inModule->QueryInterface(LocalImporterModule::kClassID, &local) < 0 || !local)
    return;
  // QueryInterface has already added a reference, so Adopt takes that one over without counting
  // again. The pointer is read as IPluginModule before the cast down, which must match what the
  // module stores for its class ID.
  auto module = ZNK::InterfaceRef<LocalImporterModule>::Adopt(
      static_cast<LocalImporterModule*>(static_cast<IPluginModule*>(local)));
  if (module->GetInitFailed()) return;
  MediaModuleRef mediaModule(inModule);
  if (!mediaModule) return;
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::AddPluginModule");
  mModules.push_back(std::move(mediaModule));
}

ZNK::Result ImporterFactory::GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) {
  outSelf = ZNK::InterfaceRef<ZNKUnknown>(static_cast<IPluginModuleFactory*>(this));
  return ZNK::kSuccess;
}

bool ImporterFactory::ImporterCanWriteMetaData(int32_t inFileType) {
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::ImporterCanWriteMetaData");
  return mFileTypeServer.ImporterCanWriteMetaData(inFileType);
}

// Registration

void ImporterFactory::RegisterFormatExtensions(int32_t inFileType,
                                               const UTF16String& inFilterText) {
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::RegisterFormatExtensions");
  for (const UTF16String& extension : ExtensionsFromFilterText(inFilterText))
    mFileTypeServer.AddExtension(inFileType, extension);
}

void ImporterFactory::AddFormatCrossReference(int32_t inFileType, int32_t inImporterID,
                                              int32_t inFlags, const MediaModuleRef& inModule) {
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::AddFormatCrossReference");
  mFileTypeServer.AddCrossReference(inFileType, inImporterID, inFlags, inModule);
}

void ImporterFactory::RegisterModule(const MediaModuleRef& inModule) {
  std::vector<FileDesc> formats;
  // The module is asked before the lock is taken, so other users of the factory do not wait for
  // its answer.
  inModule->GetSupportedFileTypes(formats);
  const int32_t importerID = inModule->GetImporterID();
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::RegisterModule");
  // Extensions of all the formats go in before the cross references. A format with an empty filter
  // adds no extension but still gets its cross reference below, so it can be found by file type.
  for (const FileDesc& format : formats)
    if (!format.mFilter.empty()) RegisterFormatExtensions(format.mFileType, format.mFilter);
  for (const FileDesc& format : formats)
    AddFormatCrossReference(format.mFileType, importerID, format.mFlags, inModule);
  mModules.push_back(inModule);
}

// Module lists

void ImporterFactory::GetModules(MediaModuleList& ioModules) {
  // Appends to what the caller's list already holds, as the other list methods do; nothing is
  // cleared.
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::GetModules");
  ioModules.insert(ioModules.end(), mModules.begin(), mModules.end());
}

void ImporterFactory::GetSyntheticModules(MediaModuleList& ioModules) {
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::GetSyntheticModules");
  for (const MediaModuleRef& module : mModules)
    if (module->IsNoFile()) ioModules.push_back(module);
}

// Shared by the still, audio-only and audio-video lists, which differ only in the FileTypeServer
// test passed as a member pointer. One passing format qualifies a module, so the same module can
// appear in several of those lists.
void ImporterFactory::AppendModulesWithFileType(MediaModuleList& ioModules,
                                                bool (FileTypeServer::*inIsType)(int32_t)) {
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::AppendModulesWithFileType");
  // The same module can be in mModules more than once; this set keeps it from being appended
  // again.
  std::set<IMediaModule*> taken;
  for (const MediaModuleRef& module : mModules) {
    if (taken.contains(module.Get())) continue;
    std::vector<FileDesc> formats;
    module->GetSupportedFileTypes(formats);
    for (const FileDesc& format : formats) {
      if ((mFileTypeServer.*inIsType)(format.mFileType)) {
        taken.insert(module.Get());
        ioModules.push_back(module);
        break;
      }
    }
  }
}

void ImporterFactory::GetStillModules(MediaModuleList& ioModules) {
  AppendModulesWithFileType(ioModules, &FileTypeServer::ImporterIsStill);
}

void ImporterFactory::GetAudioOnlyModules(MediaModuleList& ioModules) {
  AppendModulesWithFileType(ioModules, &FileTypeServer::ImporterIsAudioOnly);
}

void ImporterFactory::GetAudioVideoModules(MediaModuleList& ioModules) {
  AppendModulesWithFileType(ioModules, &FileTypeServer::ImporterIsAudioVideo);
}

// Lookups

UTF16String ImporterFactory::FindExtensionFromFileType(int32_t inFileType) {
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::FindExtensionFromFileType");
  return mFileTypeServer.FindExtensionFromFileType(inFileType);
}

MediaModuleRef ImporterFactory::FindImporterModule(int32_t inFileType) {
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::FindImporterModule");
  return mFileTypeServer.FindModuleByPriority(inFileType, -1);
}

void ImporterFactory::GetPriorityOrderedModulesByFilePath(const UTF16String& inPath,
                                                          std::vector<TypedModule>& outModules) {
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::GetPriorityOrderedModulesByFilePath");
  mFileTypeServer.GetPriorityOrderedModulesByFilePath(inPath, outModules);
}

// The number is tried first as an importer ID, in both byte orders and against the whole list, and
// then as a file type. With ID 0x00000102 in the list, "258" and "33619968" both match that
// module.
MediaModuleRef ImporterFactory::FindModuleForInstanceString(const UTF16String& inInstanceString) {
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::FindModuleForInstanceString");
  const int32_t number = NumberFromInstanceString(inInstanceString);
  for (const MediaModuleRef& module : mModules) {
    const int32_t importerID = module->GetImporterID();
    if (importerID == number || importerID == ByteReversed(number)) return module;
  }
  return mFileTypeServer.FindModuleByPriority(number, -1);
}

bool ImporterFactory::IsStillFileType(int32_t inFileType) {
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::IsStillFileType");
  return mFileTypeServer.ImporterIsStill(inFileType);
}

bool ImporterFactory::IsStillFilePath(const UTF16String& inPath) {
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::IsStillFilePath");
  // File type 0 stands for an extension that was not found, and is answered as not a still.
  const int32_t fileType =
      mFileTypeServer.FindFileTypeFromExtension(ZNK::PathUtils::GetExtensionPart(inPath));
  return fileType != 0 && IsStillFileType(fileType);
}

bool ImporterFactory::IsSyntheticInstanceString(const UTF16String& inInstanceString) {
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::IsSyntheticInstanceString");
  const int32_t number = NumberFromInstanceString(inInstanceString);
  for (const MediaModuleRef& module : mModules)
    if (module->IsNoFile() && module->GetImporterID() == number) return true;
  return mFileTypeServer.ImporterIsSynthetic(number);
}

void ImporterFactory::SetDoNotPool() {
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::SetDoNotPool");
  // Affects only what CreateMediaInfo adds afterwards; importers already in the pool are still
  // found and shared.
  mDoNotPool = true;
}

// Creation

void ImporterFactory::GiveUniqueID(const BE::MediaInfoRef& inMediaInfo) {
  // The test fails for a media info that is no importer, and then no number is used up.
  if (ImporterRef importer{inMediaInfo}) importer->SetUniqueID(++mUniqueIDCounter);
}

// The private data, preferences and flag travel both ways: they go into the pool search and the
// module calls, and come back with the values belonging to the importer returned.
ZNK::Result ImporterFactory::CreateMediaInfo(
    const UTF16String& inPath, ZNK::FrameRate inVideoRate, ZNK::FrameRate inAudioRate,
    const ZNK::ParamRect<ZNK::CRect>& inFrameBounds, const MF::PixelAspectRatio& inPixelAspectRatio,
    bool inNumberedStills, bool& outFlag, BE::MediaInfoRef& outMediaInfo,
    MF::BinaryData& ioPrivateData, ImporterPreferences& ioPreferences, bool inNoSetup) {
  ZNK::InterfaceRef<ImporterPool> pool = GetImporterPool();
  if (!pool) throw ZNK::NullInterfaceException();
  outMediaInfo.Reset();
  if (BE::MediaInfoRef pooled = FindReusableImporter(*pool, inPath, inNumberedStills, ioPrivateData,
                                                     ioPreferences, outFlag)) {
    outMediaInfo = std::move(pooled);
    return ZNK::kSuccess;
  }

  std::vector<TypedModule> candidates;
  bool doNotPool = false;
  {
    // Only the lookup needs the lock. The modules are called after its release, so other threads
    // can use the factory while a file is opened, and the references in candidates keep the
    // modules alive.
    ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::CreateMediaInfo");
    mFileTypeServer.GetPriorityOrderedModulesByFilePath(inPath, candidates);
    doNotPool = mDoNotPool;
  }
  if (candidates.empty()) return kMLResult_NoImporterForFile;

  // Kept from before the modules run, because they may write to ioPrivateData. It shows below
  // whether a setup changed the data, and goes to the pool as well.
  const MF::BinaryData incomingPrivateData = ioPrivateData;
  ZNK::Result result = kMLResult_NoImporterForFile;
  for (const auto& [fileType, module] : candidates) {
    result = module->CreateMediaInfo(
        outMediaInfo, UTF16String(inPath), fileType, ioPrivateData, ioPreferences, inVideoRate,
        inAudioRate, inFrameBounds, inPixelAspectRatio, inNumberedStills, outFlag, inNoSetup, true);
    // An ordinary failure lets the next candidate try: with answers of failure, failure, success,
    // the third module's importer is used. A non-negative answer ends the search even if it
    // brought no importer.
    if (result >= 0 || result == kMLResult_ImporterStopSearch) break;
  }
  // A failure, or a module that declined: no importer, nothing pooled, the module's answer.
  if (result < 0 || !outMediaInfo) {
    outMediaInfo.Reset();
    return result;
  }

  // A setup changed the private data: an importer made earlier with that result is shared.
  if (!(ioPrivateData == incomingPrivateData)) {
    // When a pooled importer is found here, it replaces the one just made, which has been neither
    // numbered nor pooled yet.
    if (BE::MediaInfoRef pooled = FindReusableImporter(*pool, inPath, inNumberedStills,
                                                       ioPrivateData, ioPreferences, outFlag)) {
      outMediaInfo = std::move(pooled);
      return ZNK::kSuccess;
    }
  }

  // The id first: the pool files the importer under it.
  GiveUniqueID(outMediaInfo);
  if (!doNotPool)
    pool->AddImporter(outMediaInfo, ioPrivateData, incomingPrivateData, ioPreferences, outFlag);
  return ZNK::kSuccess;
}

// Makes an importer from a module the caller has already chosen. The number in the instance string
// is passed as the file type, and no other module is consulted.
ZNK::Result ImporterFactory::CreateImporter(
    const MediaModuleRef& inMediaModule, const UTF16String& inInstanceString,
    const UTF16String& inPath, ZNK::FrameRate inVideoRate, ZNK::FrameRate inAudioRate,
    const ZNK::ParamRect<ZNK::CRect>& inFrameBounds, const MF::PixelAspectRatio& inPixelAspectRatio,
    MF::BinaryData& ioPrivateData, ImporterPreferences& ioPreferences,
    BE::MediaInfoRef& outMediaInfo) {
  PLV_INPUT_CONTRACT(inMediaModule != NULL);
  PLV_INPUT_CONTRACT(inInstanceString.empty() == false);
  bool flag = false;
  const ZNK::Result result = inMediaModule->CreateMediaInfo(
      outMediaInfo, inPath, NumberFromInstanceString(inInstanceString), ioPrivateData,
      ioPreferences, inVideoRate, inAudioRate, inFrameBounds, inPixelAspectRatio, false, flag,
      false, false);
  // No other module can take over after a decline here, so it is reported as a general error with
  // the output cleared. Other failures are returned as they are.
  if (result == kMLResult_ImporterDeclined) {
    outMediaInfo.Reset();
    return kMLResult_ImporterGeneralError;
  }
  if (result >= 0) GiveUniqueID(outMediaInfo);
  return result;
}

ZNK::Result ImporterFactory::CreateImporterForInstanceString(
    const UTF16String& inMatchName, const UTF16String& inInstanceString, ZNK::FrameRate inVideoRate,
    ZNK::FrameRate inAudioRate, const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
    const MF::PixelAspectRatio& inPixelAspectRatio, MF::BinaryData& ioPrivateData,
    ImporterPreferences& ioPreferences, BE::MediaInfoRef& outMediaInfo, const UTF16String& inPath) {
  PLV_INPUT_CONTRACT(inInstanceString.empty() == false);
  // Holds its own reference, so the chosen module can be called after the lock is released.
  MediaModuleRef module;
  {
    ZNK::CriticalSectionLock lock(GetLock(), "ImporterFactory::CreateImporterForInstanceString");
    for (const MediaModuleRef& candidate : mModules) {
      UTF16String matchName;
      candidate->GetMatchName(matchName);
      // The name is matched as a prefix and the first module in the list wins: "Abc" selects a
      // module named "Abcdef" even if an exact "Abc" comes later.
      if (matchName.starts_with(inMatchName)) {
        module = candidate;
        break;
      }
    }
  }
  if (!module) return kMLResult_NoImporterForFile;
  bool flag = false;
  const ZNK::Result result =
      module->CreateMediaInfo(outMediaInfo, inPath, NumberFromInstanceString(inInstanceString),
                              ioPrivateData, ioPreferences, inVideoRate, inAudioRate, inFrameBounds,
                              inPixelAspectRatio, false, flag, false, false);
  // Both answers must leave no importer behind; unlike in CreateImporter, a decline is returned
  // unchanged.
  if (result == kMLResult_Cancelled || result == kMLResult_ImporterDeclined)
    outMediaInfo.Reset();
  else if (result >= 0)
    GiveUniqueID(outMediaInfo);
  return result;
}

// The singleton

namespace Ostravin {

ZNK::InterfaceRef<ImporterFactory> GetImporterFactorySingleton() {
  return OstravinSingleton<ImporterFactory>::Get();
}

ZNK::CriticalSection& GetImporterFactorySingletonLock() {
  return OstravinSingleton<ImporterFactory>::GetLock();
}

void CreateImporterFactoryInstance(ZNK::InterfaceRef<ZNKUnknown>& outObject) {
  outObject = ZNK::InterfaceRef<ZNKUnknown>(GetImporterFactorySingleton());
  // A class creator has to deliver an object, so a missing singleton becomes an exception instead
  // of a null reference.
  if (!outObject) throw ZNK::InterfaceNotFoundException();
}

}  // namespace Ostravin

ZNK::InterfaceRef<ImporterFactory> GetImporterFactory() {
  return Ostravin::GetImporterFactorySingleton();
}

}  // namespace ML
