/*
 * Carries a creator atom between XMP or a fixed-layout C record and a started process. Both routes
 * pass the same steps in the same order: the extension and flags are matched against the built-in
 * atoms, the registry gives a command, MakeLaunch turns that into a program with arguments, and
 * the current launcher starts it. The XMP functions report failure by a false, empty or failed
 * result, the record functions by a kCR8R code. The only state shared between calls is the
 * replaceable launcher, which a mutex guards.
 */
#include "Metadata/CreatorAtom.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <mutex>

#include "DYM/ApplicationInfo.h"
#include "Importer/EmbeddedAtoms.h"
#include "Metadata/TXMPUtils.h"
#include "Metadata/XMPStartup.h"
#include "Pilvart/File.h"
#include "ZNK/RegistryKey.h"

extern char** environ;

namespace ML {
namespace {

const char kWindowsAtom[] = "windowsAtom";
const char kMacAtom[] = "macAtom";
const char kClassesRoot[] = "HKEY_CLASSES_ROOT";
constexpr size_t kMaxProgramIDBytes = 128;

std::mutex gLauncherLock;
CreatorAtom::Launcher gLauncher;

// Builds the path of a field inside a struct, both in the creator atom namespace. Callers use
// c_str() on the returned temporary, which lives until the end of the full expression and so
// through the XMP call.
std::string FieldPath(const char* inStruct, const char* inField) {
  std::string path;
  SXMPUtils::ComposeStructFieldPath(kXMP_NS_CreatorAtom, inStruct, kXMP_NS_CreatorAtom, inField,
                                    &path);
  return path;
}

// The limit counts a terminator and is checked again on the UTF-8 text, whose length can differ
// from the UTF-16 one: with 128, at most 127 bytes pass. An empty value counts as a failure.
// outValue may already be overwritten when this returns false.
bool ReadDefault(const std::string& inKeyPath, size_t inMaxBytes, std::string& outValue) {
  ZNK::RegistryKey key;
  if (key.Open(Pilvart::UTF8to16(inKeyPath)) < 0) return false;
  Pilvart::UTF16String value;
  if (key.ReadString(u"", value, inMaxBytes) < 0) return false;
  outValue = Pilvart::UTF16to8(value);
  return !outValue.empty() && outValue.size() < inMaxBytes;
}

// A registry name that stays one key: no separators, nothing that is not printable.
bool IsPlainName(const std::string& inName) {
  if (inName.empty() || inName == "." || inName == "..") return false;
  // The bytes are taken as unsigned so that UTF-8 bytes from 0x80 up pass; as signed values they
  // would be negative and fall below 0x20.
  for (unsigned char c : inName)
    if (c < 0x20 || c == '/' || c == '\\' || c == 0x7f) return false;
  return true;
}

// Returns a copy made under the lock, so the launcher itself runs with the lock released and may
// be replaced meanwhile. An empty one falls back to Run.
CreatorAtom::Launcher CurrentLauncher() {
  std::lock_guard<std::mutex> lock(gLauncherLock);
  return gLauncher ? gLauncher : CreatorAtom::Launcher(&CreatorAtom::Run);
}

// Gives inField itself when there is no terminator inside the field, which is how RecordTexts
// tells an unterminated text.
size_t BoundedLength(const char* inText, size_t inField) { return strnlen(inText, inField); }

}  // namespace

void CreatorAtom::SetLauncherForTesting(Launcher inLauncher) {
  std::lock_guard<std::mutex> lock(gLauncherLock);
  gLauncher = std::move(inLauncher);
}

CreatorAtom::CreatorAtom(const char* inExtension, const char* inInvocationFlags,
                         int32_t inMacApplicationCode, int32_t inAppleEvent)
    : mMacApplicationCode(inMacApplicationCode),
      mAppleEvent(inAppleEvent),
      mExtension(inExtension ? inExtension : ""),
      mInvocationFlags(inInvocationFlags ? inInvocationFlags : "") {}

// Fields are read straight into the members, so after a false result those found before the
// missing one keep their new values. Use the atom only after true.
bool CreatorAtom::ReadFromXMP(const SXMPMeta& inMeta) {
  const char* ns = kXMP_NS_CreatorAtom;
  if (!inMeta.GetProperty(ns, FieldPath(kWindowsAtom, "extension").c_str(), &mExtension, nullptr))
    return false;
  if (!inMeta.GetProperty(ns, FieldPath(kWindowsAtom, "invocationFlags").c_str(), &mInvocationFlags,
                          nullptr))
    return false;
  XMP_Int32 value = 0;
  if (!inMeta.GetProperty_Int(ns, FieldPath(kMacAtom, "applicationCode").c_str(), &value, nullptr))
    return false;
  mMacApplicationCode = value;
  if (!inMeta.GetProperty_Int(ns, FieldPath(kMacAtom, "invocationAppleEvent").c_str(), &value,
                              nullptr))
    return false;
  mAppleEvent = value;
  // The tool name is optional: without it the result is still true and mCreatorTool keeps its
  // earlier value.
  std::string tool;
  if (inMeta.GetProperty(XMPSchema::XMPBasic(), "CreatorTool", &tool, nullptr)) mCreatorTool = tool;
  return true;
}

// Stops at the first missing text, so outExtension may be set even when the result is false.
bool CreatorAtom::ReadTexts(const SXMPMeta& inMeta, std::string& outExtension,
                            std::string& outFlags) {
  const char* ns = kXMP_NS_CreatorAtom;
  return inMeta.GetProperty(ns, FieldPath(kWindowsAtom, "extension").c_str(), &outExtension,
                            nullptr) &&
         inMeta.GetProperty(ns, FieldPath(kWindowsAtom, "invocationFlags").c_str(), &outFlags,
                            nullptr);
}

void CreatorAtom::WriteToXMP(SXMPMeta& ioMeta) const {
  // Checked before the first SetProperty, so a throw leaves ioMeta untouched. One of the two is
  // enough: the ".snr" atom has application code 0 and is still written.
  if (mExtension.empty() && mMacApplicationCode == 0) throw invalid_creator_atom_exception();
  const char* ns = kXMP_NS_CreatorAtom;
  ioMeta.SetProperty(ns, FieldPath(kWindowsAtom, "extension").c_str(), mExtension);
  ioMeta.SetProperty(ns, FieldPath(kWindowsAtom, "invocationFlags").c_str(), mInvocationFlags);
  ioMeta.SetProperty_Int(ns, FieldPath(kMacAtom, "applicationCode").c_str(), mMacApplicationCode);
  ioMeta.SetProperty_Int(ns, FieldPath(kMacAtom, "invocationAppleEvent").c_str(), mAppleEvent);
}

// Both texts must match exactly and come from the same atom. Blanks count: "-EIS " with its
// trailing blank is known, "-EIS" is not, and ".svp" with "/L" is refused.
bool CreatorAtom::IsKnownAtom(const std::string& inExtension, const std::string& inFlags) {
  const CreatorAtom known[] = {SelvaneEditOriginal(), SonarelEditOriginal(), DraymorEditOriginal()};
  for (const CreatorAtom& atom : known)
    if (atom.mExtension == inExtension && atom.mInvocationFlags == inFlags) return true;
  return false;
}

// Takes two steps: the extension's key yields a program identifier, and that identifier's
// shell/open/command key yields the command. Both names must be plain because they are joined into
// a path with '/'; a separator in either would lead to a different key. The whole command, its own
// arguments included, must stay under kMaxExecutableBytes.
bool CreatorAtom::LookUpCommand(const std::string& inExtension, std::string& outCommand) {
  std::string programID;
  if (!IsPlainName(inExtension) ||
      !ReadDefault(std::string(kClassesRoot) + "/" + inExtension, kMaxProgramIDBytes, programID) ||
      !IsPlainName(programID))
    return false;
  return ReadDefault(std::string(kClassesRoot) + "/" + programID + "/shell/open/command",
                     kMaxExecutableBytes, outCommand);
}

// Whatever follows the program in the command is dropped: "/opt/a b/run" in quotes followed by %1
// gives /opt/a b/run, while the same text unquoted gives /opt/a.
bool CreatorAtom::ParseExecutable(const std::string& inCommand, std::string& outExecutable) {
  std::string executable;
  if (!inCommand.empty() && inCommand[0] == '"') {
    const size_t end = inCommand.find('"', 1);
    // The text starts at index 1, so its length is end - 1. Without a closing quote the rest of
    // the command is taken.
    executable = inCommand.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  } else {
    executable = inCommand.substr(0, inCommand.find(' '));
  }
  // The + 1 stands for the terminator, so the longest path accepted has 259 bytes.
  if (executable.empty() || executable[0] != '/' || executable.size() + 1 > kMaxExecutableBytes)
    return false;
  outExecutable = executable;
  return true;
}

// Fills a local Launch and moves it out at the end, so outLaunch is unchanged on failure. A
// command without an absolute program path also gives false.
bool CreatorAtom::MakeLaunch(const std::string& inCommand, const std::string& inFlags,
                             const std::string& inDocumentFullPath, Launch& outLaunch) {
  Launch launch;
  if (!ParseExecutable(inCommand, launch.mProgram)) return false;
  // ParseExecutable has made sure of a leading '/', so rfind always finds one. A program directly
  // under the root, such as /run, needs the special case, as the substring would be empty.
  const size_t slash = launch.mProgram.rfind('/');
  launch.mWorkingDirectory = slash == 0 ? "/" : launch.mProgram.substr(0, slash);
  // The parameter text the flags and the quoted path would make must fit.
  const size_t parameterBytes =
      inFlags.size() + (inDocumentFullPath.empty() ? 0 : 3 + inDocumentFullPath.size()) + 1;
  if (parameterBytes > kMaxParameterBytes) return false;
  size_t start = 0;
  // Splits at blanks and skips empty pieces: "-EIS " gives the single argument "-EIS". The min
  // turns "not found" into the end of the text, so end + 1 cannot wrap and the loop ends.
  while (start < inFlags.size()) {
    const size_t end = std::min(inFlags.find(' ', start), inFlags.size());
    if (end > start) launch.mArguments.push_back(inFlags.substr(start, end - start));
    start = end + 1;
  }
  // Added whole after the splitting, so a path with blanks stays one argument.
  if (!inDocumentFullPath.empty()) launch.mArguments.push_back(inDocumentFullPath);
  outLaunch = std::move(launch);
  return true;
}

bool CreatorAtom::Run(const Launch& inLaunch) {
  // The pointers borrow from inLaunch, which outlives the spawn call. The const_cast only meets
  // the argv type, and the list must end with a null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(inLaunch.mProgram.c_str()));
  for (const std::string& argument : inLaunch.mArguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The directory change is a file action, so it happens in the child and the caller's working
  // directory stays as it is.
  bool ok = inLaunch.mWorkingDirectory.empty() ||
            posix_spawn_file_actions_addchdir_np(&actions, inLaunch.mWorkingDirectory.c_str()) == 0;
  pid_t child = 0;
  // Skipped when the directory action could not be added. Zero from posix_spawn means a child was
  // created; how the program ends does not enter the result.
  ok = ok &&
       posix_spawn(&child, inLaunch.mProgram.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  // Reached on success and failure alike once init has succeeded, so the actions are released on
  // both paths.
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

bool CreatorAtom::IsCreatorInstalled() const {
  std::string command;
  return IsKnownAtom(mExtension, mInvocationFlags) && LookUpCommand(mExtension, command);
}

// Repeats the known-atom test and the look-up, so it does not depend on an earlier
// IsCreatorInstalled call, and uses the command registered at this moment.
void CreatorAtom::LaunchCreator(const Pilvart::UTF16String& inDocumentPath) const {
  std::string command;
  if (!IsKnownAtom(mExtension, mInvocationFlags) || !LookUpCommand(mExtension, command))
    throw launch_failed_exception();
  const std::string fullPath = Pilvart::filesupport::File(inDocumentPath).FullPathMultiByte();
  Launch launch;
  if (!MakeLaunch(command, mInvocationFlags, fullPath, launch) || !CurrentLauncher()(launch))
    throw launch_failed_exception();
}

// --- exported functions over XMP ---

void EmbedCreatorAtom(__XMPMeta__* inXMP) {
  if (!inXMP) return;
  SXMPMeta meta(inXMP);
  // Any other application type leaves the metadata unchanged. The three atoms all have an
  // extension, so WriteToXMP does not throw invalid_creator_atom_exception here.
  switch (DYM::GetApplicationType()) {
    case 1:
      SelvaneEditOriginal().WriteToXMP(meta);
      break;
    case 2:
      SonarelEditOriginal().WriteToXMP(meta);
      break;
    case 5:
      DraymorEditOriginal().WriteToXMP(meta);
      break;
    default:
      break;
  }
}

int32_t InvokeEmbeddedCreator(__XMPMeta__* inXMP, const Pilvart::UTF16String& inDocumentPath) {
  constexpr int32_t kFailed = static_cast<int32_t>(0xa00f0001u);
  if (!inXMP) return kFailed;
  try {
    CreatorAtom atom;
    if (!atom.ReadFromXMP(SXMPMeta(inXMP)) || !atom.IsCreatorInstalled()) return kFailed;
    atom.LaunchCreator(inDocumentPath);
    return 0;
  } catch (...) {
    return kFailed;
  }
}

bool CanInvokeEmbeddedCreator(__XMPMeta__* inXMP) {
  if (!inXMP) return false;
  CreatorAtom atom;
  return atom.ReadFromXMP(SXMPMeta(inXMP)) && atom.IsCreatorInstalled();
}

// An empty name can mean no atom, no installed creator, or an atom whose metadata has no
// CreatorTool.
Pilvart::UTF16String GetEmbeddedCreatorName(__XMPMeta__* inXMP) {
  if (!inXMP) return {};
  CreatorAtom atom;
  if (!atom.ReadFromXMP(SXMPMeta(inXMP)) || !atom.IsCreatorInstalled()) return {};
  return Pilvart::UTF8to16(atom.GetCreatorTool());
}

}  // namespace ML

// --- the C record ---

namespace {

int32_t Swap32(int32_t inValue) {
  return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(inValue)));
}
int16_t Swap16(int16_t inValue) {
  return static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(inValue)));
}

// The record's texts when both end inside their fields.
bool RecordTexts(const CreatorAtomRecord& inRecord, std::string& outExtension,
                 std::string& outFlags) {
  // A length equal to the field size means no terminator was found. Such a record is refused
  // rather than cut short, and the outputs are then left as they were.
  const size_t extension = ML::BoundedLength(inRecord.extension, sizeof inRecord.extension);
  const size_t flags = ML::BoundedLength(inRecord.invocationFlags, sizeof inRecord.invocationFlags);
  if (extension == sizeof inRecord.extension || flags == sizeof inRecord.invocationFlags)
    return false;
  outExtension.assign(inRecord.extension, extension);
  outFlags.assign(inRecord.invocationFlags, flags);
  return true;
}

}  // namespace

extern "C" {

// Sets only the four header fields; the texts and the two codes keep what the caller had there.
int32_t CR8R_InitializeCreatorAtom(CreatorAtomRecord* ioRecord) {
  if (!ioRecord) return kCR8R_NullRecord;
  ioRecord->magic = kCreatorAtomMagic;
  ioRecord->size = sizeof(CreatorAtomRecord);
  ioRecord->majorVersion = 1;
  ioRecord->minorVersion = 0;
  return kCR8R_Success;
}

int32_t CR8R_ValidateCreatorAtom(const CreatorAtomRecord* inRecord) {
  if (!inRecord) return kCR8R_NullRecord;
  // The magic is tested before the version, since the other fields mean nothing until it matches.
  // Neither the size field nor the minor version is checked.
  if (inRecord->magic != kCreatorAtomMagic) return kCR8R_BadMagic;
  if (inRecord->majorVersion != 1) return kCR8R_BadVersion;
  return kCR8R_Success;
}

// Reverses the numeric fields only, as the texts are single bytes with no byte order. A second
// call restores the record.
int32_t CR8R_SwapCreatorAtom(CreatorAtomRecord* ioRecord) {
  if (!ioRecord) return kCR8R_NullRecord;
  ioRecord->magic = Swap32(ioRecord->magic);
  ioRecord->size = Swap32(ioRecord->size);
  ioRecord->majorVersion = Swap16(ioRecord->majorVersion);
  ioRecord->minorVersion = Swap16(ioRecord->minorVersion);
  ioRecord->macApplicationCode = Swap32(ioRecord->macApplicationCode);
  ioRecord->invocationAppleEvent = Swap32(ioRecord->invocationAppleEvent);
  return kCR8R_Success;
}

int32_t CR8R_CreatorInstalled(const CreatorAtomRecord* inRecord, bool* outInstalled) {
  // The output is cleared before validation, so it is defined on every return that follows. A
  // valid record whose creator is unknown or not registered gives kCR8R_Success with false.
  if (!outInstalled) return kCR8R_NullRecord;
  *outInstalled = false;
  if (const int32_t valid = CR8R_ValidateCreatorAtom(inRecord); valid != kCR8R_Success)
    return valid;
  std::string extension, flags, command;
  *outInstalled = RecordTexts(*inRecord, extension, flags) &&
                  ML::CreatorAtom::IsKnownAtom(extension, flags) &&
                  ML::CreatorAtom::LookUpCommand(extension, command);
  return kCR8R_Success;
}

int32_t CR8R_InvokeCreator(const CreatorAtomRecord* inRecord, const char16_t* inDocumentPath) {
  if (const int32_t valid = CR8R_ValidateCreatorAtom(inRecord); valid != kCR8R_Success)
    return valid;
  std::string extension, flags, command;
  if (!RecordTexts(*inRecord, extension, flags) ||
      !ML::CreatorAtom::IsKnownAtom(extension, flags) ||
      !ML::CreatorAtom::LookUpCommand(extension, command))
    return kCR8R_LookUpFailed;
  // A null or empty document path is allowed: MakeLaunch then adds no document argument and the
  // program starts with its flags alone.
  const std::string fullPath =
      inDocumentPath && *inDocumentPath
          ? Pilvart::filesupport::File(Pilvart::UTF16String(inDocumentPath)).FullPathMultiByte()
          : std::string();
  ML::CreatorAtom::Launch launch;
  // This code also comes back when the registered command does not name an absolute program path.
  if (!ML::CreatorAtom::MakeLaunch(command, flags, fullPath, launch)) return kCR8R_PathTooLong;
  return ML::CurrentLauncher()(launch) ? kCR8R_Success : kCR8R_LaunchFailed;
}

int32_t CR8R_ReadCreatorAtom(const void* inBytes, size_t inSize, CreatorAtomRecord* outRecord) {
  // More bytes than a record needs are accepted and the extra ones ignored.
  if (!inBytes || !outRecord || inSize < sizeof(CreatorAtomRecord)) return kCR8R_NullRecord;
  // Copying puts no alignment demand on inBytes. The record is filled even if validation then
  // fails, so a caller that gets kCR8R_BadMagic can pass it to CR8R_SwapCreatorAtom and validate
  // again.
  std::memcpy(outRecord, inBytes, sizeof(CreatorAtomRecord));
  return CR8R_ValidateCreatorAtom(outRecord);
}

}  // extern "C"
