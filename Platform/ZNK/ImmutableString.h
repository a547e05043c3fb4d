#pragma once
// A text that never changes once made (station names and the like): cheap to copy, since
// copies share one buffer, and compared by content.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ZNK {

class ImmutableString {
 public:
  // The empty text.
  ImmutableString() = default;
  explicit ImmutableString(std::string_view inText);

  // For texts known at build time (names of stations, messages).
  static ImmutableString CreateStatic(const char* inText);

  const char* c_str() const { return mText ? mText->c_str() : ""; }
  std::string_view View() const { return mText ? std::string_view(*mText) : std::string_view(); }
  size_t size() const { return mText ? mText->size() : 0; }
  bool empty() const { return size() == 0; }

  friend bool operator==(const ImmutableString& inA, const ImmutableString& inB) {
    return inA.mText == inB.mText || inA.View() == inB.View();
  }
  friend auto operator<=>(const ImmutableString& inA, const ImmutableString& inB) {
    return inA.View() <=> inB.View();
  }

 private:
  std::shared_ptr<const std::string> mText;
};

}  // namespace ZNK

template <>
struct std::hash<ZNK::ImmutableString> {
  size_t operator()(const ZNK::ImmutableString& inText) const noexcept {
    return std::hash<std::string_view>()(inText.View());
  }
};
