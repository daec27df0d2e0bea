#pragma once

#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vuzavo {

// What one measurement of a category found.
struct MeasureResult {
    std::int64_t bytes = 0;      // sum over the items
    std::vector<ScanItem> items; // largest first, equal sizes by id
    bool denied = false;         // some part could not be read
    bool unreadable = false;     // no existing root could be read at all

    bool operator==(const MeasureResult&) const = default;
};

// Measures one cleanup category: walks its roots under the home folder (or the fixture home),
// finds the items by the category's rule, sizes them by allocated bytes and titles them.
// Synchronous and stateless, so categories can be measured on several threads at once.
class CategoryScanner {
public:
    // Bytes counted so far in the category; called from the measuring thread.
    using Progress = std::function<void(std::int64_t bytes)>;

    // Nothing when no root of the category exists. When `stop` is requested the walk ends early
    // and the result is incomplete; callers that stop discard it.
    static std::optional<MeasureResult> scan(const ScanCategory& category, const Progress& progress = {},
                                             std::stop_token stop = {});
    // Whether any root of the category exists (links followed).
    static bool exists(const ScanCategory& category);
    // Whether the system refused access (EACCES, EPERM).
    static bool isPermissionError(int errorNumber);
    static bool isPermissionError(const std::error_code& error);

    // The steps below are used by scan; they are open for the tests and the benchmark.

    // Walks a resolved root and groups its bytes into item keys by the category's rule.
    // `relative` is the catalogue root the item ids start with; `base` is added to progress.
    static MeasureResult measure(const std::string& root, const std::string& relative, const ScanCategory& category,
                                 const Progress& progress = {}, std::int64_t base = 0, std::stop_token stop = {});
    // The entries of a picked place below its resolved folder `root` (home-relative `relative`),
    // each one item measured whole.
    static MeasureResult picked(const std::string& root, const std::string& relative, const PickedPlace& place,
                                const ScanCategory& category, std::stop_token stop = {});
    // Disk images, packages and application archives in a downloads folder untouched for 14
    // days before `now`.
    static MeasureResult installers(const std::string& root, const std::string& relative,
                                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
    // Whether a zip archive holds an application bundle, as its central directory lists it.
    static bool zipContainsApp(const std::string& path);
    // "com.apple.CoreSimulator.SimRuntime.iOS-17-2" gives "iOS 17.2".
    static std::string runtimeLabel(std::string_view runtime);
    // The item for a key with its title and subtitle, or nothing when the category leaves it out.
    static std::optional<ScanItem> describe(const std::string& key, std::int64_t bytes, const ScanCategory& category,
                                            const std::string& root, const std::string& relative);
};

} // namespace vuzavo
