#include "Importer/Ostravin.h"

namespace ML::Ostravin {

const char* GetVersionString() { return OSTRAVIN_VERSION; }

}  // namespace ML::Ostravin
