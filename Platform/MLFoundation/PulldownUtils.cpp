#include "MLFoundation/PulldownUtils.h"

namespace ML::PulldownUtils {
namespace {

struct Step {
  int8_t film;
  bool merge;
};

// Per cadence, the film frame of each of the five video frames, within a group of four.
constexpr Step kCadences[3][5] = {
    {{0, false}, {1, false}, {2, true}, {3, true}, {3, false}},    // AA BB BC CD DD
    {{0, false}, {1, false}, {2, true}, {2, false}, {3, false}},   // AA BB BC CC DD
    {{0, false}, {1, false}, {2, false}, {3, false}, {3, false}},  // AA BB CC DD DD
};

}  // namespace

int64_t MapPulldownFrameTo2997Frame(int64_t inFrame, int32_t inCadence, bool& outNeedsMerge) {
  const Step* steps = kCadences[inCadence >= 0 && inCadence < 3 ? inCadence : 0];
  // Floor division, so that frames before zero map like the rest.
  int64_t group = inFrame / 5;
  int64_t position = inFrame % 5;
  if (position < 0) position += 5, group -= 1;
  outNeedsMerge = steps[position].merge;
  return group * 4 + steps[position].film;
}

}  // namespace ML::PulldownUtils
