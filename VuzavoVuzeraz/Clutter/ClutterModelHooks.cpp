// The clutter model's part in Full Care and its scripted test hooks.
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/ClutterModelParts.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vuzavo {

using clutterparts::wholeNumber;
using daziru::platform::logLine;

namespace {

// Works for duplicate and photo groups alike, since both carry suggestedRemovals. An unset list
// gives an empty result, the same as a list with no groups.
template <typename Group>
std::vector<std::string> suggestions(const std::optional<std::vector<Group>>& groups) {
    std::vector<std::string> urls;
    if (!groups) return urls;
    for (const auto& group : *groups)
        urls.insert(urls.end(), group.suggestedRemovals.begin(), group.suggestedRemovals.end());
    return urls;
}

} // namespace

// MARK: Full Care

void ClutterModel::fullCareScan(std::function<void(FullCareFinding)> done) {
    if (!services_.fullDiskAccess()) {
        done(FullCareFinding::unavailable());
        return;
    }
    // The second look at scanTask_ is needed because scan() may not have been called or may not
    // have left a task; a waiter queued without one would have no scan to wait for.
    if (!scanTask_) {
        if (!isBusy()) scan(false);
        if (!scanTask_) {
            done(FullCareFinding::bytes(reviewBytes()));
            return;
        }
    }
    // A request made during a scan joins it. The waiter asks for reviewBytes() when it runs, not
    // now, so it reports the lists as they are then.
    scanWaiters_.push_back([this, done = std::move(done)] { done(FullCareFinding::bytes(reviewBytes())); });
}

void ClutterModel::fullCareReview() {
    show(bytes(ClutterTab::duplicates) > bytes(ClutterTab::large) ? ClutterTab::duplicates : ClutterTab::large);
}

// MARK: Test hooks

std::optional<std::vector<double>> ClutterModel::originNumbers(const std::optional<std::string>& text) {
    // Splits the text at commas and accepts exactly two or four usable numbers. A blank or
    // unreadable piece is dropped without failing the rest: "10, ,20" gives 10 and 20, while
    // "1,2,3" gives nothing.
    if (!text) return std::nullopt;
    std::vector<double> numbers;
    std::string_view rest = *text;
    while (true) {
        const auto comma = rest.find(',');
        std::string piece(rest.substr(0, comma));
        // A piece made of blanks is emptied here; the next line then gets npos, whose + 1 wraps to
        // 0, a valid position even in an empty string.
        piece.erase(0, piece.find_first_not_of(" \t"));
        piece.erase(piece.find_last_not_of(" \t") + 1);
        if (!piece.empty()) {
            char* end = nullptr;
            // strtod stops at the first character it cannot read, so comparing end with the full
            // length turns away "12px" instead of taking 12.
            const double value = std::strtod(piece.c_str(), &end);
            // "nan", "inf" or 1e300 would reach the window system through an undefined conversion.
            if (end == piece.c_str() + piece.size() && std::isfinite(value) && std::abs(value) <= coordinateLimit)
                numbers.push_back(value);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (numbers.size() != 2 && numbers.size() != 4) return std::nullopt;
    return numbers;
}

void ClutterModel::placeTestWindow() {
    auto numbers = originNumbers(services_.hooks->value("DAZIRU_CLUTTER_ORIGIN"));
    // Placing works only before applyTestHooks() has run, as that sets hooksApplied_; a later call
    // does nothing.
    if (!numbers || hooksApplied_) return;
    tasks_.after(0.3, [this, numbers = std::move(*numbers)] {
        // The placer is looked up when the timer fires, so it may still be set after this call.
        if (windowPlacer_) windowPlacer_(numbers);
    });
}

void ClutterModel::applyTestHooks() {
    if (hooksApplied_) return;
    // Set before the hooks run, so a further call ends at the check above, even one made from a
    // setter below.
    hooksApplied_ = true;

    // The filters come before the selection because the words "large" and "downloads" select just
    // the rows visible at that time.
    if (auto value = services_.hooks->value("DAZIRU_CLUTTER_SEARCH")) setLargeSearch(*value);
    if (auto value = services_.hooks->value("DAZIRU_CLUTTER_KIND")) {
        if (auto kind = daziru::clutter::fileKindFromName(*value)) {
            setLargeKind(kind);
            setDownloadsKind(kind);
        }
    }
    if (auto raw = wholeNumber(services_.hooks->value("DAZIRU_CLUTTER_SIZE"))) {
        if (auto size = clutterSizeFilterFromRaw(*raw)) setLargeSize(*size);
    }
    if (auto raw = wholeNumber(services_.hooks->value("DAZIRU_CLUTTER_AGE"))) {
        // The range is checked before the cast, since a large number could turn into a
        // valid-looking age when narrowed to int.
        if (*raw >= 0 && *raw <= 730) {
            if (auto age = clutterAgeFilterFromRaw(static_cast<int>(*raw))) {
                setLargeAge(*age);
                setDownloadsAge(*age);
            }
        }
    }
    if (auto value = services_.hooks->value("DAZIRU_CLUTTER_SORT")) {
        if (auto sort = clutterDownloadSortFromName(*value)) setDownloadsSort(*sort);
    }
    if (services_.hooks->value("DAZIRU_CLUTTER_PHOTOLIB")) setPhotosLibrary(true);
    if (auto value = services_.hooks->value("DAZIRU_CLUTTER_TAB")) {
        if (auto tab = clutterTabFromName(*value)) show(*tab);
    }

    std::vector<std::string> words = services_.hooks->list("DAZIRU_CLUTTER_SELECT");
    const std::optional<std::int64_t> compareIndex = wholeNumber(services_.hooks->value("DAZIRU_CLUTTER_COMPARE"));
    // A compare index and these two words need photo groups, so they can start a search;
    // "duplicates" and "large" make do with the lists at hand.
    const bool wantsPhotos = compareIndex || std::any_of(words.begin(), words.end(), [](const std::string& word) {
                                 return word == "suggested" || word == "photos";
                             });
    if (wantsPhotos && !photoGroups_ && !isSearchingPhotos_) searchPhotos();
    // Nothing left to do after the waits: no timers (a plain run keeps none pending).
    if (words.empty() && !compareIndex && !services_.hooks->value("DAZIRU_CLUTTER_ACTION")) return;

    // Every wait is on the scheduler, so tests run the whole timeline on their clock.
    auto afterPhotos = [this, words = std::move(words), compareIndex] {
        tasks_.after(0.9, [this, words, compareIndex] { applySelectionHooks(words, compareIndex); });
    };
    // searchPhotos() may return without starting, and then there is nothing to wait for.
    if (!isSearchingPhotos_) {
        afterPhotos();
    } else {
        tasks_.every(0.1, [this, afterPhotos] {
            // True keeps the timer going; false ends it once the search is over, so afterPhotos
            // runs a single time.
            if (isSearchingPhotos_) return true;
            afterPhotos();
            return false;
        });
    }
}

void ClutterModel::selectWord(const std::string& word) {
    if (word == "suggested") {
        auto urls = suggestions(duplicateGroups_);
        auto photos = suggestions(photoGroups_);
        urls.insert(urls.end(), photos.begin(), photos.end());
        setAll(urls, true);
    } else if (word == "duplicates") {
        setAll(suggestions(duplicateGroups_), true);
    } else if (word == "photos") {
        setAll(suggestions(photoGroups_), true);
    } else if (word == "lock") {
        if (!duplicateGroups_ || duplicateGroups_->empty()) return;
        const auto files = duplicateGroups_->front().files;
        // Goes from last to first: with files A, B and C the order is C, B, A, which puts A to the
        // last-copy rule once the others have had their turn.
        for (auto file = files.rbegin(); file != files.rend(); ++file) toggle(clutterPathKey(file->path));
    } else if (word == "large") {
        std::vector<std::string> urls;
        for (const auto& file : visibleLarge()) urls.push_back(file.path);
        setAll(urls, true);
    } else if (word == "downloads") {
        std::vector<std::string> urls;
        for (const auto& item : visibleDownloads()) urls.push_back(item.url);
        setAll(urls, true);
    } else {
        // Any other word is a path below home: "Downloads/a.zip" under /home/u toggles
        // /home/u/Downloads/a.zip, so naming it twice deselects it again.
        toggle(clutterPathKey(environment_.home) + "/" + word);
    }
}

void ClutterModel::applySelectionHooks(std::vector<std::string> words, std::optional<std::int64_t> compareIndex) {
    if (!words.empty()) {
        for (const auto& word : words) selectWord(word);
        logLine("clutter", std::to_string(selection_.paths().size()) + " items selected, " +
                               std::to_string(selection_.bytes()) + " bytes");
    }
    // Both ends of the index are checked, and an unset list skips the comparison. compare() copies
    // the group's ID, so the pointer need not outlast the call.
    if (compareIndex && photoGroups_ && *compareIndex >= 0 &&
        *compareIndex < static_cast<std::int64_t>(photoGroups_->size())) {
        compare(&(*photoGroups_)[static_cast<std::size_t>(*compareIndex)]);
    }
    const auto action = services_.hooks->value("DAZIRU_CLUTTER_ACTION");
    // An unset optional equals neither word, so *action is read only when there is a value.
    if (action == "confirm" || action == "run") {
        tasks_.after(1.5, [this, action = *action] { applyActionHooks(action); });
    }
}

void ClutterModel::applyActionHooks(const std::string& action) {
    const bool fixture = Sandbox::isFixture();
    if (fixture) {
        std::vector<std::string> forced;
        const std::string home = clutterPathKey(environment_.home);
        for (const auto& entry : services_.hooks->list("DAZIRU_CLUTTER_FORCE")) forced.push_back(home + "/" + entry);
        forcedPaths_ = std::move(forced);
    }
    requestRemoval();
    if (action != "run") return;
    // "confirm" stops with the plan on screen; "run" also needs the sandbox's leave before the
    // removal itself is scheduled.
    if (!Sandbox::allowsTestHook("DAZIRU_CLUTTER_ACTION=run")) return;
    // confirm() returns at once if no plan is pending by then, for example after a cancel.
    tasks_.after(2.2, [this] { confirm(); });
}

} // namespace vuzavo
