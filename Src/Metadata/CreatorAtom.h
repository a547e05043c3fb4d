#pragma once
// The creator atom in a file's XMP, and edit original: starting the application that made a
// file on a document. Only the suite's own atoms (the subclasses below) are ever started:
// the extension and flags a file carries must be those of one of them, the program comes
// from the association table in the registry (HKEY_CLASSES_ROOT/<extension> names a program
// identifier, HKEY_CLASSES_ROOT/<identifier>/shell/open/command its command), and it is
// started directly with an argument vector whose last element is the document path, never
// through a shell and never a program named by the file.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Metadata/TXMPMeta.h"
#include "Pilvart/Strings.h"

namespace ML {

class CreatorAtom {
 public:
  struct launch_failed_exception : std::runtime_error {
    launch_failed_exception() : std::runtime_error("the creator cannot be started") {}
  };
  struct invalid_creator_atom_exception : std::runtime_error {
    invalid_creator_atom_exception()
        : std::runtime_error("a creator atom needs an extension or an application code") {}
  };

  // What would be started: argv[0] is the program.
  struct Launch {
    std::string mProgram;
    std::vector<std::string> mArguments;  // after the program
    std::string mWorkingDirectory;        // empty: the caller's
  };
  // Starts a program; false when it could not be started. The default spawns it.
  using Launcher = std::function<bool(const Launch&)>;
  // Tests see what would run; an empty launcher restores the default.
  static void SetLauncherForTesting(Launcher inLauncher);

  // Longest executable path and parameter text the command may give, terminator included.
  static constexpr size_t kMaxExecutableBytes = 260;
  static constexpr size_t kMaxParameterBytes = 324;

  CreatorAtom() = default;
  // A null text is an empty one.
  CreatorAtom(const char* inExtension, const char* inInvocationFlags, int32_t inMacApplicationCode,
              int32_t inAppleEvent);
  virtual ~CreatorAtom() = default;

  // Reads the four fields in order, stopping at the first one missing (false); the creator
  // tool is taken only when all four were found.
  bool ReadFromXMP(const SXMPMeta& inMeta);
  // The extension and the invocation flags alone; false unless both are present.
  static bool ReadTexts(const SXMPMeta& inMeta, std::string& outExtension, std::string& outFlags);
  // Throws invalid_creator_atom_exception with neither extension nor application code.
  void WriteToXMP(SXMPMeta& ioMeta) const;
  // The atom is a known one and its command can be read from the registry.
  bool IsCreatorInstalled() const;
  // Throws launch_failed_exception when the atom is unknown, the look-up fails, the command
  // or parameters are too long or the program cannot be started.
  void LaunchCreator(const Pilvart::UTF16String& inDocumentPath) const;

  std::string GetCreatorTool() const { return mCreatorTool; }
  const std::string& GetExtension() const { return mExtension; }
  const std::string& GetInvocationFlags() const { return mInvocationFlags; }
  int32_t GetMacApplicationCode() const { return mMacApplicationCode; }
  int32_t GetAppleEvent() const { return mAppleEvent; }

  // The suite's atom with this extension and these flags; false for any other pair.
  static bool IsKnownAtom(const std::string& inExtension, const std::string& inFlags);
  // The command registered for the extension; false when any step fails.
  static bool LookUpCommand(const std::string& inExtension, std::string& outCommand);
  // The program of a command: quoted, up to the closing quote; else up to the first blank.
  // False when it is not an absolute path or is kMaxExecutableBytes long or longer.
  static bool ParseExecutable(const std::string& inCommand, std::string& outExecutable);
  // The launch of a known atom's command on a document; false (nothing to start) when the
  // command or the parameters are too long.
  static bool MakeLaunch(const std::string& inCommand, const std::string& inFlags,
                         const std::string& inDocumentFullPath, Launch& outLaunch);
  static bool Run(const Launch& inLaunch);

 private:
  int32_t mMacApplicationCode = 0;
  int32_t mAppleEvent = 0;
  std::string mExtension;
  std::string mInvocationFlags;
  std::string mCreatorTool;
};

class SelvaneEditOriginal : public CreatorAtom {
 public:
  SelvaneEditOriginal() : CreatorAtom(".svp", "-ep", 0x53564C43 /* 'SVLC' */, 0x43723872) {}
};
class SonarelEditOriginal : public CreatorAtom {
 public:
  SonarelEditOriginal() : CreatorAtom(".snr", "-EIS ", 0, 0x43723872 /* 'Cr8r' */) {}
};
class DraymorEditOriginal : public CreatorAtom {
 public:
  DraymorEditOriginal()
      : CreatorAtom(".dyproj", "/L", 0x446D726F /* 'Dmro' */, 0x43524479 /* 'CRDy' */) {}
};

}  // namespace ML
