/*
 * Keeps two process-wide texts in one mutex-guarded block. The setters and getters pass a pointer
 * to member to Store and Load, which pick the field and do the locking.
 */
#include "Pelluna/SDKErrors.h"

#include <mutex>

namespace ML::SDKErrors {

namespace {

struct Texts {
  std::mutex mLock;
  Pilvart::UTF16String mError;
  Pilvart::UTF16String mWarning;
};

Texts& GetTexts() {
  // Never destroyed: plug-in threads may still call in while the process exits.
  static Texts* sTexts = new Texts;
  return *sTexts;
}

void Store(Pilvart::UTF16String Texts::*inField, const Pilvart::UTF16String& inText) {
  Texts& texts = GetTexts();
  std::lock_guard lock(texts.mLock);
  texts.*inField = inText;
}

Pilvart::UTF16String Load(Pilvart::UTF16String Texts::*inField) {
  Texts& texts = GetTexts();
  std::lock_guard lock(texts.mLock);
  // The result is copied before the guard releases the lock, so a setter on another thread cannot
  // change the text mid-copy.
  return texts.*inField;
}

}  // namespace

void SetSDKErrorString(const Pilvart::UTF16String& inText) { Store(&Texts::mError, inText); }
void SetSDKWarningString(const Pilvart::UTF16String& inText) { Store(&Texts::mWarning, inText); }
Pilvart::UTF16String GetSDKErrorString() { return Load(&Texts::mError); }
Pilvart::UTF16String GetSDKWarningString() { return Load(&Texts::mWarning); }

void ClearSDKStrings() {
  Texts& texts = GetTexts();
  // One lock covers both texts, so a concurrent Store falls before or after the whole clear.
  std::lock_guard lock(texts.mLock);
  texts.mError.clear();
  texts.mWarning.clear();
}

}  // namespace ML::SDKErrors
