#pragma once

#include "DaziruPlatform/Expected.h"
#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vuzavo {

// Why an item was not removed. `trashFull`: the Trash has no free name left for the item (it holds
// too many of that name); emptying the Trash makes room. `diskFull`, `readOnly`, `noTrash`: the
// drive has no room left, is mounted read-only, or has no Trash the item can go to.
enum class CleanFailure { permission, missing, blocked, other, trashFull, diskFull, readOnly, noTrash };
std::string_view rawValue(CleanFailure failure);
std::optional<CleanFailure> cleanFailureFromRawValue(std::string_view raw);

// One unit of removal: a selected item and what its removal takes.
struct CleanJob {
    struct Part {
        std::string path;
        std::int64_t bytes = 0;                                 // what removing it frees
        std::optional<daziru::platform::FileIdentity> identity; // what the scan saw there
        bool operator==(const Part&) const = default;
    };

    std::string categoryID;
    std::string itemID;
    std::string title;
    std::string root; // the item's resolved category root
    std::vector<Part> parts;
    RemovalMethod method = RemovalMethod::trash;
    // Served by one deletion of every unavailable simulator.
    bool batch = false;
    std::optional<daziru::platform::FileIdentity> rootIdentity; // what the scan saw at the root
    // The scan could not read the item: it stays, kept for want of permission.
    bool unreadable = false;

    bool operator==(const CleanJob&) const = default;
};

struct CleanOutcome {
    std::string categoryID;
    std::string itemID;
    std::string title;
    std::int64_t freed = 0;
    std::optional<CleanFailure> failure; // the first failure among the parts

    bool operator==(const CleanOutcome&) const = default;
};

// Removes what the user selected: plans jobs from the selected items, then removes them part
// by part, each path validated against its category root (and the fixture home) right before
// it is touched. The root must still be the folder the scan saw and every part the item it
// saw; the act works in the part's open parent folder, reached from the open root without
// following links, so nothing swapped in after the scan is ever followed out of the root. Moves to the Trash (the
// fixture Trash under a fixture home), deletes the Trash category's items permanently, and hands simulators to the
// simulator command. Never stops at a failure: one outcome and log lines per item.
class Cleaner {
public:
    static std::vector<CleanJob> plan(const std::vector<ScanCategory>& categories);
    // One outcome per job, in job order, each also passed to `onOutcome` as it is made. When
    // `stop` is requested, the jobs not yet begun are left alone and get no outcome.
    static std::vector<CleanOutcome> run(const std::vector<CleanJob>& jobs,
                                         const std::function<void(const CleanOutcome&)>& onOutcome = {},
                                         std::stop_token stop = {});
    // The resolved path to act on, or why the path may not be touched.
    static daziru::platform::Expected<std::string, CleanFailure> validated(std::string_view path,
                                                                           std::string_view root);
};

// Developer tools that are running, to warn before their files are cleaned.
class RunningTools {
public:
    struct Tool {
        std::string bundleIdentifier;
        std::string name; // also the name its process runs under
    };
    static const std::vector<Tool>& known();
    // The names of the known tools that have a process in `processes` (a /proc folder), sorted.
    // (The scan model puts the DAZIRU_TEST_RUNNING launch hook in their place when it is set.)
    static std::vector<std::string> names(const std::string& processes = "/proc");
};

} // namespace vuzavo
