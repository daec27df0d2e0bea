#pragma once

#include "VuzavoVuzeraz/Shell/AppModule.h"
#include "VuzavoVuzeraz/Shell/Theme.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vuzavo {

// What one contributor found in Full Care's combined scan.
struct FullCareFinding {
    enum class Kind { bytes, count, unavailable };
    Kind kind = Kind::unavailable;
    std::int64_t value = 0;

    static FullCareFinding bytes(std::int64_t n) { return {Kind::bytes, n}; }
    static FullCareFinding count(std::int64_t n) { return {Kind::count, n}; }
    static FullCareFinding unavailable() { return {}; }
    bool operator==(const FullCareFinding&) const = default;
    // "bytes(<n>)", "count(<n>)" or "unavailable", as log lines write it.
    std::string describe() const {
        switch (kind) {
        case Kind::bytes:
            return "bytes(" + std::to_string(value) + ")";
        case Kind::count:
            return "count(" + std::to_string(value) + ")";
        case Kind::unavailable:
            break;
        }
        return "unavailable";
    }
    // A byte or count finding above zero; what makes a combined scan's result "found".
    bool isSomething() const { return kind != Kind::unavailable && value > 0; }
};

// Where one contributor stands in the combined scan. A contributor without an entry is idle.
struct FullCareState {
    enum class Kind { idle, scanning, finished };
    Kind kind = Kind::idle;
    FullCareFinding finding; // meaningful when finished

    static FullCareState idle() { return {}; }
    static FullCareState scanning() { return {Kind::scanning, {}}; }
    static FullCareState finished(FullCareFinding finding) { return {Kind::finished, finding}; }
    bool isFinished() const { return kind == Kind::finished; }
    bool operator==(const FullCareState&) const = default;
};

// One file or folder that a safe item removes, with what it measured. Two modules may find the
// same place (a browser cache inside the user caches); Full Care counts and removes it once.
struct FullCarePath {
    std::string path; // absolute
    std::int64_t bytes = 0;
    bool operator==(const FullCarePath&) const = default;
};

// One line of Full Care's confirmation.
struct FullCareRunItem {
    std::string id;
    std::string symbol;
    std::string title;
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    // What the item removes; an item without paths shares nothing with other items.
    std::vector<FullCarePath> paths;
    bool operator==(const FullCareRunItem&) const = default;
};

struct FullCareRunResult {
    std::int64_t freed = 0; // every byte removed, those moved to the Trash included
    int failed = 0;
    std::int64_t trashed = 0; // of `freed`, what lies in the Trash: freed only once it is emptied
    bool operator==(const FullCareRunResult&) const = default;
    std::int64_t freedForGood() const { return freed - trashed; }
};

// Why a contributor's finding is unavailable, as its tile says it: access withheld (a lock) or
// the thing itself missing, in the contributor's own words.
struct FullCareUnavailable {
    std::string captionKey = "fullcare.noAccess"; // a localisation key
    bool locked = true;
    bool operator==(const FullCareUnavailable&) const = default;
};

// What a module model offers to Full Care's combined scan and run. Full Care calls every member
// on the main thread; the scan and the safe run answer through their callback, also on the main
// thread. A contributor that offers nothing yet keeps the neutral answers below.
class FullCareContributor {
public:
    virtual ~FullCareContributor() = default;
    virtual AppModule fullCareModule() const = 0;
    virtual RGB fullCareTint() const { return {}; }
    // A localisation key.
    virtual std::string fullCareCaption() const { return {}; }
    virtual std::int64_t fullCareLiveBytes() const { return 0; }
    virtual std::optional<std::string> fullCareValueText() const { return std::nullopt; }
    // The places the byte finding (while scanning: the live bytes) counts, with what each measured,
    // so that a place two modules found counts once. Empty: the finding shares nothing.
    virtual std::vector<FullCarePath> fullCareFoundPaths() const { return {}; }
    virtual void fullCareScan(std::function<void(FullCareFinding)> done) { done(FullCareFinding::unavailable()); }
    // Read while its finding is unavailable.
    virtual FullCareUnavailable fullCareUnavailable() const { return {}; }
    virtual void fullCareReview() {}
    virtual std::vector<FullCareRunItem> fullCareSafeItems() const { return {}; }
    virtual std::vector<std::string> fullCareWarnings() const { return {}; }
    // Runs the safe items, leaving out the paths in `leaveOut` (and what lies inside them): an
    // earlier contributor removes those.
    virtual void fullCareRunSafe(const std::set<std::string>& leaveOut, std::function<void(FullCareRunResult)> done) {
        (void)leaveOut;
        done({});
    }
};

} // namespace vuzavo
