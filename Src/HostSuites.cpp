/*
 * Fills the function tables through which plug-ins call into the host and registers them under a
 * name and version. A call checks its plain arguments, resolves the callback id to an object with
 * the one interface it needs, forwards the request and turns the outcome into a suite error code.
 * The two file filter calls take a file kind instead of an id and get their text from
 * ImportableFileTypeUtils. Nothing is remembered between calls, so a plug-in may make them in any
 * order.
 */
#include "HostSuites.h"

#include <cstring>

#include "BE/PluginDependencyRegistry.h"
#include "Importer/IDeferredProcessing.h"
#include "Importer/ImportableFileTypeUtils.h"
#include "Importer/Importer.h"
#include "Pelluna/PellunaSupport.h"
#include "PluginSupport/CallbackInstanceID.h"
#include "VF/RPix.h"

namespace ML::HostSuites {
namespace {

// Longest key or value read from a plug-in, in bytes.
constexpr size_t kMaxTextLength = 32767;

// The object the id names, asked for one interface; the resolved reference is released
// before the caller uses it.
template <class Interface>
ZNK::InterfaceRef<Interface> Resolve(int32_t inCallbackID) {
  // The reference in object ends with this call, while answer holds its own, so the interface
  // stays valid after the return. A null answer is the sign that nothing usable was found, and
  // callers must test for it.
  ZNK::InterfaceRef<ZNKUnknown> object = GetRefFromCallbackInstanceID(inCallbackID);
  ZNK::InterfaceRef<Interface> answer(object);
  return answer;
}

// A plug-in's zero-terminated UTF-8 text, read with a bound; false when it has none.
bool ReadText(const char* inText, Pilvart::UTF16String& outText) {
  // The bound is one past the limit so that a text of exactly 32767 bytes can be told from a
  // longer one: strnlen gives 32767 for the first and 32768 for the second, which is refused.
  // inText must not be null; the callers test that first.
  const size_t length = strnlen(inText, kMaxTextLength + 1);
  if (length > kMaxTextLength) return false;
  outText = Pilvart::UTF8to16(std::string_view(inText, length));
  return true;
}

// --- RPix cache ---
// Exceptions are caught here too: none may unwind through a plug-in's C frames.

bool ReadPrivateData(const void* inBytes, int32_t inLength, MF::BinaryData& outData) {
  // Null bytes are fine with a length of zero, and outData then stays as the caller made it. A
  // negative length is refused here because the cast to size_t below would turn -1 into a huge
  // size.
  if (inLength < 0 || (!inBytes && inLength != 0)) return false;
  if (inLength > 0) outData = MF::BinaryData(inBytes, size_t(inLength));
  return true;
}

int32_t AddFrame(int32_t inCallbackID, uint32_t inGroup, ImpRPixHand inFrame, int32_t inFrameNumber,
                 const MF::BinaryData& inPrivateData) {
  if (!inFrame) return kImpSuiteErrorBadArgument;
  try {
    auto importer = Resolve<Importer>(inCallbackID);
    if (!importer) return kImpSuiteErrorBadArgument;
    MF::VideoFrameRef frame(VF::GetRPixHandFrameMapping(inFrame));
    if (!frame) return kImpSuiteErrorBadArgument;
    if (ZNK::Failed(importer->AddFrameToCache(frame, inGroup, inFrameNumber, inPrivateData)))
      return kImpSuiteErrorFailed;
    return kImpSuiteErrorNone;
  } catch (...) {
    return kImpSuiteErrorFailed;
  }
}

int32_t GetFrame(int32_t inCallbackID, uint32_t inGroup, int32_t inFrameNumber, int32_t inCount,
                 const ImpRPixFrameFormat* inFormats, ImpRPixHand* outFrame,
                 const MF::BinaryData& inPrivateData) {
  // The count is checked before the cast in reserve, where a negative value would become enormous.
  if (!outFrame || !inFormats || inCount <= 0) return kImpSuiteErrorBadArgument;
  try {
    auto importer = Resolve<Importer>(inCallbackID);
    if (!importer) return kImpSuiteErrorBadArgument;
    std::vector<BE::FrameFormat> formats;
    formats.reserve(size_t(inCount));
    for (int32_t i = 0; i < inCount; ++i) {
      const ImpRPixFrameFormat& element = inFormats[i];
      // A pixel format of 0 skips the conversion and goes to the cache as 0. The size is given
      // from the origin, so 1920 by 1080 becomes {0, 0, 1920, 1080}.
      const MF::PixelFormat format =
          element.pixelFormat == 0 ? 0 : VF::SDKToBEPixelFormat(uint32_t(element.pixelFormat));
      formats.push_back({format, {0, 0, element.width, element.height}});
    }
    MF::VideoFrameRef frame;
    // Success without a frame counts as a failure too, since the block below needs a frame to
    // wrap.
    if (ZNK::Failed(importer->GetFrameFromCache(frame, inGroup, inFrameNumber, std::move(formats),
                                                inPrivateData)) ||
        !frame)
      return kImpSuiteErrorFailed;
    // The block is tested before it is stored, so on a failure the plug-in's outFrame keeps the
    // value it had.
    void* block = VF::NewRPixBlockFromVideoFrame(frame);
    if (!block) return kImpSuiteErrorFailed;
    *outFrame = block;
    return kImpSuiteErrorNone;
  } catch (...) {
    return kImpSuiteErrorFailed;
  }
}

int32_t AddFrameToCache1(int32_t inCallbackID, uint32_t inGroup, ImpRPixHand inFrame,
                         int32_t inFrameNumber) {
  // Version 1 has no private data, so the importer sees the same call as from version 2 with a
  // length of 0.
  return AddFrame(inCallbackID, inGroup, inFrame, inFrameNumber, MF::BinaryData());
}

int32_t GetFrameFromCache1(int32_t inCallbackID, uint32_t inGroup, int32_t inFrameNumber,
                           int32_t inCount, const ImpRPixFrameFormat* inFormats,
                           ImpRPixHand* outFrame) {
  return GetFrame(inCallbackID, inGroup, inFrameNumber, inCount, inFormats, outFrame,
                  MF::BinaryData());
}

int32_t AddFrameToCache2(int32_t inCallbackID, uint32_t inGroup, ImpRPixHand inFrame,
                         int32_t inFrameNumber, const void* inBytes, int32_t inLength) {
  // Copying the private data can throw before AddFrame's own try block is entered, so this
  // function needs one as well.
  try {
    MF::BinaryData data;
    if (!ReadPrivateData(inBytes, inLength, data)) return kImpSuiteErrorBadArgument;
    return AddFrame(inCallbackID, inGroup, inFrame, inFrameNumber, data);
  } catch (...) {
    return kImpSuiteErrorFailed;
  }
}

int32_t GetFrameFromCache2(int32_t inCallbackID, uint32_t inGroup, int32_t inFrameNumber,
                           int32_t inCount, const ImpRPixFrameFormat* inFormats,
                           ImpRPixHand* outFrame, const void* inBytes, int32_t inLength) {
  try {
    MF::BinaryData data;
    if (!ReadPrivateData(inBytes, inLength, data)) return kImpSuiteErrorBadArgument;
    return GetFrame(inCallbackID, inGroup, inFrameNumber, inCount, inFormats, outFrame, data);
  } catch (...) {
    return kImpSuiteErrorFailed;
  }
}

// Both suite versions share the raw calls. These pass the importer a single integer key, without
// group, frame number or private data.
int32_t AddRawFrameToCache(int32_t inCallbackID, ImpRPixHand inFrame, int32_t inKey) {
  if (!inFrame) return kImpSuiteErrorBadArgument;
  try {
    auto importer = Resolve<Importer>(inCallbackID);
    if (!importer) return kImpSuiteErrorBadArgument;
    VF::VideoFrameMemoryRef memory = VF::GetRPixHandFrameMapping(inFrame);
    if (!memory) return kImpSuiteErrorBadArgument;
    if (ZNK::Failed(importer->AddRawFrameToCache(memory, inKey))) return kImpSuiteErrorFailed;
    return kImpSuiteErrorNone;
  } catch (...) {
    return kImpSuiteErrorFailed;
  }
}

int32_t GetRawFrameFromCache(int32_t inCallbackID, int32_t inKey, ImpRPixHand* outFrame) {
  if (!outFrame) return kImpSuiteErrorBadArgument;
  try {
    auto importer = Resolve<Importer>(inCallbackID);
    if (!importer) return kImpSuiteErrorBadArgument;
    VF::VideoFrameMemoryRef memory;
    if (ZNK::Failed(importer->GetRawFrameFromCache(memory, inKey))) return kImpSuiteErrorFailed;
    void* block = VF::NewRPixFromVideoMemoryAccess(memory, false, 0);
    if (!block) return kImpSuiteErrorFailed;
    *outFrame = block;
    return kImpSuiteErrorNone;
  } catch (...) {
    return kImpSuiteErrorFailed;
  }
}

// --- deferred processing ---

int32_t QueueDeferredProcessing(int32_t inCallbackID, int32_t inIndex, int32_t inValue) {
  if (inCallbackID == 0) return kImpSuiteErrorBadArgument;
  try {
    // Only an id of 0 is refused. When the id resolves to no such interface, nothing is queued and
    // the plug-in still gets no error, unlike the cache calls, which answer bad argument.
    if (auto target = Resolve<IDeferredProcessing>(inCallbackID))
      target->QueueDeferredProcessing(inIndex, inValue);
    return kImpSuiteErrorNone;
  } catch (...) {
    return kImpSuiteErrorCaught;
  }
}

int32_t SetIsPending(int32_t inCallbackID, uint8_t inPending) {
  if (inCallbackID == 0) return kImpSuiteErrorBadArgument;
  try {
    if (auto importer = Resolve<Importer>(inCallbackID)) importer->SetIsPending(inPending != 0);
    return kImpSuiteErrorNone;
  } catch (...) {
    return kImpSuiteErrorCaught;
  }
}

// --- file registration ---

int32_t SetDependency(int32_t inID, const char* inKey, const char* inValue) {
  if (inID == 0 || !inKey || !inValue) return kImpSuiteErrorBadArgument;
  try {
    Pilvart::UTF16String key, value;
    // Both texts are read before the registry is looked up, so an overlong key or value changes
    // nothing.
    if (!ReadText(inKey, key) || !ReadText(inValue, value)) return kImpSuiteErrorBadArgument;
    auto registry = Resolve<BE::IPluginDependencyRegistry>(inID);
    if (!registry) return kImpSuiteErrorFailed;
    registry->SetDependency(key, value);
    return kImpSuiteErrorNone;
  } catch (...) {
    return kImpSuiteErrorFailed;
  }
}

int32_t GetDependency(int32_t inID, const char* inKey, char* outBuffer, uint32_t inSize) {
  if (inID == 0 || !inKey || !outBuffer || inSize == 0) return kImpSuiteErrorBadArgument;
  try {
    Pilvart::UTF16String key;
    if (!ReadText(inKey, key)) return kImpSuiteErrorBadArgument;
    auto registry = Resolve<BE::IPluginDependencyRegistry>(inID);
    if (!registry) return kImpSuiteErrorFailed;
    const std::string value = Pilvart::UTF16to8(registry->GetDependency(key));
    // The value needs room for its closing zero: 4 bytes fit a buffer of 5 but not one of 4. An
    // empty value is reported as a failure too, and in both cases the buffer is left untouched.
    if (value.empty() || value.size() >= inSize) return kImpSuiteErrorFailed;
    std::memcpy(outBuffer, value.c_str(), value.size() + 1);
    return kImpSuiteErrorNone;
  } catch (...) {
    return kImpSuiteErrorFailed;
  }
}

int32_t DeleteDependency(int32_t inID, const char* inKey) {
  if (inID == 0 || !inKey) return kImpSuiteErrorBadArgument;
  try {
    Pilvart::UTF16String key;
    if (!ReadText(inKey, key)) return kImpSuiteErrorBadArgument;
    auto registry = Resolve<BE::IPluginDependencyRegistry>(inID);
    if (!registry) return kImpSuiteErrorFailed;
    registry->DeleteDependency(key);
    return kImpSuiteErrorNone;
  } catch (...) {
    return kImpSuiteErrorFailed;
  }
}

// --- file ---

bool FilterOfKind(int32_t inKind, std::string& outFilter) {
  namespace Utils = ImportableFileTypeUtils;
  Utils::ImportableFileType type;
  switch (inKind) {
    case kImpFileKindStill:
      type = Utils::kImportableStillFiles;
      break;
    case kImpFileKindAudio:
      type = Utils::kImportableAudioFiles;
      break;
    case kImpFileKindMovie:
      type = Utils::kImportableMovieFiles;
      break;
    case kImpFileKindAllSupported:
      type = Utils::kImportableAllSupportedFiles;
      break;
    default:
      return false;
  }
  Pilvart::UTF16String filter;
  Utils::GetImportableFileFilter(type, false, filter);
  // The text has zeros inside it, between descriptions and patterns, so callers must go by the
  // string's size; strlen would stop after the first description.
  outFilter = Pilvart::UTF16to8(filter);
  return true;
}

int32_t GetImportableFileFilterLength(int32_t inKind, int32_t* outLength) {
  if (!outLength) return kImpSuiteErrorBadArgument;
  try {
    std::string filter;
    if (!FilterOfKind(inKind, filter)) {
      *outLength = 0;
      return kImpSuiteErrorUnknownFileType;
    }
    // One byte is added for the closing zero, so the largest size that still fits is INT32_MAX -
    // 1.
    if (filter.size() >= size_t(INT32_MAX)) return kImpSuiteErrorFailed;
    *outLength = int32_t(filter.size() + 1);
    return kImpSuiteErrorNone;
  } catch (...) {
    return kImpSuiteErrorFailed;
  }
}

int32_t GetImportableFileFilter(int32_t inKind, uint32_t inSize, char* outBuffer) {
  if (!outBuffer || inSize == 0) return kImpSuiteErrorBadArgument;
  try {
    std::string filter;
    if (!FilterOfKind(inKind, filter)) return kImpSuiteErrorBadArgument;
    // The size needed is the one GetImportableFileFilterLength reports: a filter of 40 bytes needs
    // 41. A smaller buffer is left unwritten rather than given a cut text, which would lose the
    // closing zeros.
    if (filter.size() >= inSize) return kImpSuiteErrorBufferTooSmall;
    std::memcpy(outBuffer, filter.data(), filter.size());
    outBuffer[filter.size()] = '\0';
    return kImpSuiteErrorNone;
  } catch (...) {
    return kImpSuiteErrorFailed;
  }
}

// --- importer file manager ---

int32_t SetStreamFileCount(int32_t inCallbackID, int32_t inGroup, int32_t inCount) {
  if (inCallbackID == 0) return kImpSuiteErrorBadArgument;
  try {
    auto importer = Resolve<Importer>(inCallbackID);
    if (!importer) return kImpSuiteErrorBadArgument;
    ImporterInstanceRef instance = importer->GetInstance(inGroup);
    // A group without an instance and a count the instance rejects both give the general failure;
    // SetFileCount answers 0 for success.
    if (!instance || instance->SetFileCount(inCount) != 0) return kImpSuiteErrorFailed;
    return kImpSuiteErrorNone;
  } catch (...) {
    return kImpSuiteErrorCaught;
  }
}

// The tables are filled by position, so the order here must follow the member order of the suite
// structs. They have static storage because RegisterSuites hands out their addresses.
const ImpRPixCacheSuite1 kRPixCacheSuite1 = {AddFrameToCache1, GetFrameFromCache1,
                                             AddRawFrameToCache, GetRawFrameFromCache};
const ImpRPixCacheSuite2 kRPixCacheSuite2 = {AddFrameToCache2, GetFrameFromCache2,
                                             AddRawFrameToCache, GetRawFrameFromCache};
const ImpDeferredProcessingSuite kDeferredProcessingSuite = {QueueDeferredProcessing, SetIsPending};
const ImpFileRegistrationSuite kFileRegistrationSuite = {SetDependency, GetDependency,
                                                         DeleteDependency};
const ImpFileSuite kFileSuite = {GetImportableFileFilterLength, GetImportableFileFilter};
const ImpImporterFileManagerSuite kImporterFileManagerSuite = {SetStreamFileCount};

}  // namespace

const ImpRPixCacheSuite1& RPixCacheSuite1() { return kRPixCacheSuite1; }
const ImpRPixCacheSuite2& RPixCacheSuite2() { return kRPixCacheSuite2; }
const ImpDeferredProcessingSuite& DeferredProcessingSuite() { return kDeferredProcessingSuite; }
const ImpFileRegistrationSuite& FileRegistrationSuite() { return kFileRegistrationSuite; }
const ImpFileSuite& FileSuite() { return kFileSuite; }
const ImpImporterFileManagerSuite& ImporterFileManagerSuite() { return kImporterFileManagerSuite; }

int32_t RegisterSuites() {
  // mTable is an untyped pointer, so the compiler can't catch a table paired with the wrong name
  // or version. The two cache tables share a name and are told apart by version alone.
  const struct {
    const char* mName;
    int32_t mVersion;
    const void* mTable;
  } suites[] = {
      {kImpRPixCacheSuiteName, kImpRPixCacheSuiteVersion1, &kRPixCacheSuite1},
      {kImpRPixCacheSuiteName, kImpRPixCacheSuiteVersion2, &kRPixCacheSuite2},
      {kImpDeferredProcessingSuiteName, kImpDeferredProcessingSuiteVersion,
       &kDeferredProcessingSuite},
      {kImpFileRegistrationSuiteName, kImpFileRegistrationSuiteVersion, &kFileRegistrationSuite},
      {kImpImporterFileManagerSuiteName, kImpImporterFileManagerSuiteVersion,
       &kImporterFileManagerSuite},
      {kImpFileSuiteName, kImpFileSuiteVersion, &kFileSuite},
  };
  // A non-zero result ends the loop; suites registered before it stay registered, since nothing
  // here takes them back.
  for (const auto& suite : suites)
    if (const int32_t result =
            PellunaSupport::RegisterSuite(suite.mName, suite.mVersion, suite.mTable))
      return result;
  return 0;
}

}  // namespace ML::HostSuites
