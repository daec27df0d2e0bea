// The performance model's answers to Full Care.
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <memory>

namespace vuzavo {

namespace {

// Answers Full Care from the model's own state: a fresh health reading comes first, then an
// updates check, and the issues are counted once that check ends or its wait runs out.
constexpr double updatesWait = 6;
constexpr double pollSeconds = 0.15;

} // namespace

std::optional<std::string> PerformanceModel::fullCareValueText() const {
    if (!issues().empty()) return std::nullopt;
    return text("performance.good").toStdString();
}

void PerformanceModel::fullCareScan(std::function<void(FullCareFinding)> done) {
    refreshHealth([this, done = std::move(done)] {
        checkUpdates(false);
        // Set only after the health reading is in, so the 6 seconds cover the updates check alone.
        double deadline = scheduler_.now() + updatesWait;
        auto finish = [this, done] {
            // Read when the wait is over, not before it, so the count reflects the state at that
            // moment.
            auto found = issues();
            std::string names;
            for (auto issue : found) names += (names.empty() ? "" : ", ") + std::string(rawValue(issue));
            log("full care: " + std::to_string(found.size()) + " things to look at (" + names + ")");
            done(FullCareFinding::count(std::int64_t(found.size())));
        };
        if (updates_.kind != PerformanceUpdates::Kind::checking) {
            finish();
            return;
        }
        scope_.every(pollSeconds, [this, deadline, finish] {
            // True keeps the poll going; at the deadline the count goes out even though the check
            // is still running.
            if (updates_.kind == PerformanceUpdates::Kind::checking && scheduler_.now() < deadline) return true;
            finish();
            return false;
        });
    });
}

void PerformanceModel::fullCareReview() { write(section_, PerformanceSection::health); }

} // namespace vuzavo
