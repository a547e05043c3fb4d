#pragma once
// The running application.

#include "Pilvart/Strings.h"

namespace ZNK {

class Application {
 public:
  static const Application& Instance();

  // The executable's absolute path (/proc/self/exe), empty when the system does not say.
  const Pilvart::UTF16String& GetApplicationPath() const { return mPath; }

 private:
  Application();
  Pilvart::UTF16String mPath;
};

}  // namespace ZNK
