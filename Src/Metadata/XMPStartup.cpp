#include "Metadata/XMPStartup.h"

#include <mutex>

#include "Metadata/TXMPDocOps.h"
#include "Metadata/TXMPFiles.h"

namespace ML {

const char kXMP_NS_CreatorAtom[] = "http://ns.ostravin.org/creatorAtom/1.0/";

namespace Ostravin {
namespace {

struct XMPFlags {
  std::mutex mLock;
  bool mCore = false;
  bool mFileHandlers = false;
};

XMPFlags& Flags() {
  static XMPFlags sFlags;
  return sFlags;
}

// In the order of shut-down: the core, then the file handlers.
void StopToolkit(bool inFileHandlers, bool inCore) {
  if (inCore) SXMPMeta::Terminate();
  if (inFileHandlers) SXMPFiles::Terminate();
}

}  // namespace

void InitializeXMPToolkit(const Pilvart::UTF16String& inAppName,
                          const Pilvart::UTF16String& inAppVersion) {
  XMPFlags& flags = Flags();
  std::lock_guard<std::mutex> lock(flags.mLock);
  if (flags.mCore) return;
  if (!SXMPMeta::Initialize()) return;
  // All or nothing: a failure past this point stops what was started, so that the next
  // start-up does the whole step again.
  bool fileHandlers = false;
  try {
    fileHandlers = SXMPFiles::Initialize(0);
    SXMPMeta::RegisterNamespace(kXMP_NS_CreatorAtom, "creatorAtom", nullptr);
    Pilvart::UTF16String appText = u"Velquist " + inAppName + u" " + inAppVersion;
    SXMPDocOps::SetAppName(Pilvart::UTF16to8(appText).c_str());
  } catch (...) {
    StopToolkit(fileHandlers, true);
    throw;
  }
  flags.mCore = true;
  flags.mFileHandlers = fileHandlers;
}

void TerminateXMPToolkit() {
  XMPFlags& flags = Flags();
  std::lock_guard<std::mutex> lock(flags.mLock);
  StopToolkit(flags.mFileHandlers, flags.mCore);
  flags.mCore = false;
  flags.mFileHandlers = false;
}

bool IsXMPCoreInitialized() {
  std::lock_guard<std::mutex> lock(Flags().mLock);
  return Flags().mCore;
}

bool AreXMPFileHandlersInitialized() {
  std::lock_guard<std::mutex> lock(Flags().mLock);
  return Flags().mFileHandlers;
}

}  // namespace Ostravin
}  // namespace ML
