/*
 * Runs one importer plug-in inside the host process and presents it as a media module. Nearly all
 * work goes through CallSelector, which loads the plug-in on first need, sends it the init
 * selector once and stops calling it after shutdown. What the plug-in can do is learnt either by
 * WriteCache, which starts it, asks for its formats and stores the answers, or by ReadCache, which
 * restores them without loading it. AttachPlugin must come before any of this. Loading is
 * serialised by mModuleLock, while ordinary selector calls run outside it.
 */
#include "Importer/LocalImporterModule.h"

#include <cxxabi.h>

#include <cstring>

#include "ClassData/ClassData.h"
#include "Importer/ImporterCapabilityCache.h"
#include "Importer/ModuleFormatRegistration.h"
#include "Importer/ResultCodes.h"
#include "Pilvart/Contract.h"
#include "Pilvart/StringUtils.h"
#include "PluginSupport/ModuleStressTester.h"
#include "PluginSupport/PluginExceptionFilter.h"
#include "PluginSupport/PluginImpl.h"
#include "PluginSupport/PluginSuites.h"
#include "SDK/MemoryShell.h"

namespace ML {
namespace {

using Pilvart::UTF16String;

constexpr int32_t kImporterResourceID = 1000;

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
int32_t ByteReversed(int32_t inValue) { return int32_t(__builtin_bswap32(uint32_t(inValue))); }

// Carries a number in a pointer-sized selector parameter. Widening to intptr_t first keeps the
// sign.
void* AsParam(int32_t inValue) { return reinterpret_cast<void*>(intptr_t(inValue)); }

// 8-bit text of a plug-in record, up to its NUL or the end of its field: UTF-8 when it is
// valid UTF-8, else one code point per byte. Line breaks are dropped (they could not be
// cached).
UTF16String PluginText(const char* inField, size_t inCapacity) {
  std::string_view bytes(inField, strnlen(inField, inCapacity));
  UTF16String text;
  if (Pilvart::IsValidUTF8(bytes)) {
    text = Pilvart::UTF8to16(bytes);
  } else {
    // The unsigned type matters: byte 0xE9 becomes U+00E9, where a signed char would be extended
    // to 0xFFE9.
    for (unsigned char c : bytes) text += char16_t(c);
  }
  return ImporterCapabilityCache::WithoutLineBreaks(text);
}

// The extensions of a format record: NUL-terminated items, ended by an empty one or by the
// end of the field.
std::vector<UTF16String> PluginExtensions(const char* inList, size_t inCapacity) {
  std::vector<UTF16String> extensions;
  size_t pos = 0;
  while (pos < inCapacity) {
    // For "mov", NUL, "mp4", NUL, NUL the items start at 0 and 4, and the empty one at 8 ends the
    // list. An item that fills the rest of the field puts pos one past the capacity, and the loop
    // test stops before the subtraction could wrap.
    size_t length = strnlen(inList + pos, inCapacity - pos);
    if (length == 0) break;
    extensions.push_back(PluginText(inList + pos, length));
    pos += length + 1;
  }
  return extensions;
}

// Subtype entries of the block a plug-in allocated; a block of one entry or less gives none.
void ReadSubtypes(const void* inBlock, std::vector<std::pair<int32_t, UTF16String>>& outSubtypes) {
  const size_t bytes = DyGetPtrSize(inBlock);
  if (bytes <= sizeof(ImporterSubtypeEntry)) return;
  const auto* entries = static_cast<const unsigned char*>(inBlock);
  // Only whole entries are read; bytes left over at the end of the block are ignored.
  for (size_t offset = 0; offset + sizeof(ImporterSubtypeEntry) <= bytes;
       offset += sizeof(ImporterSubtypeEntry)) {
    int32_t subtype;
    char16_t name[kImporterSubtypeNameLength];
    // Entries of a packed block need not be aligned.
    std::memcpy(&subtype, entries + offset + offsetof(ImporterSubtypeEntry, subtype),
                sizeof subtype);
    std::memcpy(name, entries + offset + offsetof(ImporterSubtypeEntry, name), sizeof name);
    // A name may fill its array without a NUL, so the search is bounded by the array.
    size_t length = 0;
    while (length < kImporterSubtypeNameLength && name[length]) ++length;
    outSubtypes.emplace_back(subtype, UTF16String(name, length));
  }
}

}  // namespace

ImporterStandardParms* LocalImporterModule::GetStandardParms() {
  static ImpClassDataFuncs sClassFuncs = {SetClassData, GetClassData};
  static ImpCallbackFuncs sCallbacks = {&sClassFuncs, nullptr, nullptr};
  // Filled once, before any plug-in can be loaded, whichever thread makes the first module.
  static ImporterStandardParms sParms = {kImporterStandardParmsVersion, &sCallbacks,
                                         GetPluginSuitePtr()};
  return &sParms;
}

ZNK::InterfaceRef<LocalImporterModule> LocalImporterModule::Create() {
  return ZNK::InterfaceRef<LocalImporterModule>(new LocalImporterModule);
}

// Publishes a zeroed record at once, so there is one to read before the plug-in is loaded.
LocalImporterModule::LocalImporterModule() {
  GetStandardParms();
  ImporterInfoRecord info{};
  // The record points into this module's own buffer. Text written through that pointer is what
  // GetAcceleratorHandlerName returns.
  info.acceleratorHandlerName = mHandlerName;
  PublishInfo(info);
}

// Sends the shutdown selector if the plug-in was loaded and not yet shut down; otherwise
// CallSelector answers 0 without calling it. An exception leaving a destructor would end the
// process, hence the catch.
LocalImporterModule::~LocalImporterModule() {
  try {
    CallSelector(kImporterSelectorShutdown, nullptr, nullptr);
  } catch (...) {
    // A module is destroyed whatever its plug-in does.
  }
}

int32_t LocalImporterModule::AddRef() {
  return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t LocalImporterModule::Release() {
  // The release and acquire order lets the thread that deletes the module see all writes made by
  // threads that let go earlier. The count is kept in a local because the object may be gone by
  // the return.
  int32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

// Each interface is a different base with its own address, so every id needs its own cast. The
// class id and the unknown id share the IPluginModule address: AddPluginModule relies on the
// first, and comparing objects for identity relies on the second.
ZNK::Result LocalImporterModule::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (!outInterface) return kMLResult_InterfaceNotFound;
  void* found = nullptr;
  if (inIID == IMediaModule::kIID)
    found = static_cast<IMediaModule*>(this);
  else if (inIID == IMediaAcceleratorCopy::kIID)
    found = static_cast<IMediaAcceleratorCopy*>(this);
  else if (inIID == IImporterModulePrivate::kIID)
    found = static_cast<IImporterModulePrivate*>(this);
  else if (inIID == IPluginModule::kIID || inIID == kClassID || inIID == ZNKUnknown::kIID)
    found = static_cast<IPluginModule*>(this);
  *outInterface = found;
  if (!found) return kMLResult_InterfaceNotFound;
  AddRef();
  return ZNK::kSuccess;
}

ZNK::Result LocalImporterModule::GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) {
  outSelf = ZNK::InterfaceRef<ZNKUnknown>(static_cast<IPluginModule*>(this));
  return kMLResult_Success;
}

void LocalImporterModule::GetMatchName(UTF16String& outName) {
  outName = Pilvart::UTF8to16(mPlugin->GetMatchName());
}

void LocalImporterModule::GetTitle(UTF16String& outTitle) { outTitle = mPlugin->GetTitle(); }

void LocalImporterModule::GetPluginPath(UTF16String& outPath) { outPath = mPlugin->GetFullPath(); }

// The buffer may be full without a NUL, so the scan stops at its capacity.
void LocalImporterModule::GetAcceleratorHandlerName(UTF16String& outName) {
  size_t length = 0;
  while (length < kImporterHandlerNameLength && mHandlerName[length]) ++length;
  outName.assign(mHandlerName, length);
}

void LocalImporterModule::AttachPlugin(const ZNK::InterfaceRef<ZNKUnknown>& inPlugin) {
  mPlugin = ZNK::InterfaceRef<IPlugin>(inPlugin);
  void* impl = nullptr;
  if (mPlugin && mPlugin->QueryInterface(PluginImpl::kClassID, &impl) >= 0 && impl) {
    auto* plugin = static_cast<PluginImpl*>(impl);
    plugin->SetDrawType(mImporterType);
    // Balances the reference taken by the query; mPlugin holds its own.
    plugin->Release();
  }
}

// --- the selector call ---

int32_t LocalImporterModule::CallEntryGuarded(int32_t inSelector, void* inParam1, void* inParam2) {
  // Pairs with the release store in LoadLocked, which must have run before any call gets here.
  ImporterEntryFunc entry = mEntry.load(std::memory_order_acquire);
  try {
    return entry(inSelector, GetStandardParms(), inParam1, inParam2);
  } catch (abi::__forced_unwind&) {
    throw;  // a thread being cancelled must go on unwinding
  } catch (...) {
    // The filter decides whether the exception ends here and becomes an error code, or goes on to
    // the caller.
    if (FilterWin32ExceptionThrownWhileCallingPlugin(kPluginCppExceptionCode) !=
        kPluginExceptionHandled)
      throw;
    return kImporterHostErrorPluginException;
  }
}

// A non-zero answer from the stress tester replaces the call, and the plug-in does not see the
// selector.
int32_t LocalImporterModule::CallEntry(int32_t inSelector, void* inParam1, void* inParam2) {
  if (int32_t answer = ModuleStressTester::DoStressTest(inSelector, 0, 0)) return answer;
  return CallEntryGuarded(inSelector, inParam1, inParam2);
}

// Support for version 8 implies version 7, so the older query is sent only when the newer one is
// declined. It uses CallEntry and not CallSelector, because mLoaded is not yet set and
// CallSelector would start another load.
void LocalImporterModule::ProbeVersions() {
  if (mVersionsProbed) return;
  if (CallEntry(kImporterSelectorQueryVersion8, nullptr, nullptr) == kImporterAnswerVersion8) {
    mSupportsVersion8 = true;
    mSupportsVersion7 = true;
  } else if (CallEntry(kImporterSelectorQueryVersion7, nullptr, nullptr) ==
             kImporterAnswerVersion7) {
    mSupportsVersion7 = true;
  }
  mVersionsProbed = true;
}

// The caller holds mModuleLock and has checked that the plug-in is not loaded. Returns 0 on
// success, else the error or the plug-in's own refusal; mLoaded then stays unset, so a later
// selector tries again. Without a preset the plug-in starts from the record published last.
int32_t LocalImporterModule::LoadLocked(const ImporterInfoRecord* inPreset) {
  ZNK::InterfaceRef<IPluginLibrary> library = mPlugin->Load();
  if (!library) return kImporterHostErrorLoadFailed;
  auto entry = reinterpret_cast<ImporterEntryFunc>(
      mPlugin->GetEntryPoint(Pilvart::UTF8to16("xImportEntry")));
  if (!entry) return kImporterHostErrorLoadFailed;
  // Must be stored before the init call below, which reads it.
  mEntry.store(entry, std::memory_order_release);

  // The plug-in fills a record of its own: routing reads the published one meanwhile, and
  // a plug-in that refuses leaves what was known before.
  ImporterInfoRecord info = inPreset ? *inPreset : Info();
  info.acceleratorHandlerName = mHandlerName;
  int32_t answer = CallEntryGuarded(kImporterSelectorInit, &info, nullptr);
  // Either accepting answer counts as success, and callers see 0 for both.
  if (answer != kImporterErrorNone && answer != kImporterInitAcceptedAlternate) return answer;
  // Set again because the plug-in had the whole record to write to and may have changed the
  // pointer.
  info.acceleratorHandlerName = mHandlerName;
  PublishInfo(info);
  RegisterAcceleratorHandler();
  // Versions first: a thread that sees the module loaded must see its versions too.
  ProbeVersions();
  // Set last: CallSelector tests it without the lock and, once it is set, uses the entry point
  // straight away.
  mLoaded.store(1, std::memory_order_release);
  return 0;
}

// Loads on demand, then forwards. The first file info request on a fresh module therefore sends
// init, the version queries and then the request itself. When loading fails, that error is the
// answer and the request is not sent.
int32_t LocalImporterModule::CallSelector(int32_t inSelector, void* inParam1, void* inParam2) {
  if (!IsLoaded()) {
    ZNK::CriticalSectionLock lock(mModuleLock, "LocalImporterModule::CallSelector");
    // Another thread may have finished loading while this one waited for the lock; without the
    // second test the plug-in would get init twice.
    if (!IsLoaded()) {
      // A shutdown never loads the plug-in.
      if (inSelector == kImporterSelectorShutdown) return 0;
      if (int32_t answer = LoadLocked()) return answer;
    }
  }
  // Loading has already sent init, so a request for it is answered here.
  if (inSelector == kImporterSelectorInit) return 0;
  // A plug-in that was shut down is not called again.
  if (mShutDown.load(std::memory_order_acquire))
    return inSelector == kImporterSelectorShutdown ? 0 : kImporterErrorUnsupported;
  int32_t answer = CallEntry(inSelector, inParam1, inParam2);
  // Set once the plug-in has returned from shutdown. Later selectors get the unsupported error,
  // and a repeated shutdown gets 0.
  if (inSelector == kImporterSelectorShutdown) mShutDown.store(true, std::memory_order_release);
  return answer;
}

// For callers that need the version flags before any selector has been sent. Does nothing without
// an attached plug-in.
void LocalImporterModule::EnsureVersionsKnown() {
  if (IsLoaded() || !mPlugin) return;
  ZNK::CriticalSectionLock lock(mModuleLock, "LocalImporterModule::EnsureVersionsKnown");
  // A load that fails leaves both versions unsupported; the caller answers for that.
  if (!IsLoaded()) LoadLocked();
}

// Throws when the library or its type resource cannot be had; a plug-in that loads but refuses is
// reported through the result.
ZNK::Result LocalImporterModule::Initialize() {
  ZNK::InterfaceRef<IPluginLibrary> library = mPlugin->Load();
  if (!library) throw ImporterPluginFailure();
  std::vector<uint8_t> resource;
  if (!library->GetResource(u"IMPT", kImporterResourceID, resource)) throw ImporterPluginFailure();
  // The whole value when it is 4 bytes, else the value after a 2-byte prefix; anything
  // shorter cannot hold that value.
  int32_t importerType = 0;
  // With 6 bytes or more, bytes 2 to 5 hold the value; a resource of 5 bytes is refused.
  if (resource.size() == 4)
    std::memcpy(&importerType, resource.data(), 4);
  else if (resource.size() >= 6)
    std::memcpy(&importerType, resource.data() + 2, 4);
  else
    throw ImporterPluginFailure();
  // Kept before the plug-in is started, so WriteCache can store the type even of a plug-in that
  // refuses.
  mImporterType = importerType;

  // A fresh record: the plug-in answers for everything it can do.
  ImporterInfoRecord preset{};
  preset.importerType = importerType;
  preset.keepLoaded = 1;
  preset.acceleratorHandlerName = mHandlerName;
  ZNK::Result result = 0;
  {
    ZNK::CriticalSectionLock lock(mModuleLock, "LocalImporterModule::Initialize");
    // Selector 0 is never sent twice: a loaded plug-in keeps what it answered then.
    if (!IsLoaded()) result = LoadLocked(&preset);
  }
  // A failed load leaves the version flag unset too, so its own error is replaced by this one. The
  // shutdown call then has nothing loaded to reach and returns 0.
  if (!mSupportsVersion7) {
    CallSelector(kImporterSelectorShutdown, nullptr, nullptr);
    result = kMLResult_ImporterUnsupported;
  }
  return result;
}

// --- selectors of the importer instance ---

int32_t LocalImporterModule::CallStaticSelector(int32_t inSelector, void* inParam1,
                                                void* inParam2) {
  // Static selectors and instance selectors have separate entrances, and each contract admits
  // exactly what the other rejects. Both end in the same CallSelector.
  PLV_INPUT_CONTRACT(SelectorIsStatic(inSelector));
  return CallSelector(inSelector, inParam1, inParam2);
}

int32_t LocalImporterModule::CallInstanceSelector(intptr_t, const MF::BinaryData*,
                                                  int32_t inSelector, void* inParam1,
                                                  void* inParam2, const ZNK::Guid&, int32_t) {
  PLV_INPUT_CONTRACT(!SelectorIsStatic(inSelector));
  return CallSelector(inSelector, inParam1, inParam2);
}

int32_t LocalImporterModule::OpenFile(const ImporterOpenValues&, void* inOpenRecord,
                                      void* inFileRefPointer, intptr_t* outProcessHandle) {
  // The plug-in runs in this process, so there is no handle of another one to return.
  if (outProcessHandle) *outProcessHandle = 0;
  return CallSelector(kImporterSelectorOpenFile, inFileRefPointer, inOpenRecord);
}

int32_t LocalImporterModule::GetFileInfo(intptr_t, intptr_t, void* inFileAccessRecord,
                                         void* inFileInfoRecord, intptr_t* outProcessHandle,
                                         intptr_t, intptr_t) {
  if (outProcessHandle) *outProcessHandle = 0;
  return CallSelector(kImporterSelectorGetFileInfo, inFileAccessRecord, inFileInfoRecord);
}

// Sends the same selector as OpenFile, with the file reference first and the open record second.
int32_t LocalImporterModule::ReopenFile(intptr_t, void* inOpenRecord, void* inFileRefPointer) {
  return CallSelector(kImporterSelectorOpenFile, inFileRefPointer, inOpenRecord);
}

// Reports success without calling the plug-in.
int32_t LocalImporterModule::OpenFileless(const ImporterOpenValues&, intptr_t* outProcessHandle) {
  if (outProcessHandle) *outProcessHandle = 0;
  return 0;
}

// --- capabilities, formats and their cache ---

int32_t LocalImporterModule::DescribeFormat(int32_t inIndex, FileDesc& outFormat,
                                            int32_t& outSubtypesAnswer, bool& outBuilt) {
  // outBuilt tells a described format from an index that gave none. The returned answer is the
  // plug-in's reply to the format query, by which WriteCache recognises the end of the list.
  outBuilt = false;
  outSubtypesAnswer = 0;
  ImporterFormatRecord record;
  // Cleared so that a plug-in which answers without filling the record leaves a file type of 0,
  // which counts as no format.
  std::memset(&record, 0, sizeof record);
  int32_t answer = CallSelector(kImporterSelectorGetIndexedFileType, AsParam(inIndex), &record);
  if (answer != kImporterErrorNone || record.fileType == 0) return answer;

  FileDesc format;
  format.mFileType = record.fileType;
  format.mFlags = record.flags;
  if (record.canWriteMetaData) format.mFlags |= kFileDescFlag_CanWriteMetaData;
  if (record.importerWritesMetaData) format.mFlags |= kFileDescFlag_ImporterWritesMetaData;

  void* subtypes = nullptr;
  // This answer is only passed on: a failed subtype query does not stop the format from being
  // built.
  outSubtypesAnswer =
      CallSelector(kImporterSelectorGetSubTypeNames, AsParam(record.fileType), &subtypes);
  if (subtypes) {
    ReadSubtypes(subtypes, format.mSubTypes);
    // The plug-in allocated the block, and the host frees it once the entries are copied.
    DyDisposePtr(subtypes);
  }

  const std::vector<UTF16String> extensions =
      PluginExtensions(record.extensionList, sizeof record.extensionList);
  // Without extensions the filter stays empty, and RegisterFormat then registers none.
  if (extensions.empty()) {
    format.mDescription = mPlugin->GetTitle();
  } else {
    format.mDescription = PluginText(record.formatName, sizeof record.formatName) + u" (";
    for (size_t i = 0; i < extensions.size(); ++i) {
      // A format "Movie" with mov and mp4 gets the description "Movie (*.mov,*.mp4)" and the
      // filter "*.MOV;*.MP4".
      format.mDescription += (i ? u",*." : u"*.") + extensions[i];
      format.mFilter += (i ? u";*." : u"*.") + Pilvart::utility::ToUpperCase(extensions[i]);
    }
    format.mDescription += u")";
  }
  outFormat = std::move(format);
  outBuilt = true;
  return answer;
}

// For a format that was built, the result is the answer to the subtype query, so outFormat can be
// filled even when the result is an error.
int32_t LocalImporterModule::GetFileDesc(int32_t inIndex, FileDesc& outFormat) {
  int32_t subtypesAnswer = 0;
  bool built = false;
  int32_t answer = DescribeFormat(inIndex, outFormat, subtypesAnswer, built);
  return built ? subtypesAnswer : answer;
}

void LocalImporterModule::RegisterFormat(const FileDesc& inFormat, int32_t inCrossReferenceType) {
  if (!inFormat.mFilter.empty()) RegisterFormatExtensions(inFormat.mFileType, inFormat.mFilter);
  AddFormatCrossReference(inCrossReferenceType, mImporterType, inFormat.mFlags,
                          ZNK::InterfaceRef<IMediaModule>(static_cast<IMediaModule*>(this)));
}

// Starts the plug-in and writes its type, capabilities, formats and closing values, in that order.
// A registry error ends the work at once and is returned, leaving the earlier values written.
ZNK::Result LocalImporterModule::WriteCache(ZNK::RegistryKey& ioKey, bool* outResult) {
  const ZNK::Result initialized = Initialize();
  ZNK::Result result = ioKey.WriteInt32(ImporterCapabilityCache::kImpDrawType, mImporterType);
  if (result < 0) return result;
  if (initialized != kImporterErrorNone && initialized != kImporterInitAcceptedAlternate) {
    // A refusal is not a failure of the cache: the type is already stored and success is returned.
    // This flag keeps the module out of the factory's list and makes the report show it as failed.
    mInitFailed = true;
    if (outResult) *outResult = false;
    return kMLResult_Success;
  }
  RegisterAcceleratorHandler();
  result = ImporterCapabilityCache::WriteCapabilities(ioKey, Info());
  if (result < 0) return result;

  // Only selector 14's end answer ends the list; a plug-in that never gives it stops at
  // the cap. An index that yields no format is skipped.
  UTF16String formatText;
  for (int32_t index = 0; index < kMaxFormatIndexes; ++index) {
    FileDesc format;
    int32_t subtypesAnswer = 0;
    bool built = false;
    // The end answer is tested before outBuilt, since an index without a format may be followed by
    // one that has it.
    if (DescribeFormat(index, format, subtypesAnswer, built) == kImporterErrorNoMoreFormats) break;
    if (!built) continue;
    AppendFormat(format);
    ImporterCapabilityCache::AppendFormatText(formatText, format);
    // Here a format is cross-referenced under its own file type; ReadCache uses the type stored
    // with it.
    RegisterFormat(format, format.mFileType);
  }

  result = ImporterCapabilityCache::WriteFormatText(ioKey, formatText);
  if (result < 0) return result;
  UTF16String handlerName;
  GetAcceleratorHandlerName(handlerName);
  result = ImporterCapabilityCache::WriteClosingValues(ioKey, handlerName, Info());
  if (result < 0) return result;
  if (outResult) *outResult = false;
  return result;
}

// Brings back type, capabilities and formats without loading the plug-in, which CallSelector does
// later when a selector is needed.
ZNK::Result LocalImporterModule::ReadCache(ZNK::RegistryKey& inKey) {
  // Read in full first: a cache that cannot be read leaves the module as it was, so the
  // plug-in support library can describe the plug-in by loading it instead.
  ImporterCapabilityCache::Contents contents;
  ZNK::Result result = ImporterCapabilityCache::Read(inKey, Info(), contents);
  if (result < 0) return result;

  mImporterType = contents.mImporterType;
  ImporterInfoRecord info = contents.mInfo;
  // A pointer cannot outlive the process that stored it, so the record is aimed at this module's
  // buffer again.
  info.acceleratorHandlerName = mHandlerName;
  info.importerType = ByteReversed(mImporterType);
  PublishInfo(info);
  for (const auto& cached : contents.mFormats) {
    AppendFormat(cached.mFormat);
    RegisterFormat(cached.mFormat, cached.mCrossReferenceType);
  }
  if (contents.mAcceleratorHandler) {
    // Cleared first so that nothing of a longer earlier name remains behind a shorter one.
    std::memset(mHandlerName, 0, sizeof mHandlerName);
    // Copies at most one character less than the buffer holds, which keeps a terminating zero. The
    // published record points at this buffer, so it needs no second publishing.
    std::copy_n(
        contents.mAcceleratorHandler->data(),
        std::min<size_t>(contents.mAcceleratorHandler->size(), kImporterHandlerNameLength - 1),
        mHandlerName);
    RegisterAcceleratorHandler();
  }
  return result;
}

}  // namespace ML
