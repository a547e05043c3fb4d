#include "ZNK/SharedObject.h"

namespace ZNK {

CriticalSection& SharedObjectBase::GetCriticalSection() {
  // Never destroyed: shared objects may outlive the other statics.
  static CriticalSection* sSection = new CriticalSection;
  return *sSection;
}

}  // namespace ZNK
