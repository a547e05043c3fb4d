/*
 * Opens a plug-in and binds its four exports by name. The constructor reports failure through
 * LoadError() and a null mEntry. Callers check IsLoaded() first, because the other calls go
 * straight through the bound pointers.
 */
#include "Support/TestImporterClient.h"

#include <dlfcn.h>

#include <cctype>
#include <vector>

#include "Support/TestEnvironment.h"

namespace OstravinTest {

TestImporterClient::TestImporterClient(const std::string& inName)
    : mPath(PluginDir() / (inName + ".so")) {
  // RTLD_NOW makes an unresolved symbol fail here and not at a later call.
  void* library = dlopen(mPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = dlerror();
    mError = error ? error : "dlopen failed";
    return;
  }
  mEntry = reinterpret_cast<ImporterEntryFunc>(dlsym(library, "xImportEntry"));
  mScript = reinterpret_cast<TestImporterScriptFunc>(dlsym(library, "TestImporter_Script"));
  mQuery = reinterpret_cast<TestImporterQueryFunc>(dlsym(library, "TestImporter_Query"));
  mReset = reinterpret_cast<TestImporterResetFunc>(dlsym(library, "TestImporter_Reset"));
  if (!mEntry || !mScript || !mQuery || !mReset) {
    mError = "missing exports in " + mPath.string();
    // IsLoaded() looks at mEntry alone, so clearing it makes a library that lacks just one export
    // count as not loaded.
    mEntry = nullptr;
  }
}

std::string TestImporterClient::EnvName(const std::string& inName, const std::string& inSuffix) {
  std::string upper;
  // "TestImporter" with the suffix "LOG" gives OSTRAVIN_TESTIMPORTER_LOG.
  for (char c : inName)
    upper += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(c)) : '_';
  return "OSTRAVIN_" + upper + "_" + inSuffix;
}

std::int32_t TestImporterClient::Script(const std::string& inText) const {
  return mScript(inText.c_str());
}

std::string TestImporterClient::Query(const std::string& inKey) const {
  // The first call only measures. A length of 5 leads to a 6-byte buffer, with room for a
  // terminator, and a 5-character result.
  std::int32_t length = mQuery(inKey.c_str(), nullptr, 0);
  if (length < 0) return "<unknown query " + inKey + ">";
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  mQuery(inKey.c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

void TestImporterClient::Reset() const { mReset(); }

std::int32_t TestImporterClient::Call(std::int32_t inSelector, void* inParam1, void* inParam2,
                                      ImporterStandardParms* inStdParms) const {
  return mEntry(inSelector, inStdParms, inParam1, inParam2);
}

}  // namespace OstravinTest
