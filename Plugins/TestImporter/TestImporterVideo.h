#pragma once
// The test importer's video selectors (5, 27, 32, 33, 45, 47). They keep a script of their
// own, set through the TestImporter_Video export, and describe each call in ioLine.

#include <cstdint>
#include <string>

namespace TestImporter {

// The answer to a video selector; ioLine receives " key=value" pairs for the log.
std::int32_t VideoSelector(std::int32_t inSelector, void* inParam1, void* inParam2,
                           std::string& ioLine);

}  // namespace TestImporter
