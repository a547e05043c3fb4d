#pragma once
// Drives the scriptable test importer plug-in from a test: opens its library (or finds the
// copy a host already opened) and calls its entry and control exports.

#include <cstdint>
#include <filesystem>
#include <string>

#include "Plugins/TestImporter/TestImporterControl.h"
#include "SDK/ImporterEntry.h"

namespace OstravinTest {

class TestImporterClient {
 public:
  // The plug-in NAME.so of the build's plug-in folder. The library stays loaded (as the
  // host never unloads plug-ins), so its state lives as long as the process.
  explicit TestImporterClient(const std::string& inName = "TestImporter");

  bool IsLoaded() const { return mEntry != nullptr; }
  const std::string& LoadError() const { return mError; }
  std::filesystem::path Path() const { return mPath; }

  // The name of one of its environment settings ("SCRIPT", "LOG", "LOADS") for a plug-in
  // name; set it before the library is loaded.
  static std::string EnvName(const std::string& inName, const std::string& inSuffix);

  std::int32_t Script(const std::string& inText) const;
  std::string Query(const std::string& inKey) const;
  void Reset() const;
  std::int32_t Call(std::int32_t inSelector, void* inParam1, void* inParam2,
                    ImporterStandardParms* inStdParms = nullptr) const;

 private:
  std::filesystem::path mPath;
  std::string mError;
  ImporterEntryFunc mEntry = nullptr;
  TestImporterScriptFunc mScript = nullptr;
  TestImporterQueryFunc mQuery = nullptr;
  TestImporterResetFunc mReset = nullptr;
};

}  // namespace OstravinTest
