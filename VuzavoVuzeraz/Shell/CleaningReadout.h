#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

// What a screen that drives the Cleanup scan model from outside (Full Care) shows of it: its
// progress, the bytes its clean still has to remove, when that clean started and the sizes its
// removal effect flies in. Main thread only.
class CleaningReadout {
public:
    virtual ~CleaningReadout() = default;
    // Scanning: the finished share; done: the selected share; cleaning: the share still to remove.
    virtual double progress() const = 0;
    virtual std::int64_t cleaningRemaining() const = 0;
    // On the main scheduler's clock.
    virtual std::optional<double> cleaningStart() const = 0;
    // Per target, the relative sizes of its largest selected items.
    virtual const std::map<std::string, std::vector<double>>& cleaningBursts() const = 0;
};

} // namespace vuzavo
