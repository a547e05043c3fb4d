// The manifest beside a plug-in library: any text either parses or is refused whole.

#include <cstdlib>
#include <string_view>

#include "FuzzTarget.h"
#include "PluginSupport/PluginManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
  const std::string_view text(reinterpret_cast<const char*>(inData), inSize);
  const auto manifest = ML::PluginManifest::Parse(text);
  // Only four-character kinds are well formed.
  if (manifest && manifest->mKind.size() != 4) std::abort();
  return 0;
}

std::vector<std::string> OstravinFuzz::Seeds() {
  return {
      "kind = IMPT\ntitle = Test Importer\nmatch_name = TestImporter\nversion = 1\n"
      "category = Importers\nentry = xImportEntry\nresource.IMPT.1000 = 54 45 53 54\n",
      "# comment\n\nkind = IMPT\nversion = -3\nresource.IMPT.1000 = 00 00 54 53 54 36 00 00\n"
      "resource.TEXT.7 =\nunknown.key = kept apart\n",
      "kind=IMPT\r\ntitle=\xc3\x89t\xc3\xa9\r\nentry=\tE \r\n",
      "kind = IMPT\nkind = IMPT\n",
      "kind = IMP\nversion = x\nresource.IMPT = 5\n",
  };
}
