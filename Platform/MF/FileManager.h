#pragma once
// The process's open-file manager: every file that an owner keeps open is registered here
// with its path, the owner's index for it and the number of operating-system files it
// stands for. The manager asks owners to close idle files; it never waits for an owner and
// never holds its own lock while it calls one, since owners unregister from inside
// CloseIfIdle.

#include <cstddef>
#include <cstdint>

#include "MF/IOpenFileOwner.h"
#include "Pilvart/Strings.h"
#include "ZNK/Result.h"

namespace MF {

class FileManager {
 public:
  // The limit that CloseIdleFiles works towards unless it is changed.
  static constexpr uint64_t kDefaultOpenFileLimit = 512;

  // Keeps a counted reference to the owner until the file is unregistered. Registering an
  // (owner, index) pair again replaces its path and count and counts as a use. Fails for a
  // null owner or a negative count.
  static ZNK::Result RegisterOpenFile(IOpenFileOwner* inOwner, const Pilvart::UTF16String& inPath,
                                      uint32_t inIndex, int32_t inFileCount);
  // Marks the file as just used, so it is the last to be asked to close. Unknown pairs are
  // ignored.
  static void TouchOpenFile(IOpenFileOwner* inOwner, uint32_t inIndex);
  // Drops the registration and the manager's reference (released after the manager's lock
  // is given up). Unknown pairs are ignored.
  static void UnregisterOpenFile(IOpenFileOwner* inOwner, uint32_t inIndex);

  // Asks every owner of the path (compared exactly) to close it. 0 when no registration of
  // the path is left; otherwise negative: the first negative answer of an owner that still
  // has the file, or kGenericFailure.
  static ZNK::Result TryToCloseFileWithoutBlocking(const Pilvart::UTF16String& inPath);

  // Closing idle files: while more files are open than the limit, the least recently used
  // registrations are asked to close, each once. Answers how many registrations went.
  static size_t CloseIdleFiles();
  static void SetOpenFileLimit(uint64_t inLimit);
  static uint64_t GetOpenFileLimit();

  // The sum of the registered file counts, and the registrations.
  static uint64_t GetOpenFileCount();
  static size_t GetRegistrationCount();
  static bool IsRegistered(const IOpenFileOwner* inOwner, uint32_t inIndex);
};

}  // namespace MF
