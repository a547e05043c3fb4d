/*
 * Exchanges or reads the hooks as one set in a shared InstalledHook instance, so installing
 * replaces all of them together.
 */
#include "Importer/ImporterCreation.h"

#include "Importer/InstalledHook.h"

namespace ML {

ImporterCreationHooks SetImporterCreationHooks(ImporterCreationHooks inHooks) {
  return InstalledHook<ImporterCreationHooks>::Instance().Exchange(std::move(inHooks));
}

ImporterCreationHooks GetImporterCreationHooks() {
  return InstalledHook<ImporterCreationHooks>::Instance().Get();
}

}  // namespace ML
