#pragma once

#include <cstdint>

namespace vuzavo {

// What a result shows of a removal. What went to the Trash still takes its space until the Trash
// is emptied, so a result never calls it freed: all in the Trash reads "Moved to the Trash"; a
// mix reads "Space freed" with the bytes freed for good, and names the rest in the Trash apart.
struct RemovedFigure {
    const char* captionKey = "summary.title";
    std::int64_t bytes = 0;      // what the caption names
    std::int64_t trashedToo = 0; // in a mix, what lies in the Trash beside the freed bytes

    // `removed` counts every byte removed, the `trashed` ones among them.
    static RemovedFigure of(std::int64_t removed, std::int64_t trashed) {
        if (trashed > 0 && trashed >= removed) return {"summary.trashed", trashed, 0};
        if (trashed > 0) return {"summary.title", removed - trashed, trashed};
        return {"summary.title", removed, 0};
    }
};

} // namespace vuzavo
