#include "Pilvart/File.h"

#include <filesystem>
#include <system_error>

namespace Pilvart::filesupport {

UTF8String File::FullPathMultiByte() const {
  if (mPath.empty() || !IsValidUTF16(mPath)) return UTF8String();
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(UTF16to8(mPath), error);
  if (error) return UTF8String();
  UTF8String text = full.lexically_normal().string();
  // A folder path keeps no trailing separator, the root apart.
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace Pilvart::filesupport
