#pragma once
// The locale of the user's environment (LANG, LC_ALL and the rest), for text the user
// reads, such as dates written in the native way.

#include <locale>

namespace ZNK::Locale {

// The environment's locale, or the classic "C" locale when the environment names one that
// is not installed. Taken once per process.
const std::locale& Native();

}  // namespace ZNK::Locale
