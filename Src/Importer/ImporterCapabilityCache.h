#pragma once
// The registry cache of an importer plug-in's capabilities and formats: the "Imp..."
// values of one key, and the format text kept in "ImpDesc".
//
// Format text: five lines per format, each ended by a line feed: the file type in decimal,
// the description, the filter text, the file type again (the one the module is registered
// under), the flags in decimal.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Importer/FileDesc.h"
#include "SDK/ImporterInfo.h"
#include "ZNK/RegistryKey.h"

namespace ML {

class ImporterCapabilityCache {
 public:
  // Most formats a plug-in is asked for, and kept from a cache.
  static constexpr size_t kMaxFormats = 10000;
  // Longest format text read back (UTF-16 bytes).
  static constexpr size_t kMaxFormatTextBytes = 16 * 1024 * 1024;

  static const char16_t kImpDrawType[];
  static const char16_t kImpHasDescription[];
  static const char16_t kImpDesc[];
  static const char16_t kImpAcceleratorHandler[];

  // One format as cached: its description, and the file type the module is registered
  // under (the fourth line).
  struct CachedFormat {
    FileDesc mFormat;
    int32_t mCrossReferenceType = 0;
  };

  // What a cache holds, read in full before any of it is used.
  struct Contents {
    int32_t mImporterType = 0;
    // The given record with the cached fields replaced.
    ImporterInfoRecord mInfo{};
    std::vector<CachedFormat> mFormats;
    std::optional<Pilvart::UTF16String> mAcceleratorHandler;
  };

  // The capability values after "ImpDrawType", in order; stops at the first failed write.
  static ZNK::Result WriteCapabilities(ZNK::RegistryKey& ioKey, const ImporterInfoRecord& inInfo);
  // "ImpHasDescription" and, for a non-empty text, "ImpDesc".
  static ZNK::Result WriteFormatText(ZNK::RegistryKey& ioKey, const Pilvart::UTF16String& inText);
  // "ImpAcceleratorHandler", "ImpCanCopy" and "ImpCanValidatePrefs".
  static ZNK::Result WriteClosingValues(ZNK::RegistryKey& ioKey,
                                        const Pilvart::UTF16String& inHandlerName,
                                        const ImporterInfoRecord& inInfo);

  // Reads the whole cache. A value that is missing, of another type, too long or not well
  // formed fails the read with the registry's result, and outContents is then unusable:
  // the caller describes the plug-in by loading it instead.
  static ZNK::Result Read(const ZNK::RegistryKey& inKey, const ImporterInfoRecord& inInfo,
                          Contents& outContents);

  // The text without carriage returns and line feeds.
  static Pilvart::UTF16String WithoutLineBreaks(const Pilvart::UTF16String& inText);

  // The five lines of one format; line breaks inside its texts are dropped, so that they
  // cannot shift the lines of later formats.
  static void AppendFormatText(Pilvart::UTF16String& ioText, const FileDesc& inFormat);
  // Lines of any length; a text that ends inside a group reads the missing lines as empty.
  // False for more than kMaxFormats groups.
  static bool ParseFormatText(std::u16string_view inText, std::vector<CachedFormat>& outFormats);
};

}  // namespace ML
