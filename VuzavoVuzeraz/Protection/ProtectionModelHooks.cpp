// The protection model's scripted test hooks and its part in Full Care.
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <cmath>
#include <cstdlib>

namespace vuzavo {

using namespace daziru::privacy;
using daziru::platform::logLine;

namespace {

// Plays scripted test hooks into the model and answers the Full Care calls. The hooks choose a
// tab, a section, a selection or an action, and later confirm or dismiss; apart from the
// selection, which is applied at once, they wait on tasks_ timers. Actions, confirmations and
// dismissals pass a Sandbox check first, while tab, section and selection do not. The Full Care
// part reads the last scan's reports, plans only the planner's default choices and rescans after a
// run. Delays are cut to whole milliseconds, so 0.2509 becomes 0.25.
double wholeMilliseconds(double seconds) { return std::floor(seconds * 1000.0) / 1000.0; }

} // namespace

// MARK: Launch hooks

double ProtectionModel::tabDelay(const std::optional<std::string>& text) {
    constexpr double fallback = 0.5;
    if (!text || text->empty()) return fallback;
    const char* value = text->c_str();
    char* end = nullptr;
    // strtod stops at the first character it cannot use and leaves end there: "2s" stops on the s
    // and "abc" at the very start, and both get the fallback. It also reads "inf" and "nan" as
    // numbers, hence the test for a finite value.
    double seconds = std::strtod(value, &end);
    // Not a number, or a delay that is not a small number of seconds (whose conversion to
    // milliseconds would overflow): the usual delay.
    if (end == value || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 60) return fallback;
    return seconds;
}

void ProtectionModel::applyTestHooks() {
    // The hooks act once per model; a second call would write over selections made since.
    if (hooksApplied_) return;
    hooksApplied_ = true;

    if (auto value = services_.hooks->value("DAZIRU_PROTECTION_TAB")) {
        auto wanted = protectionTabFromRawValue(*value);
        // An unknown name yields no tab and is ignored, and the tab already shown is not animated
        // again.
        if (wanted && *wanted != tab_) {
            tasks_.after(wholeMilliseconds(tabDelay(services_.hooks->value("DAZIRU_PROTECTION_TAB_DELAY"))),
                         [this, tab = *wanted] { write(tab_, tab, Animation::spring(0.25, 0.85)); });
        }
    }
    // An absent hook compares unequal to the text, so it needs no test of its own.
    if (services_.hooks->value("DAZIRU_PROTECTION_SECTION") == "traces") {
        tasks_.after(0.6, [this] { write(scrollTarget_, std::optional<std::string>("traces")); });
    }
    if (auto value = services_.hooks->value("DAZIRU_PROTECTION_SELECT")) {
        const std::string& select = *value;
        // Lives to the end of this block, so the three selections change together.
        Transaction change(changes_);
        if (select == "all") {
            write(selectedCategories_, selectableCategories());
            std::set<TraceCategory> traces;
            for (const TraceReport& trace : traces_) {
                if (isSelectable(trace)) traces.insert(trace.category);
            }
            write(selectedTraces_, std::move(traces));
            // The flag is false for "all" and true for "threats", which narrows the findings.
            write(selectedFindings_, selectableFindings(false));
        } else if (select == "none") {
            write(selectedCategories_, std::set<BrowserCategoryKey>());
            write(selectedTraces_, std::set<TraceCategory>());
            write(selectedFindings_, std::set<std::string>());
        } else if (select == "threats") {
            // Categories and traces keep their selection here; only the findings are replaced.
            write(selectedFindings_, selectableFindings(true));
        }
    }
    if (auto value = services_.hooks->value("DAZIRU_PROTECTION_ACTION")) {
        // Leaving here skips no other hook, because the action is the last one.
        if (!Sandbox::allowsTestHook("DAZIRU_PROTECTION_ACTION")) return;
        // The text is copied into the task, since value is gone long before the timer fires.
        tasks_.after(1.5, [this, action = *value] {
            if (action == "clean") {
                // Asked when the timer fires, not when it is set, so a scan begun in between is
                // respected.
                if (!isBusy()) request(ProtectionJob::privacy);
            } else if (action == "remove") {
                if (!isBusy()) request(ProtectionJob::malware);
            } else if (action.rfind("quit:", 0) == 0) {
                // The prefix has five characters, so "quit:x" leaves "x" as the browser's raw
                // value. An unknown value does nothing.
                if (auto browser = browserFromRawValue(std::string_view(action).substr(5))) quit(*browser);
            }
        });
    }
}

void ProtectionModel::applyConfirmHooks() {
    // Outside a fixture neither the pretended launch nor the automatic confirmation happens.
    if (!Sandbox::isFixture()) return;
    std::optional<Browser> launch;
    if (auto value = services_.hooks->value("DAZIRU_PROTECTION_LAUNCH")) launch = browserFromRawValue(*value);
    bool confirmNow = services_.hooks->value("DAZIRU_PROTECTION_CONFIRM").has_value();
    if (!launch && !confirmNow) return;
    // confirm() does nothing without a pending plan, so this wait has to outlast the 1.5 seconds
    // of the action hook and the process check that request() makes.
    tasks_.after(3.5, [this, launch, confirmNow] {
        // The browser is entered before confirm() is called, so the run starts with it already in
        // the fixture.
        if (launch) {
            if (environment_.fixture) environment_.fixture->insert(bundleIdentifiersOf(*launch));
            logLine("protection", std::string(rawValue(*launch)) + " opened (fixture, not executed)");
        }
        if (confirmNow) confirm();
    });
}

void ProtectionModel::applyResultHooks() {
    if (!Sandbox::isFixture() || !services_.hooks->value("DAZIRU_PROTECTION_DISMISS")) return;
    // Clears only the result; the selection and the reports stay as they are.
    tasks_.after(4.0, [this] { write(result_, std::nullopt, Animation::easeOut(0.25)); });
}

// MARK: Full Care

std::optional<std::string> ProtectionModel::fullCareValueText() const {
    // No text can mean two things: nothing scanned yet, or threats found.
    if (hasScanned_ && threatCount() == 0) return text(QStringLiteral("protection.noThreats")).toStdString();
    return std::nullopt;
}

void ProtectionModel::fullCareScan(std::function<void(FullCareFinding)> done) {
    scan(false, [this, done = std::move(done)] { done(FullCareFinding::count(threatCount())); });
}

void ProtectionModel::fullCareReview() {
    // One threat is enough to open the malware tab; without any, the privacy tab is the one to
    // look at.
    write(tab_, threatCount() > 0 ? ProtectionTab::malware : ProtectionTab::privacy);
}

std::vector<std::pair<ProfileReport, CategoryReport>> ProtectionModel::safeCategories() const {
    std::vector<std::pair<ProfileReport, CategoryReport>> pairs;
    // Without a finished scan there is nothing to judge by, so the list is empty and not a guess.
    if (!hasScanned_ || isScanning_) return pairs;
    std::set<BrowserCategoryKey> defaults = PrivacyPlanner::defaultSelection(browsers_);
    for (const BrowserReport& browser : browsers_) {
        // One open or unreadable browser drops all its profiles, while the others are still
        // offered.
        if (browser.isRunning || browser.status != ScanStatus::ok) continue;
        for (const ProfileReport& profile : profiles(browser)) {
            if (profile.status != ScanStatus::ok) continue;
            const CategoryReport* cache = profile.report(PrivacyCategory::cache);
            if (cache && cache->status == ScanStatus::ok && defaults.count({profile.id(), PrivacyCategory::cache})) {
                pairs.emplace_back(profile, *cache);
            }
        }
    }
    return pairs;
}

std::optional<TraceReport> ProtectionModel::safeThumbnails() const {
    if (!hasScanned_ || isScanning_) return std::nullopt;
    if (!PrivacyPlanner::defaultSelection(traces_).count(TraceCategory::quickLookThumbnails)) return std::nullopt;
    for (const TraceReport& trace : traces_) {
        // A thumbnail cache of size 0 is passed over, so no item appears that would free nothing.
        if (trace.category == TraceCategory::quickLookThumbnails && trace.status == ScanStatus::ok &&
            trace.size() > 0) {
            return trace;
        }
    }
    return std::nullopt;
}

std::vector<FullCareRunItem> ProtectionModel::fullCareSafeItems() const {
    std::vector<FullCareRunItem> items;
    for (const auto& [profile, cache] : safeCategories()) {
        FullCareRunItem item;
        item.id = "privacy-cache-" + std::string(rawValue(profile.profile.browser)) + "-" + profile.profile.profileID;
        item.symbol = "square.stack.3d.up.fill";
        item.title = text(QStringLiteral("protection.safeCache"),
                          {ProtectionText::name(profile.profile.browser), ProtectionText::name(profile.profile)})
                         .toStdString();
        // A cache whose files were not counted is shown with 0 items but keeps its size in bytes.
        item.count = cache.itemCount ? cache.itemCount->value : 0;
        item.bytes = cache.size;
        items.push_back(std::move(item));
    }
    if (auto thumbnails = safeThumbnails()) {
        items.push_back({"privacy-thumbnails", "photo.stack.fill",
                         ProtectionText::title(TraceCategory::quickLookThumbnails).toStdString(), thumbnailFiles_,
                         thumbnails->size()});
    }
    return items;
}

void ProtectionModel::fullCareRunSafe(std::function<void(FullCareRunResult)> done) {
    if (working_ || pending_) {
        done({});
        return;
    }
    // A browser may have been opened since the scan, and safeCategories() goes by isRunning, so
    // that is refreshed first.
    refreshRunning([this, done = std::move(done)] {
        if (working_ || pending_) {
            done({});
            return;
        }
        std::set<BrowserCategoryKey> categories;
        for (const auto& [profile, cache] : safeCategories()) categories.insert({profile.id(), PrivacyCategory::cache});
        std::set<TraceCategory> traces;
        if (safeThumbnails()) traces.insert(TraceCategory::quickLookThumbnails);
        PrivacyCleanupPlan plan = PrivacyPlanner::plan(browsers_, categories, traces_, traces, std::nullopt, {});
        // Nothing to do ends here, before working_ is taken, so no rescan follows.
        if (plan.actions.empty()) {
            done({});
            return;
        }
        write(working_, std::optional<ProtectionJob>(ProtectionJob::privacy));
        run(std::move(plan), ProtectionJob::privacy, [this, done](ProtectionResult result) {
            write(working_, std::nullopt);
            // The rescan comes before done, so the caller finds the model's figures already
            // brought up to date.
            scan(false, [done, result] {
                done({result.freed,
                      static_cast<int>(result.refused.size() + result.needsAdmin.size() + result.failed.size())});
            });
        });
    });
}

} // namespace vuzavo
