/*
 * Runs one combined scan over the contributors, then one confirmed removal of what they call safe,
 * and works out the sums shown in between. A scan asks the contributors together and ends when the
 * last one has answered or timed out; a run takes them one after another, each step starting the
 * next. Both the promised bytes and the run itself come from `shares()`, which gives a path
 * offered by two contributors to the earlier one. Progress is kept in the phase, the states and
 * the results, written through `changes_`. Work that comes back later passes through `tasks_`, and
 * an Answer shared with the timer decides which reply counts.
 */
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/ResolvedPaths.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/CompletedServices.h"
#include "VuzavoVuzeraz/Shell/TrashSplitLine.h"

#include <QMetaMethod>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string_view>

namespace vuzavo {

using daziru::platform::logLine;
namespace fs = std::filesystem;

namespace {

const Animation scanStartAnimation = Animation::easeInOut(0.5);
const Animation findingAnimation = Animation::spring(0.5, 0.8);
const Animation resultAnimation = Animation::spring(0.7, 0.8);
const Animation confirmAnimation = Animation::spring(0.4, 0.85);
const Animation closeAnimation = Animation::easeOut(0.25);
const Animation runAnimation = Animation::easeInOut(0.4);
const Animation doneAnimation = Animation::spring(0.6, 0.8);

std::string moduleName(const FullCareContributor& contributor) {
    return std::string(rawValue(contributor.fullCareModule()));
}

} // namespace

// One contributor's answer to one scan or run: whichever comes first, the answer or the
// time-out, settles it; the other is then too late.
struct FullCareModel::Answer {
    // Checked and set by both the time-out and the reply, which share one Answer; the first to set
    // it wins, so a contributor is counted once.
    bool settled = false;
    TimerHandle timeout;
};

// One combined scan: its contributor scans still out.
struct FullCareModel::Scan {
    // The scheduler's time when startScan() was called, so the delay before the posted task runs
    // counts towards the minimum length.
    double start = 0;
    // Starts at the number of contributors rather than growing as they are asked, so an early
    // answer cannot bring it to zero while others are still to be started.
    std::size_t outstanding = 0;
    bool launched = false; // every contributor scan has been started
};

FullCareServices FullCareServices::live() {
    FullCareServices services;
    services.scheduler = &Scheduler::main();
    services.speak = [](const std::string& group, const std::string& trigger, bool interrupt) {
        return VoicePlayer::shared().play(group, trigger, interrupt);
    };
    services.tick = [] { SoundEngine::shared().tick(); };
    return services;
}

// `tasks_` is built from the scheduler in the completed services, so `services_` must stay
// declared before it. The contributors are held as plain pointers and have to outlive this model.
FullCareModel::FullCareModel(std::vector<FullCareContributor*> contributors, ModuleNavigator& navigation,
                             FullCareServices services, QObject* parent)
    : QObject(parent), contributors_(std::move(contributors)), navigation_(navigation),
      services_(completedServices(std::move(services), &FullCareServices::scheduler, &FullCareServices::speak,
                                  &FullCareServices::tick)),
      tasks_(*services_.scheduler) {
    // The contributors are module models whose `changed()` signal announces their new state; the
    // screen follows them through this model without knowing their types.
    // The shares are dropped first, before anyone who follows the relay reads them.
    connect(this, &FullCareModel::contributorChanged, this, [this] { shares_.reset(); });
    // The signals are joined through their meta-methods because the sender's class, and so its
    // `changed()` member, is not known here.
    const QMetaMethod relay = QMetaMethod::fromSignal(&FullCareModel::contributorChanged);
    announces_.assign(contributors_.size(), false);
    offered_.resize(contributors_.size());
    for (std::size_t i = 0; i < contributors_.size(); ++i) {
        // A contributor that is no QObject, or has no `changed()` signal, keeps false in
        // `announces_`; shares() then asks it for its items on every read.
        auto* object = dynamic_cast<QObject*>(contributors_[i]);
        if (!object) continue;
        int index = object->metaObject()->indexOfSignal("changed()");
        // The flag holds whether the connection was really made: a failed one leaves the
        // contributor among those that are asked again, so its changes are still noticed.
        if (index >= 0) announces_[i] = bool(connect(object, object->metaObject()->method(index), this, relay));
    }
}

FullCareModel::~FullCareModel() = default;

// MARK: Derived values

FullCareState FullCareModel::state(AppModule module) const {
    auto found = states_.find(module);
    return found == states_.end() ? FullCareState::idle() : found->second;
}

namespace {

// What the earlier contributors remove, by resolved path, for the two questions a later path asks.
class ClaimedPaths {
public:
    // Whether the path is one of them or lies inside one.
    bool covers(const std::string& path) const {
        // Walks from the path up through its parents and looks each one up. For /a/b/c it tries
        // /a/b/c, /a/b, /a and then /, so the cost follows the depth of the path and not the
        // number of claims.
        if (claimed_.empty()) return false;
        for (std::string_view at = path;;) {
            if (claimed_.count(at)) return true;
            if (at.size() <= 1) return false;
            const auto slash = at.rfind('/');
            if (slash == std::string_view::npos) return false;
            // A slash at position 0 keeps one character, so that the root itself is tried too
            // before the length check above ends the walk.
            at = at.substr(0, slash == 0 ? 1 : slash);
        }
    }
    // The bytes of those that lie strictly inside the path.
    std::int64_t bytesInside(const std::string& path) const {
        // The closing slash keeps neighbours apart: /a/b must take in /a/b/c but not /a/bc. The
        // root already ends in one.
        const std::string prefix = path == "/" ? path : path + "/";
        std::int64_t sum = 0;
        // Keys sharing a prefix lie next to each other in the sorted map, so the loop starts at
        // the first and stops at the first that differs.
        for (auto it = claimed_.lower_bound(prefix); it != claimed_.end() && it->first.starts_with(prefix); ++it) {
            // Matters for the root alone: its prefix is "/" itself, so an entry for the root would
            // otherwise count as lying inside itself.
            if (it->first != path) sum += it->second;
        }
        return sum;
    }
    void add(std::string path, std::int64_t bytes) { claimed_.emplace(std::move(path), bytes); }

private:
    // Several entries may have the same key, since one contributor can name a path in two items.
    // The transparent comparison lets covers() look up a string_view without building a string.
    std::multimap<std::string, std::int64_t, std::less<>> claimed_;
};

} // namespace

// Goes through the contributors in order and cuts from each what earlier ones claimed. Say the
// first claims /x/a (30 bytes) and /y (50), and the second offers one item of 150 bytes with /x
// (100) and /y (50). /x stays but loses 30, /y is left out and loses 50, so the item counts 70 and
// `leaveOut` holds /y.
std::vector<FullCareShare> FullCareModel::shareOut(const std::vector<std::vector<FullCareRunItem>>& offered) const {
    std::vector<FullCareShare> shares;
    // Paths compare with their folders' links resolved: one place reached two ways counts once.
    daziru::platform::ParentResolver resolved;
    ClaimedPaths claimed; // what the earlier contributors remove
    for (std::size_t index = 0; index < contributors_.size(); ++index) {
        FullCareShare share{contributors_[index], {}, {}};
        std::vector<std::pair<std::string, std::int64_t>> mine;
        // Taken as a copy, because its bytes and paths are changed below while `offered` must stay
        // as the contributor gave it for the comparison in shares().
        for (FullCareRunItem item : offered[index]) {
            std::vector<FullCarePath> kept;
            for (FullCarePath& path : item.paths) {
                std::string key = resolved.of(path.path);
                if (claimed.covers(key)) {
                    // Gone with the earlier contributor's item: neither counted nor run here.
                    item.bytes -= path.bytes;
                    // Keeps the contributor's own spelling and not the resolved key, as this set
                    // is handed back to that contributor when it runs.
                    share.leaveOut.insert(path.path);
                    continue;
                }
                // A folder holding what an earlier contributor removes is smaller by then.
                item.bytes -= claimed.bytesInside(key);
                // Held back in `mine` until the contributor is finished, so that its own items do
                // not count as claimed against each other.
                mine.emplace_back(std::move(key), path.bytes);
                kept.push_back(std::move(path));
            }
            // An item whose paths were all claimed is dropped. One that named no paths from the
            // start stays with its full bytes, as there is nothing to compare. The loop above
            // moves the path entries out but leaves the list's length, so this test still works.
            if (!item.paths.empty() && kept.empty()) continue;
            // The path sizes may add up to more than the item's own figure; the floor keeps such
            // an item from lowering the total.
            item.bytes = std::max<std::int64_t>(item.bytes, 0);
            item.paths = std::move(kept);
            share.items.push_back(std::move(item));
        }
        for (auto& [key, bytes] : mine) claimed.add(std::move(key), bytes);
        shares.push_back(std::move(share));
    }
    return shares;
}

// The reference is good until the shares are next dropped or worked out again, which a
// contributor's change signal or another call can cause. Code that needs them for longer must copy
// them, as confirmRun() does.
const std::vector<FullCareShare>& FullCareModel::shares() const {
    // A contributor that announces no change is asked again; its answer alone can tell.
    bool current = shares_.has_value();
    for (std::size_t index = 0; index < contributors_.size(); ++index) {
        if (announces_[index]) continue;
        auto items = contributors_[index]->fullCareSafeItems();
        if (items != offered_[index]) {
            // Remembers the new answer, so the next read compares with it and does not work out
            // the shares again for the same items.
            offered_[index] = std::move(items);
            current = false;
        }
    }
    if (!current) {
        for (std::size_t index = 0; index < contributors_.size(); ++index) {
            // Contributors that announce changes are read only here, when the shares are stale;
            // the others were already read above.
            if (announces_[index]) offered_[index] = contributors_[index]->fullCareSafeItems();
        }
        shares_ = shareOut(offered_);
    }
    return *shares_;
}

std::vector<FullCareRunItem> FullCareModel::safeItems() const {
    std::vector<FullCareRunItem> items;
    for (const FullCareShare& share : shares()) items.insert(items.end(), share.items.begin(), share.items.end());
    return items;
}

std::int64_t FullCareModel::safeBytes() const {
    std::int64_t sum = 0;
    for (const FullCareShare& share : shares()) {
        for (const FullCareRunItem& item : share.items) sum += item.bytes;
    }
    return sum;
}

// The contributor is matched by address; one that has no share here gives 0.
std::int64_t FullCareModel::safeBytes(const FullCareContributor& contributor) const {
    std::int64_t sum = 0;
    for (const FullCareShare& share : shares()) {
        if (share.contributor != &contributor) continue;
        for (const FullCareRunItem& item : share.items) sum += item.bytes;
    }
    return sum;
}

// Lines come in contributor order and are passed on as they are, so two contributors giving the
// same warning show it twice.
std::vector<std::string> FullCareModel::warnings() const {
    std::vector<std::string> lines;
    for (const FullCareContributor* contributor : contributors_) {
        auto more = contributor->fullCareWarnings();
        lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return lines;
}

// Collects a byte figure and the named places for each contributor that is scanning or finished
// with bytes; idle ones, counts and unavailable ones add nothing. Overlaps are then taken off as
// in shareOut(): if the first found 40 bytes at /x/a and the second 100 at /x, the sum is 40 + 60
// = 100.
std::int64_t FullCareModel::foundBytes() const {
    std::vector<std::pair<std::int64_t, std::vector<FullCarePath>>> found;
    // The number of contributors that name at least one place. Below two, resolving paths can be
    // skipped, which helps as this may be read often while live bytes change.
    std::size_t sharing = 0;
    for (const FullCareContributor* contributor : contributors_) {
        const FullCareState state = this->state(contributor->fullCareModule());
        if (state.kind == FullCareState::Kind::scanning) {
            found.emplace_back(contributor->fullCareLiveBytes(), contributor->fullCareFoundPaths());
        } else if (state.isFinished() && state.finding.kind == FullCareFinding::Kind::bytes) {
            found.emplace_back(state.finding.value, contributor->fullCareFoundPaths());
        } else {
            continue;
        }
        sharing += !found.back().second.empty();
    }
    std::int64_t sum = 0;
    // Only places that two contributors name can count twice; one naming them shares nothing.
    if (sharing < 2) {
        for (const auto& [bytes, paths] : found) sum += bytes;
        return sum;
    }
    daziru::platform::ParentResolver resolved;
    ClaimedPaths claimed; // what the earlier contributors found
    for (auto& [bytes, paths] : found) {
        std::int64_t mine = bytes;
        std::vector<std::pair<std::string, std::int64_t>> named;
        for (FullCarePath& path : paths) {
            std::string key = resolved.of(path.path);
            if (claimed.covers(key)) {
                mine -= path.bytes;
                continue;
            }
            mine -= claimed.bytesInside(key);
            named.emplace_back(std::move(key), path.bytes);
        }
        for (auto& [key, size] : named) claimed.add(std::move(key), size);
        // Floored for each contributor, so that one whose overlaps exceed its own figure cannot
        // eat into what the others found.
        sum += std::max<std::int64_t>(mine, 0);
    }
    return sum;
}

std::optional<std::int64_t> FullCareModel::leftBytes(AppModule module) const {
    auto found = left_.find(module);
    if (found == left_.end()) return std::nullopt;
    return found->second;
}

// Looks at the disk for what the run really removed, and takes that off the byte findings of
// contributors that did not run. With 100 bytes found at /x and /x/a (30) now gone, 70 are left;
// with /x itself gone, 0.
void FullCareModel::measureLeft(const std::vector<FullCareShare>& runners) {
    daziru::platform::ParentResolver resolved;
    ClaimedPaths removed; // the run's places that are gone now
    for (const FullCareShare& share : runners) {
        for (const FullCareRunItem& item : share.items) {
            for (const FullCarePath& path : item.paths) {
                std::error_code error;
                // Asks about the entry itself without following a link, so a link whose target is
                // missing still counts as present. An error other than "not found", such as a
                // refused folder, also leaves the place counted as still there.
                if (fs::symlink_status(path.path, error).type() == fs::file_type::not_found)
                    removed.add(resolved.of(path.path), path.bytes);
            }
        }
    }
    std::map<AppModule, std::int64_t> left;
    for (const FullCareContributor* contributor : contributors_) {
        const AppModule module = contributor->fullCareModule();
        const FullCareState state = this->state(module);
        // A contributor that ran has an entry in `results_`, even if it timed out, and gets no
        // left-over figure.
        if (results_.count(module) || !state.isFinished() || state.finding.kind != FullCareFinding::Kind::bytes)
            continue;
        std::int64_t bytes = state.finding.value;
        for (const FullCarePath& path : contributor->fullCareFoundPaths()) {
            const std::string key = resolved.of(path.path);
            bytes -= removed.covers(key) ? path.bytes : removed.bytesInside(key);
        }
        left[module] = std::max<std::int64_t>(bytes, 0);
    }
    left_ = std::move(left);
}

int FullCareModel::failed() const { return runTotal().failed; }

std::vector<AppModule> FullCareModel::findingsLeft() const {
    std::vector<AppModule> modules;
    // Before the done phase `left_` is not filled for this run, so an answer would be too early.
    if (phase_ != FullCarePhase::done) return modules;
    for (const FullCareContributor* contributor : contributors_) {
        const AppModule module = contributor->fullCareModule();
        const FullCareState state = this->state(module);
        if (!state.isFinished()) continue;
        bool left = false;
        switch (state.finding.kind) {
        case FullCareFinding::Kind::count:
            left = state.finding.value > 0;
            break;
        case FullCareFinding::Kind::bytes:
            // Having run is enough to leave the list, whatever the result was; a missing left-over
            // figure counts as 0.
            left = !results_.count(module) && leftBytes(module).value_or(0) > 0;
            break;
        case FullCareFinding::Kind::unavailable:
            break;
        }
        if (left) modules.push_back(module);
    }
    return modules;
}

FullCareRunResult FullCareModel::runTotal() const {
    FullCareRunResult total;
    for (const auto& [module, result] : results_) {
        total.freed += result.freed;
        total.trashed += result.trashed;
        total.failed += result.failed;
    }
    return total;
}

bool FullCareModel::foundSomething() const {
    for (const auto& [module, state] : states_) {
        if (state.isFinished() && state.finding.isSomething()) return true;
    }
    return false;
}

// MARK: Scan

void FullCareModel::setPhase(FullCarePhase phase) {
    changes_.write(phase_, phase);
    logLine("fullcare", rawValue(phase));
}

void FullCareModel::startScan() {
    if (phase_ != FullCarePhase::ready && phase_ != FullCarePhase::result && phase_ != FullCarePhase::done) return;
    if (isConfirming_) return;
    // The last run's results and left-over bytes belong to the old findings and go before the new
    // scan shows.
    changes_.write(results_, {});
    left_.clear();
    const double start = tasks_.now();
    {
        Transaction change(changes_, scanStartAnimation);
        setPhase(FullCarePhase::scanning);
        // The whole map is changed as a copy and written once, inside the same transaction as the
        // phase, so every contributor shows as scanning together.
        auto states = states_;
        for (const FullCareContributor* contributor : contributors_)
            states[contributor->fullCareModule()] = FullCareState::scanning();
        changes_.write(states_, std::move(states));
    }
    services_.speak("fullcare_scan", "full care: scan started", true);
    tasks_.post([this, start] { runScanTask(start); });
}

// Starts all contributor scans without waiting between them, each with its own Answer and timer,
// and shares one Scan that counts them down.
void FullCareModel::runScanTask(double start) {
    auto scan = std::make_shared<Scan>();
    scan->start = start;
    scan->outstanding = contributors_.size();
    for (std::size_t i = 0; i < contributors_.size(); ++i) {
        auto answer = std::make_shared<Answer>();
        // Armed before the contributor is asked, so that the timer is there to cancel however soon
        // the answer comes.
        answer->timeout = tasks_.after(scanTimeout, [this, scan, answer, i] {
            if (answer->settled) return;
            answer->settled = true;
            contributorAnswered(scan, i, FullCareFinding::unavailable());
        });
        // The answer comes back through the scope: dropped once this model is gone (the
        // contributors outlive it), and ignored after the time-out.
        contributors_[i]->fullCareScan([this, scan, answer, i, post = tasks_.poster()](FullCareFinding finding) {
            post([this, scan, answer, i, finding] {
                // A scan ends only when each of its answers is settled, so a late reply from an
                // old scan stops here and cannot change the states of a newer one.
                if (answer->settled) {
                    logLine("fullcare", moduleName(*contributors_[i]) + " answered late, ignored");
                    return;
                }
                answer->settled = true;
                answer->timeout.cancel();
                contributorAnswered(scan, i, finding);
            });
        });
    }
    scan->launched = true;
    // Ends the scan if there are no contributors, or if the last answer came in while the loop was
    // still running. In every other case contributorAnswered() ends it; `launched` keeps the two
    // from both doing so.
    if (scan->outstanding == 0) endScan(start);
}

void FullCareModel::contributorAnswered(const std::shared_ptr<Scan>& scan, std::size_t index, FullCareFinding finding) {
    const FullCareContributor& contributor = *contributors_[index];
    {
        Transaction change(changes_, findingAnimation);
        auto states = states_;
        states[contributor.fullCareModule()] = FullCareState::finished(finding);
        changes_.write(states_, std::move(states));
    }
    services_.tick();
    logLine("fullcare", moduleName(contributor) + " -> " + finding.describe());
    // The count goes down whatever the flag says, since the check at the end of runScanTask()
    // relies on it.
    if (--scan->outstanding == 0 && scan->launched) endScan(scan->start);
}

void FullCareModel::endScan(double start) {
    // The phase stays at scanning for this rest: if the last answer came 1 s after the start, the
    // result waits about 1.6 s more.
    const double remaining = minimumScanSeconds - (tasks_.now() - start);
    auto finish = [this] {
        {
            Transaction change(changes_, resultAnimation);
            setPhase(FullCarePhase::result);
        }
        services_.speak(foundSomething() ? "found" : "nothing", "full care: scan finished", true);
    };
    if (remaining > 0) {
        // Cut down to whole milliseconds, so 0.7346 s waits 0.734 s, and a rest below one
        // millisecond becomes a delay of 0.
        tasks_.after(std::floor(remaining * 1000) / 1000, finish);
    } else {
        finish();
    }
}

// MARK: Run

void FullCareModel::requestRun() {
    // The confirmation does not open with nothing to remove, so it cannot promise 0 bytes.
    if (phase_ != FullCarePhase::result || safeBytes() <= 0 || isConfirming_) return;
    logLine("fullcare", "confirm");
    changes_.write(isConfirming_, true, confirmAnimation);
}

void FullCareModel::cancelRun() { changes_.write(isConfirming_, false, closeAnimation); }

void FullCareModel::confirmRun() {
    // The safe bytes are asked for again because the contributors' items may have changed while
    // the confirmation was open.
    if (phase_ != FullCarePhase::result || !isConfirming_ || safeBytes() <= 0) return;
    // A copy shared by all steps of the run. Contributors change their items as they remove
    // things, which drops the cached shares, while the run must keep to what was confirmed here.
    auto runners = std::make_shared<std::vector<FullCareShare>>();
    std::int64_t promised = 0;
    for (const FullCareShare& share : shares()) {
        if (!share.leaveOut.empty()) {
            logLine("fullcare", moduleName(*share.contributor) + " leaves out " +
                                    std::to_string(share.leaveOut.size()) + " paths an earlier module removes");
        }
        // A contributor with nothing to remove is not asked to run and gets no result, which is
        // how measureLeft() and findingsLeft() tell it apart later.
        if (share.items.empty()) continue;
        for (const FullCareRunItem& item : share.items) promised += item.bytes;
        runners->push_back(share);
    }
    logLine("fullcare", "run of " + std::to_string(promised) + " bytes");
    changes_.write(isConfirming_, false, closeAnimation);
    {
        Transaction change(changes_, runAnimation);
        setPhase(FullCarePhase::running);
    }
    services_.speak("clean", "full care: run started", true);
    tasks_.post([this, runners] { runStep(runners, 0); });
}

// Runs one contributor and, through `settle`, calls itself with the next index: two runners take
// steps 0 and 1, and step 2 finishes the run. The order follows the shares, whose sizes count on
// earlier removals coming first. An empty list finishes at once.
void FullCareModel::runStep(std::shared_ptr<std::vector<FullCareShare>> runners, std::size_t index) {
    if (index == runners->size()) {
        const FullCareRunResult total = runTotal();
        logLine("fullcare", "removed " + std::to_string(total.freed) + " bytes: " + std::to_string(total.trashed) +
                                " moved to the Trash, " + std::to_string(total.freedForGood()) + " freed for good, " +
                                std::to_string(total.failed) + " failed");
        // Has to come before the done phase is written, because whoever follows that change may
        // read leftBytes() and findingsLeft() straight away.
        measureLeft(*runners);
        {
            Transaction change(changes_, doneAnimation);
            setPhase(FullCarePhase::done);
        }
        services_.speak("fullcare_done", "full care: run finished", true);
        return;
    }
    FullCareContributor* runner = (*runners)[index].contributor;
    auto answer = std::make_shared<Answer>();
    // Shared by the time-out and the reply, so either way a result is stored and the next step
    // starts. It holds `runners`, which keeps the list and its `leaveOut` sets alive between the
    // steps.
    auto settle = [this, runners, index, runner](FullCareRunResult result) {
        auto results = results_;
        results[runner->fullCareModule()] = result;
        changes_.write(results_, std::move(results));
        logLine("fullcare", moduleName(*runner) + ": " + std::to_string(result.failed) + " failed; " +
                                trashSplitLine(result.trashed, result.freedForGood()));
        runStep(runners, index + 1);
    };
    answer->timeout = tasks_.after(runTimeout, [answer, settle] {
        if (answer->settled) return;
        answer->settled = true;
        settle({0, 1});
    });
    // The paths to leave out are handed over so that the contributor does not touch what an
    // earlier one has already dealt with.
    runner->fullCareRunSafe((*runners)[index].leaveOut,
                            [answer, settle, runner, post = tasks_.poster()](FullCareRunResult result) {
                                // Posted through the model's scope, so the next step starts from a
                                // task of its own and a reply after the model is gone is dropped.
                                post([answer, settle, runner, result] {
                                    if (answer->settled) {
                                        logLine("fullcare", moduleName(*runner) + " answered late, ignored");
                                        return;
                                    }
                                    answer->settled = true;
                                    answer->timeout.cancel();
                                    settle(result);
                                });
                            });
}

} // namespace vuzavo
