#include "Pilvart/File.h"

#include <filesystem>
#include <system_error>

#include "ZNK/PathUtils.h"

namespace Pilvart::filesupport {

UTF8String File::FullPathMultiByte() const {
  // The bytes the system knows the file by, also for names that are not UTF-8.
  UTF8String os;
  if (!ZNK::PathUtils::ToOSPath(mPath, os)) return UTF8String();
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(os, error);
  if (error) return UTF8String();
  UTF8String text = full.lexically_normal().string();
  // A folder path keeps no trailing separator, the root apart.
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace Pilvart::filesupport
