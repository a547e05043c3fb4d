#pragma once
// Pixel aspect ratios by frame size, from "Interpretation Rules.txt" in the
// "plugins.localized" folder. The file is read at construction, so each question sees the
// file as it is now. One line per rule:
//   720, 480 (text without an equals sign) = 10/11/"name"
// Lines starting with '#', of six characters or fewer, or that do not parse are skipped;
// ratios outside 0.1 to 10 are refused. The first rule for a frame size wins.

#include <cstddef>
#include <vector>

namespace ML {

class InterpretationRules {
 public:
  struct Rule {
    long mWidth = 0;
    long mHeight = 0;
    unsigned long mNumerator = 0;
    unsigned long mDenominator = 0;
  };

  // Reads the rules file; a missing or unreadable one gives no rules.
  InterpretationRules();
  ~InterpretationRules();

  // The first rule for the frame size; false, with the outputs untouched, when none.
  bool LookupAspect(int inWidth, int inHeight, unsigned long& outNumerator,
                    unsigned long& outDenominator) const;

  // Appends the rules of a NUL-terminated text.
  void ParseRules(const char* inText);

  // The rules of inSize bytes of text (which need not end in a NUL; a NUL ends the text).
  // Pure; any thread. The bytes are outside input.
  static std::vector<Rule> ParseRuleText(const char* inBytes, size_t inSize);

  const std::vector<Rule>& GetRules() const { return mRules; }

 private:
  std::vector<Rule> mRules;
};

}  // namespace ML
