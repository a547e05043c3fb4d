#pragma once
// The host's built-in self-test: the suite "importer" with the case "AudioRender", which
// imports Test.wav through the importer factory, builds the project model's media for it
// and reads all of its audio ten times in 64-frame pieces at the highest thread priority,
// timing every read. The timing report goes to the context's trace output.
//
// Where Test.wav is: the folder named by OSTRAVIN_TEST_FILES when that is an absolute
// path, else TestFiles/ in the folder two levels above the running program's folder.

#include <string>

#include "Pilvart/Strings.h"
#include "ZNK/TestSuite.h"

namespace ML {

class ImporterTests {
 public:
  static constexpr char kSuiteName[] = "importer";
  static constexpr char kAudioRenderName[] = "AudioRender";

  // A new suite; the caller keeps it. Its preparation writes Test.wav when it is missing.
  static ZNK::TestSuite* CreateTestSuite();
  // The suite made once per process for the test registry.
  static ZNK::TestSuite* GetTestSuite();

  // An import that fails ends the case quietly (one trace line says so). A media that
  // cannot be made, or a read that fails, throws ZNK::TestFailure; a media without an
  // audio stream or source throws ZNK::NullInterfaceException.
  static void Test_AudioRender(ZNK::TestContext& ioContext);

  static Pilvart::UTF16String GetTestFilePath();
  // The path for a program at inApplicationPath, without the setting.
  static Pilvart::UTF16String TestFilePathFor(const Pilvart::UTF16String& inApplicationPath);
  // Writes a two-second stereo 48 kHz 16-bit tone; false when the file cannot be written.
  static bool WriteTestFile(const std::string& inPath);
  // Test.wav exists, or has been written (with its folders); false with the reason when
  // it cannot be.
  static bool EnsureTestFile(std::string& outMessage);
};

}  // namespace ML
