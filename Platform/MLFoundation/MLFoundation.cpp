/*
 * Keeps the host's function in one atomic pointer, so registering and reading need no lock; a
 * caller that fetched the old pointer may still call it after a replacement.
 */
#include "MLFoundation/MLFoundation.h"

#include <atomic>

namespace ML::MLFoundation {

namespace {
std::atomic<GetDocumentIDAndContentStateFromPathFunction> sGetDocumentIDFunction{nullptr};
}  // namespace

void RegisterGetDocumentIDAndContentStateFromPathFunction(
    GetDocumentIDAndContentStateFromPathFunction inFunction) {
  sGetDocumentIDFunction.store(inFunction);
}

GetDocumentIDAndContentStateFromPathFunction GetRegisteredDocumentIDAndContentStateFunction() {
  return sGetDocumentIDFunction.load();
}

}  // namespace ML::MLFoundation
