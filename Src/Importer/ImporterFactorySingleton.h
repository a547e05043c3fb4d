#pragma once
// How the host reaches the importer factory singleton, and the creator that start-up
// registers for its class ID.

#include "Importer/ImporterFactory.h"
#include "OstravinSingleton.h"

namespace ML {

extern template class OstravinSingleton<ImporterFactory>;

namespace Ostravin {
ZNK::InterfaceRef<ImporterFactory> GetImporterFactorySingleton();
ZNK::CriticalSection& GetImporterFactorySingletonLock();
// The class creator of kImporterFactoryClassID: the singleton as ZNKUnknown.
void CreateImporterFactoryInstance(ZNK::InterfaceRef<ZNKUnknown>& outObject);
}  // namespace Ostravin

// The importer factory, with a reference for the caller.
ZNK::InterfaceRef<ImporterFactory> GetImporterFactory();

}  // namespace ML
