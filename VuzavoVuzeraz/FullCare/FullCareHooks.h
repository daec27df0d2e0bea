#pragma once

#include "VuzavoVuzeraz/Shell/AppModule.h"

#include <optional>

namespace vuzavo {

struct LaunchHooks;

// The Full Care launch hooks, parsed once when the frame starts; the scripted run plays them.
struct FullCareHooks {
    // What happens after the first combined scan.
    enum class After {
        nothing,
        confirm, // the confirmation opens 1.5 s after the result
        run,     // and is confirmed 1.8 s later (fixture home only)
    };

    bool scanAtLaunch = false;          // DAZIRU_FULLCARE (any value): a combined scan 0.7 s after launch
    After after = After::nothing;       // DAZIRU_FULLCARE=confirm or run
    std::optional<AppModule> review;    // DAZIRU_FULLCARE_REVIEW: that module's findings instead

    static FullCareHooks parse(const LaunchHooks& hooks);
    bool operator==(const FullCareHooks&) const = default;
};

} // namespace vuzavo
