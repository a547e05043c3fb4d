#pragma once
// The importer object of a media file.

#include <cstdint>

#include "Importer/ResultCodes.h"

namespace ML {

class Importer {
 public:
  // Translations between plug-in error numbers and result codes (exported as free functions
  // in Importer/ResultCodes.h for host applications).
  static std::int32_t ImporterErrorToZNKResult(std::int32_t inImporterError) {
    return ::ML::ImporterErrorToZNKResult(inImporterError);
  }
  static std::int32_t ImporterErrorFromZNKResult(std::int32_t inResult) {
    return ::ML::ImporterErrorFromZNKResult(inResult);
  }
};

}  // namespace ML
