#pragma once
// Windows file copy over POSIX.

namespace Win {

// Copies a file's bytes, permission bits and modification time to a new path. With
// inFailIfExists, an existing destination is left alone and the copy fails. The copy is
// written beside the destination and renamed over it when complete, so an interrupted copy
// never leaves a partial file under the destination's name. Paths are UTF-16; text that is
// not valid UTF-16 fails. Answers 1 on success, 0 on failure (errno tells why).
int CopyFileW(const char16_t* inExistingPath, const char16_t* inNewPath, bool inFailIfExists);

}  // namespace Win
