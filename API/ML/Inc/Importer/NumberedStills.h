#pragma once
// Numbered still sequences: runs of image files whose names differ only in a trailing
// decimal number ("shot0001.png", "shot0002.png", ...).

#include <cstdint>

#include "Pilvart/Strings.h"

namespace ML {

class NumberedStills {
 public:
  // True when the file name, without its extension, ends in a digit.
  static bool IsIncrementalFilePath(const Pilvart::UTF16String& inPath);

  // The path whose trailing number is inDelta more, zero-padded to at least the digit
  // count it had. False (and an empty outPath) when the path has no number to step;
  // inDelta 0 copies the path and answers false.
  static bool IncrementFilePath(const Pilvart::UTF16String& inPath, Pilvart::UTF16String& outPath,
                                int32_t inDelta);

  // Folder + name + inNumber zero-padded to the digit count of inMaximum + extension.
  static void GenerateNumberedFileName(const Pilvart::UTF16String& inPath, int32_t inNumber,
                                       int32_t inMaximum, Pilvart::UTF16String& outPath);

  // How many files the run holds from this one forward: 0 when the file does not exist,
  // 1 when its name has no number.
  static int32_t CountNumberedStillsFrames(const Pilvart::UTF16String& inPath);
};

}  // namespace ML
