#include "ZNK/Application.h"

#include <unistd.h>

#include <vector>

#include "ZNK/PathUtils.h"

namespace ZNK {

const Application& Application::Instance() {
  static const Application sApplication;
  return sApplication;
}

Application::Application() {
  std::vector<char> buffer(1024);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return;
    if (size_t(n) < buffer.size()) {
      mPath = PathUtils::FromOSPath(std::string_view(buffer.data(), size_t(n)));
      return;
    }
    if (buffer.size() >= (1u << 16)) return;
    buffer.resize(buffer.size() * 2);  // the link may have been cut
  }
}

}  // namespace ZNK
