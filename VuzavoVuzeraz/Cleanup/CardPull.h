#pragma once

#include <cstddef>

namespace vuzavo {

// When the card at `index` of the `count` being cleaned is pulled into the swirl, in seconds from
// the start of a clean that lasts `duration`: the first after 0.25 s, the rest spread over the
// first 62 % of the clean. The scan model pulls its categories by it and the screen starts each
// card's debris by it, so the two stay together.
constexpr double cardPullTime(std::size_t index, std::size_t count, double duration) {
    return 0.25 + duration * 0.62 * static_cast<double>(index) / static_cast<double>(count > 0 ? count : 1);
}

} // namespace vuzavo
