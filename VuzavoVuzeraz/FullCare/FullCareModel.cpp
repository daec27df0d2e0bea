#include "VuzavoVuzeraz/FullCare/FullCareModel.h"

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/CompletedServices.h"

#include <QMetaMethod>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using daziru::platform::logLine;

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
    bool settled = false;
    TimerHandle timeout;
};

// One combined scan: its contributor scans still out.
struct FullCareModel::Scan {
    double start = 0;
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

FullCareModel::FullCareModel(std::vector<FullCareContributor*> contributors, ModuleNavigator& navigation,
                             FullCareServices services, QObject* parent)
    : QObject(parent), contributors_(std::move(contributors)), navigation_(navigation),
      services_(completedServices(std::move(services), &FullCareServices::scheduler, &FullCareServices::speak,
                                  &FullCareServices::tick)),
      tasks_(*services_.scheduler) {
    // The contributors are module models whose `changed()` signal announces their new state; the
    // screen follows them through this model without knowing their types.
    const QMetaMethod relay = QMetaMethod::fromSignal(&FullCareModel::contributorChanged);
    for (FullCareContributor* contributor : contributors_) {
        auto* object = dynamic_cast<QObject*>(contributor);
        if (!object) continue;
        int index = object->metaObject()->indexOfSignal("changed()");
        if (index >= 0) connect(object, object->metaObject()->method(index), this, relay);
    }
}

FullCareModel::~FullCareModel() = default;

// MARK: Derived values

FullCareState FullCareModel::state(AppModule module) const {
    auto found = states_.find(module);
    return found == states_.end() ? FullCareState::idle() : found->second;
}

std::vector<FullCareShare> FullCareModel::shares() const {
    using daziru::platform::isSameOrInside;
    using daziru::platform::isStrictlyInside;
    std::vector<FullCareShare> shares;
    std::vector<FullCarePath> claimed; // what the earlier contributors remove
    for (FullCareContributor* contributor : contributors_) {
        FullCareShare share{contributor, {}, {}};
        std::vector<FullCarePath> mine;
        for (FullCareRunItem& item : contributor->fullCareSafeItems()) {
            std::vector<FullCarePath> kept;
            for (FullCarePath& path : item.paths) {
                const bool taken = std::any_of(claimed.begin(), claimed.end(), [&](const FullCarePath& earlier) {
                    return isSameOrInside(path.path, earlier.path);
                });
                if (taken) {
                    // Gone with the earlier contributor's item: neither counted nor run here.
                    item.bytes -= path.bytes;
                    share.leaveOut.insert(path.path);
                    continue;
                }
                // A folder holding what an earlier contributor removes is smaller by then.
                for (const FullCarePath& earlier : claimed) {
                    if (isStrictlyInside(earlier.path, path.path)) item.bytes -= earlier.bytes;
                }
                kept.push_back(std::move(path));
            }
            if (!item.paths.empty() && kept.empty()) continue;
            item.bytes = std::max<std::int64_t>(item.bytes, 0);
            item.paths = kept;
            mine.insert(mine.end(), kept.begin(), kept.end());
            share.items.push_back(std::move(item));
        }
        claimed.insert(claimed.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
        shares.push_back(std::move(share));
    }
    return shares;
}

std::vector<FullCareRunItem> FullCareModel::safeItems() const {
    std::vector<FullCareRunItem> items;
    for (FullCareShare& share : shares()) {
        items.insert(items.end(), std::make_move_iterator(share.items.begin()),
                     std::make_move_iterator(share.items.end()));
    }
    return items;
}

std::int64_t FullCareModel::safeBytes() const {
    std::int64_t sum = 0;
    for (const FullCareRunItem& item : safeItems()) sum += item.bytes;
    return sum;
}

std::int64_t FullCareModel::safeBytes(const FullCareContributor& contributor) const {
    std::int64_t sum = 0;
    for (const FullCareShare& share : shares()) {
        if (share.contributor != &contributor) continue;
        for (const FullCareRunItem& item : share.items) sum += item.bytes;
    }
    return sum;
}

std::vector<std::string> FullCareModel::warnings() const {
    std::vector<std::string> lines;
    for (const FullCareContributor* contributor : contributors_) {
        auto more = contributor->fullCareWarnings();
        lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return lines;
}

int FullCareModel::failed() const {
    int sum = 0;
    for (const auto& [module, result] : results_) sum += result.failed;
    return sum;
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
    changes_.write(results_, {});
    const double start = tasks_.now();
    {
        Transaction change(changes_, scanStartAnimation);
        setPhase(FullCarePhase::scanning);
        auto states = states_;
        for (const FullCareContributor* contributor : contributors_)
            states[contributor->fullCareModule()] = FullCareState::scanning();
        changes_.write(states_, std::move(states));
    }
    services_.speak("fullcare_scan", "full care: scan started", true);
    tasks_.post([this, start] { runScanTask(start); });
}

void FullCareModel::runScanTask(double start) {
    auto scan = std::make_shared<Scan>();
    scan->start = start;
    scan->outstanding = contributors_.size();
    for (std::size_t i = 0; i < contributors_.size(); ++i) {
        auto answer = std::make_shared<Answer>();
        answer->timeout = tasks_.after(scanTimeout, [this, scan, answer, i] {
            if (answer->settled) return;
            answer->settled = true;
            contributorAnswered(scan, i, FullCareFinding::unavailable());
        });
        // The answer comes back through the scope: dropped once this model is gone (the
        // contributors outlive it), and ignored after the time-out.
        contributors_[i]->fullCareScan([this, scan, answer, i, post = tasks_.poster()](FullCareFinding finding) {
            post([this, scan, answer, i, finding] {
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
    if (--scan->outstanding == 0 && scan->launched) endScan(scan->start);
}

void FullCareModel::endScan(double start) {
    const double remaining = minimumScanSeconds - (tasks_.now() - start);
    auto finish = [this] {
        {
            Transaction change(changes_, resultAnimation);
            setPhase(FullCarePhase::result);
        }
        services_.speak(foundSomething() ? "found" : "nothing", "full care: scan finished", true);
    };
    if (remaining > 0) {
        tasks_.after(std::floor(remaining * 1000) / 1000, finish);
    } else {
        finish();
    }
}

// MARK: Run

void FullCareModel::requestRun() {
    if (phase_ != FullCarePhase::result || safeBytes() <= 0 || isConfirming_) return;
    logLine("fullcare", "confirm");
    changes_.write(isConfirming_, true, confirmAnimation);
}

void FullCareModel::cancelRun() { changes_.write(isConfirming_, false, closeAnimation); }

void FullCareModel::confirmRun() {
    if (phase_ != FullCarePhase::result || !isConfirming_ || safeBytes() <= 0) return;
    auto runners = std::make_shared<std::vector<FullCareShare>>();
    std::int64_t promised = 0;
    for (FullCareShare& share : shares()) {
        if (!share.leaveOut.empty()) {
            logLine("fullcare", moduleName(*share.contributor) + " leaves out " +
                                    std::to_string(share.leaveOut.size()) + " paths an earlier module removes");
        }
        if (share.items.empty()) continue;
        for (const FullCareRunItem& item : share.items) promised += item.bytes;
        runners->push_back(std::move(share));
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

void FullCareModel::runStep(std::shared_ptr<std::vector<FullCareShare>> runners, std::size_t index) {
    if (index == runners->size()) {
        FullCareRunResult total;
        for (const auto& [module, result] : results_) {
            total.freed += result.freed;
            total.trashed += result.trashed;
            total.failed += result.failed;
        }
        logLine("fullcare", "removed " + std::to_string(total.freed) + " bytes: " + std::to_string(total.trashed) +
                                " moved to the Trash, " + std::to_string(total.freedForGood()) + " freed for good, " +
                                std::to_string(total.failed) + " failed");
        {
            Transaction change(changes_, doneAnimation);
            setPhase(FullCarePhase::done);
        }
        services_.speak("fullcare_done", "full care: run finished", true);
        return;
    }
    FullCareContributor* runner = (*runners)[index].contributor;
    auto answer = std::make_shared<Answer>();
    auto settle = [this, runners, index, runner](FullCareRunResult result) {
        auto results = results_;
        results[runner->fullCareModule()] = result;
        changes_.write(results_, std::move(results));
        logLine("fullcare", moduleName(*runner) + " freed " + std::to_string(result.freed) + " bytes, " +
                                std::to_string(result.failed) + " failed");
        logLine("fullcare", moduleName(*runner) + " moved " + std::to_string(result.trashed) +
                                " bytes to the Trash, freed " + std::to_string(result.freedForGood()) +
                                " bytes for good");
        runStep(runners, index + 1);
    };
    answer->timeout = tasks_.after(runTimeout, [answer, settle] {
        if (answer->settled) return;
        answer->settled = true;
        settle({0, 1});
    });
    runner->fullCareRunSafe((*runners)[index].leaveOut,
                            [answer, settle, runner, post = tasks_.poster()](FullCareRunResult result) {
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
