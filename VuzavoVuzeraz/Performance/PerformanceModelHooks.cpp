// The scripted-run hooks of the performance model (DAZIRU_PERFORMANCE_* variables), applied once
// after the first load.
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <charconv>

namespace vuzavo {

namespace {

constexpr double rescanInterval = 2.0;
constexpr double actionInterval = 1.5;
// Must stay above zero with the next entry scheduled later still: playAction() adds this delay to
// actionInterval, so a "run" at time 0 is confirmed at 0.6 and the next entry plays at 0.6 + 1.5 =
// 2.1.
constexpr double confirmDelay = 0.6;

// "+3", "-2", "12": a whole decimal number within 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    // The digits are checked apart from the sign because std::from_chars takes a leading minus but
    // refuses a plus. "+-3" is turned down here, since "-3" is left after the first sign and is
    // not all digits.
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    if (text[0] == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "9223372036854775808", one more than the largest 64-bit value, passes the digit check and
    // fails here with an out-of-range error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

// The selection, filter and search go into one transaction that closes before anything is started.
// The actions come last because both of their early returns leave the function.
void PerformanceModel::applyTestHooks() {
    {
        Transaction change(changes_);
        for (const auto& entry : services_.hooks->list("DAZIRU_PERFORMANCE_SELECT")) {
            // Starts from the current selection, so task ids add to it, while "all" clears it
            // first and takes every row of tasks_. An entry that is neither writes the selection
            // back as it was.
            auto selection = selectedTasks_;
            if (entry == "all") {
                selection.clear();
                for (const auto& row : tasks_) selection.insert(row.id);
            } else if (auto id = daziru::maintenance::maintenanceTaskIDFromString(entry)) {
                selection.insert(*id);
            }
            write(selectedTasks_, std::move(selection));
        }
        if (auto value = services_.hooks->value("DAZIRU_PERFORMANCE_FILTER")) {
            if (auto filter = performanceLaunchFilterFromString(*value)) write(launchFilter_, *filter);
        }
        if (auto value = services_.hooks->value("DAZIRU_PERFORMANCE_SEARCH")) write(launchSearch_, *value);
    }
    if (services_.hooks->value("DAZIRU_PERFORMANCE_LOGINITEMS")) revealLoginItems();

    if (auto value = services_.hooks->value("DAZIRU_PERFORMANCE_RESCANS")) {
        // A negative count does nothing, like 0.
        if (auto count = wholeNumber(*value); count && *count > 0) {
            auto times = static_cast<std::uint64_t>(*count);
            // Shared through a pointer so that the count lasts from one tick to the next. With 3
            // the callback returns true, true and then false. A tick that falls into a running
            // scan starts none but is still counted.
            auto remaining = std::make_shared<std::uint64_t>(times);
            scope_.every(rescanInterval, [this, remaining] {
                daziru::platform::logLine("perf", "rescan");
                if (!isScanningLaunch_) rescanLaunchItems();
                return --*remaining > 0;
            });
        }
    }

    auto actions = services_.hooks->list("DAZIRU_PERFORMANCE_ACTION");
    if (actions.empty()) return;
    // The actions below really run tasks, remove items and quit processes, so they need a fixture
    // home. The hooks above this point work without one.
    if (!Sandbox::isFixture()) {
        log("test actions refused: no fixture home");
        return;
    }
    scope_.after(actionInterval, [this, actions] { playAction(actions, 0); });
}

// Plays one entry and schedules itself for the next index, which ends the chain once the index
// passes the last entry.
void PerformanceModel::playAction(std::vector<std::string> entries, std::size_t index) {
    if (index >= entries.size()) return;
    const std::string entry = entries[index];
    // The verb up to the first colon, the argument after it; empty pieces are dropped.
    std::string_view rest = entry;
    while (rest.starts_with(':')) rest.remove_prefix(1);
    // ":remove::a:b" gives the verb "remove" and the argument "a:b": only the colons before and
    // right after the verb are dropped.
    auto colon = rest.find(':');
    std::string verb(rest.substr(0, colon));
    std::string argument;
    if (colon != std::string_view::npos) {
        std::string_view after = rest.substr(colon + 1);
        while (after.starts_with(':')) after.remove_prefix(1);
        argument = std::string(after);
    }
    std::optional<PerformanceLaunchRow> row;
    for (const auto& candidate : launchRows_) {
        if (candidate.label == argument) {
            row = candidate;
            break;
        }
    }
    std::optional<PerformanceConsumer> consumer;
    for (const auto* list : {&topCPU_, &topMemory_}) {
        for (const auto& candidate : *list) {
            // The CPU list is searched first, and the first match is kept even when the memory
            // list holds the same name.
            if (!consumer && candidate.name == argument) consumer = candidate;
        }
    }
    log("test action " + entry);

    double extra = 0;
    if (verb == "confirm") {
        requestRun();
    } else if (verb == "run") {
        requestRun();
        extra = confirmDelay;
        scope_.after(confirmDelay, [this] { confirmRun(); });
    } else if (verb == "disable" || verb == "enable") {
        if (row) setEnabled(*row, verb == "enable");
    } else if (verb == "removeAsk") {
        if (row) requestRemoval(*row);
    } else if (verb == "remove") {
        if (row) requestRemoval(*row);
        extra = confirmDelay;
        scope_.after(confirmDelay, [this] { confirmRemoval(); });
    } else if (verb == "quitAsk") {
        if (consumer) requestQuit(*consumer);
    } else if (verb == "quit") {
        if (consumer) requestQuit(*consumer);
        extra = confirmDelay;
        scope_.after(confirmDelay, [this] { confirmQuit(); });
    } else if (verb == "pause") {
        togglePause();
    }
    // Scheduled whatever the verb did, so an unknown verb or a target that was not found does not
    // stop the entries after it.
    scope_.after(extra + actionInterval,
                 [this, entries = std::move(entries), index] { playAction(entries, index + 1); });
}

} // namespace vuzavo
