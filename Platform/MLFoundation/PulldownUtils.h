#pragma once
// Film frames behind the frames of a pulldown video: four film frames make five video
// frames, some of which show one field of each of two film frames.

#include <cstdint>

namespace ML::PulldownUtils {

// The film frame that video frame inFrame (at the pulldown rate) shows; outNeedsMerge is
// set when the frame also shows a field of the film frame before it. Cadences: 0 is
// 3:2, 1 is 2:3:3:2, 2 is 2:2:2:4; any other cadence is treated as 3:2.
int64_t MapPulldownFrameTo2997Frame(int64_t inFrame, int32_t inCadence, bool& outNeedsMerge);

}  // namespace ML::PulldownUtils
