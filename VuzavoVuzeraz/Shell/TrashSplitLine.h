#pragma once

#include <cstdint>
#include <string>

namespace vuzavo {

// The log's words for how a removal split: what went to the Trash (back in place on a word, its
// space held until the Trash is emptied) and what was freed for good. Every module writes it
// alike, so one pattern finds it in any log.
inline std::string trashSplitLine(std::int64_t trashed, std::int64_t freedForGood) {
    return "moved " + std::to_string(trashed) + " bytes to the Trash, freed " + std::to_string(freedForGood) +
           " bytes for good";
}

} // namespace vuzavo
