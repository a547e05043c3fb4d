#pragma once
// The one exception of the XMP access layer, and the rule by which every toolkit call raises
// it: clear the result record, call, throw when the record carries a message.

#include <cstdint>
#include <exception>

#include "XMPToolkit/XMPToolkit.h"

// A std::exception, so that a failure nobody catches still prints its message.
class XMP_Error : public std::exception {
 public:
  XMP_Error(XMP_Int32 inID, XMP_StringPtr inErrMsg) : mID(inID), mErrMsg(inErrMsg) {}
  XMP_Int32 GetID() const { return mID; }
  // Text owned by the toolkit or by this layer; lives as long as the process.
  XMP_StringPtr GetErrMsg() const { return mErrMsg; }
  const char* what() const noexcept override { return mErrMsg ? mErrMsg : "XMP toolkit error"; }

 private:
  XMP_Int32 mID;
  XMP_StringPtr mErrMsg;
};

namespace XMPLayer {

template <class Call>
XMPToolkit::ResultRecord Invoke(Call&& inCall) {
  XMPToolkit::ResultRecord result;
  result.mErrMessage = nullptr;
  inCall(&result);
  if (result.mErrMessage) throw XMP_Error(XMP_Int32(result.mInt32Result), result.mErrMessage);
  return result;
}

inline bool Found(const XMPToolkit::ResultRecord& inResult) { return inResult.mInt32Result != 0; }

// Tells the toolkit to release the text it answered, however the copy ends.
template <class Release>
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(Release inRelease) : mRelease(inRelease) {}
  ~ReleaseOnExit() {
    XMPToolkit::ResultRecord ignored;
    mRelease(&ignored);
  }
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

 private:
  Release mRelease;
};

template <class tStringObj>
void CopyText(tStringObj* outText, XMP_StringPtr inText, XMP_StringLen inLength) {
  if (!outText) return;
  if (inText)
    outText->assign(inText, inLength);
  else
    outText->clear();
}

}  // namespace XMPLayer
