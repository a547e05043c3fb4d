/*
 * Builds the environment's locale on the first call and hands out that same object afterwards.
 */
#include "ZNK/Locale.h"

#include <stdexcept>

namespace ZNK::Locale {

const std::locale& Native() {
  static const std::locale sNative = [] {
    try {
      return std::locale("");
    } catch (const std::runtime_error&) {
      return std::locale::classic();
    }
  }();
  return sNative;
}

}  // namespace ZNK::Locale
