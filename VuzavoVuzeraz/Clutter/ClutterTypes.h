#pragma once

#include "DaziruClutter/RemovalExecutor.h"
#include "DaziruClutter/SimilarPhoto.h"
#include "VuzavoVuzeraz/Clutter/ClutterTab.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vuzavo {

// What a tab is waiting for while it scans.
enum class ClutterStage { reading, comparing, photos };

struct ClutterProgress {
    std::int64_t done = 0;  // units finished
    std::int64_t total = 0; // units planned; 0 when unknown
    std::int64_t bytes = 0; // bytes covered so far
    std::string path;       // the item being worked on; "" for none
    bool operator==(const ClutterProgress&) const = default;
};

struct ClutterTabState {
    enum class Kind { scanning, idle, waiting, ready };
    Kind kind = Kind::idle;
    ClutterStage stage = ClutterStage::reading; // scanning only
    ClutterProgress progress;                   // scanning only

    static ClutterTabState scanning(ClutterStage stage, ClutterProgress progress) {
        return {Kind::scanning, stage, std::move(progress)};
    }
    static ClutterTabState idle() { return {Kind::idle}; }
    static ClutterTabState waiting() { return {Kind::waiting}; }
    static ClutterTabState ready() { return {Kind::ready}; }

    // Stage and progress count only while scanning.
    bool operator==(const ClutterTabState& other) const {
        if (kind != other.kind) return false;
        return kind != Kind::scanning || (stage == other.stage && progress == other.progress);
    }
};

// Lets at most one progress report through per 80 ms. Shared with the worker that reports.
class ClutterThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds interval{80};

    // True for the first call and for a call 80 ms or more after the last one that passed.
    bool pass() { return pass(Clock::now()); }
    bool pass(Clock::time_point now);

private:
    std::mutex mutex_;
    std::optional<Clock::time_point> last_;
};

using daziru::clutter::BestShotReason;
using daziru::clutter::SimilarPhoto;
using daziru::clutter::SimilarPhotoGroup;

// The stages of a removal: the plan awaiting confirmation, the run and its result.
struct ClutterPlanSection {
    ClutterTab tab = ClutterTab::large;
    std::vector<daziru::clutter::RemovalItem> items;
};

struct ClutterRunState {
    std::int64_t done = 0;
    std::int64_t total = 0;
    std::string current; // file name of the item being handled; empty before the first report
};

struct ClutterKept {
    std::string url;
    daziru::clutter::RemovalRefusal refusal = daziru::clutter::RemovalRefusal::outsideScannedRoot;
};

struct ClutterResult {
    std::int64_t freed = 0;
    std::int64_t trashed = 0;
    std::vector<ClutterKept> refused;
    std::vector<std::string> failed;
    std::set<std::string> trashFull; // of `failed`, those the Trash had no free name for
};

} // namespace vuzavo
