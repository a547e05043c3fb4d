// The registry cache of an importer's capabilities, read back into a module that then
// registers its formats and is routed to. The input fills the cache's values in order:
// each value a kind byte (0 the value's own type, 1 missing, 2 and 3 the other two types:
// a number, a text or bytes), then the value.

#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "Importer/FileTypeServer.h"
#include "Importer/ImporterCapabilityCache.h"
#include "Importer/LocalImporterModule.h"
#include "Importer/ModuleFormatRegistration.h"
#include "Support/TestEnvironment.h"
#include "ZNK/RegistryKey.h"

namespace {

using OstravinFuzz::Units;
using ML::ImporterCapabilityCache;
using Pilvart::UTF16String;

// The order matters: a wrong type is chosen by stepping through these numbers modulo 3.
enum class Kind : uint8_t { Number, Text, Bytes };

struct CacheValue {
  const char16_t* mName;
  Kind mKind;
};

// What a cache holds, in the order it is written; the values read but never written stand
// last.
constexpr CacheValue kValues[] = {
    {ImporterCapabilityCache::kImpDrawType, Kind::Number},
    {u"ImpCanAsync", Kind::Number},
    {u"ImpKeepLoaded", Kind::Number},
    {u"ImpHasSetup", Kind::Number},
    {u"ImpCanCreate", Kind::Number},
    {u"ImpCanSave", Kind::Number},
    {u"ImpCanDelete", Kind::Number},
    {u"ImpCanCalcSizes", Kind::Number},
    {u"ImpCanResize", Kind::Number},
    {u"ImpAddToMenu", Kind::Number},
    {u"ImpNoFile", Kind::Number},
    {u"ImpCanDoSubsize", Kind::Number},
    {u"ImpCanDoContinuousTime", Kind::Number},
    {u"ImpCanSetupOnDblClick", Kind::Number},
    {u"ImpPriority", Kind::Number},
    {u"ImpCanTrim", Kind::Number},
    {u"ImpAvoidAudioConform", Kind::Number},
    {ImporterCapabilityCache::kImpHasDescription, Kind::Number},
    {ImporterCapabilityCache::kImpDesc, Kind::Bytes},
    {ImporterCapabilityCache::kImpAcceleratorHandler, Kind::Text},
    {u"ImpCanCopy", Kind::Number},
    {u"ImpCanValidatePrefs", Kind::Number},
};

// Used both when values are taken from an input and when the seeds are put together, so the two
// must keep sharing it.
constexpr size_t kMaxValueBytes = 0xffff;
const UTF16String kKeyPath = u"Fuzz/CapabilityCache";

// Writes in the type given by inKind, which may differ from the one the reader expects under that
// name. How much input is used up depends on that type.
void Write(ZNK::RegistryKey& ioKey, const char16_t* inName, Kind inKind,
           OstravinFuzz::Input& ioInput) {
  switch (inKind) {
    case Kind::Number:
      ioKey.WriteInt32(inName, ioInput.Take<int32_t>());
      break;
    case Kind::Text: {
      const std::string_view bytes = ioInput.TakeSized(kMaxValueBytes);
      UTF16String text;
      // Joins two bytes into one unit, low byte first: 0x41 0x00 gives 0x0041. An odd last byte is
      // dropped, so 5 bytes give 2 units. The casts to uint8_t keep a byte of 0x80 or more from
      // spreading its sign into the high half.
      for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
      ioKey.WriteString(inName, text);
      break;
    }
    case Kind::Bytes: {
      const std::string_view bytes = ioInput.TakeSized(kMaxValueBytes);
      ioKey.WriteBinary(inName, bytes.data(), bytes.size());
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OstravinTest::PrepareProcessEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
  OstravinFuzz::Input input(inData, inSize);
  // Values marked as missing are simply not written, so anything left from the previous input
  // would show through if the key were kept.
  ZNK::RegistryKey::DeleteKey(kKeyPath);
  ZNK::RegistryKey key;
  if (key.Create(kKeyPath) < 0) std::abort();
  for (const CacheValue& value : kValues) {
    const uint8_t kind = input.Take<uint8_t>() % 4;
    // Leaves the value out and takes no further bytes for it; the next byte is the kind of the
    // next value.
    if (kind == 1) continue;
    const Kind natural = value.mKind;
    Kind written = natural;
    // Steps on by 1 or 2 places, so the result is never the natural type. For Text, which is 1,
    // kind 2 gives (1 + 1) % 3 = 2, Bytes, and kind 3 gives (1 + 2) % 3 = 0, Number.
    if (kind >= 2) written = Kind((uint8_t(natural) + kind - 1) % 3);
    Write(key, value.mName, written, input);
  }

  // The server and the lock are locals handed to the registrar installed below, so they are
  // declared first and that registrar must be replaced before they go.
  ML::FileTypeServer server;
  ZNK::CriticalSection lock;
  const ML::ModuleFormatRegistrar previous =
      ML::SetModuleFormatRegistrar(ML::MakeModuleFormatRegistrar(server, lock));
  {
    // The module lives only in this block and is released while the registrar and the server are
    // still in place.
    auto module = ML::LocalImporterModule::Create();
    // A negative result means that the cache was refused; routing is tried only with a module that
    // accepted it.
    if (module->ReadCache(key) >= 0) {
      std::vector<ML::FileTypeServer::TypedModule> modules;
      for (const char16_t* path : {u"/media/clip.mov", u"/media/CLIP.WAV", u"/media/noext"})
        server.GetPriorityOrderedModulesByFilePath(path, modules);
    }
  }
  // Every run ends here with the earlier registrar back, so the next input does not meet one tied
  // to this run's server.
  ML::SetModuleFormatRegistrar(previous);
  return 0;
}

namespace {

// Uses the cache's own AppendFormatText, so the seeds follow the layout of the product code and
// not a copy of it.
std::string FormatText(const std::vector<ML::FileDesc>& inFormats) {
  UTF16String text;
  for (const ML::FileDesc& format : inFormats)
    ImporterCapabilityCache::AppendFormatText(text, format);
  return Units(text);
}

// A cache of well-typed values: the numbers, then the format text and the handler name.
std::string Cache(int32_t inType, int32_t inPriority, const std::string& inFormatText,
                  const std::string& inHandler) {
  std::string bytes;
  // Walks the same table as the fuzz target, which keeps names and bytes in step. A new Text or
  // Bytes entry in kValues needs a branch of its own here, because the last one writes a four-byte
  // number.
  for (const CacheValue& value : kValues) {
    // Kind byte 0: the value is stored in its own type.
    bytes += '\0';
    // As a view, the name is compared by its characters; comparing the raw pointers would not do
    // that.
    const std::u16string_view name = value.mName;
    if (name == ImporterCapabilityCache::kImpDesc)
      OstravinFuzz::PutSized(bytes, inFormatText, kMaxValueBytes);
    else if (name == ImporterCapabilityCache::kImpAcceleratorHandler)
      OstravinFuzz::PutSized(bytes, inHandler, kMaxValueBytes);
    else if (name == ImporterCapabilityCache::kImpDrawType)
      OstravinFuzz::Put(bytes, inType);
    else if (name == u"ImpPriority")
      OstravinFuzz::Put(bytes, inPriority);
    else
      OstravinFuzz::Put(bytes, int32_t(name == ImporterCapabilityCache::kImpHasDescription ||
                                       name == u"ImpCanCopy"));
  }
  return bytes;
}

}  // namespace

std::vector<std::string> OstravinFuzz::Seeds() {
  const std::string movies = FormatText({
      {0x4d4f4f56, u"Movies (*.mov,*.mp4)", u"*.MOV;*.MP4", 0x8, {}},
      {0x57415645, u"Sound (*.wav)", u" *.WAV ;\t*.BWF ", 0x4, {}},
  });
  // Edge values for the pattern list: empty items between semicolons, a bare dot pattern and no
  // description, with -1 as the type.
  const std::string odd = FormatText({{-1, u"", u";;*.;*", 0x7fffffff, {}}});
  // The second cache has the lowest int32 as its priority, written as a subtraction because
  // 2147483648 does not fit an int. The third cuts 7 bytes off the format text, so that it breaks
  // off early, and its 600 handler bytes become 300 units.
  return {
      Cache(0x54534554, 100, movies, Units(u"handler")),
      Cache(0, -2147483647 - 1, odd, ""),
      Cache(1, 0, movies.substr(0, movies.size() - 7), std::string(600, 'x')),
  };
}
