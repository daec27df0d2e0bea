/*
 * Drives a cleanup from measuring the categories through the user's choices to the removal and its
 * report, moving through the phases ready, scanning, done, cleaning and clean. Measuring and
 * removal run as detached jobs on copies and post their results back, where a generation number
 * drops results of measurements that were given up. Measured items get their selection from the
 * saved choices, and a clean works on a copy of what was selected when it began. It ends once both
 * its paced animation and its removal are over, whichever is last. Callers that must wait for a
 * scan or a clean are queued and called when it ends.
 */
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Cleanup/CardPull.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Shell/CompletedServices.h"
#include "VuzavoVuzeraz/Shell/FullDiskAccess.h"
#include "VuzavoVuzeraz/Shell/TrashSplitLine.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace vuzavo {

using daziru::platform::logLine;

namespace {

// The categories with every item at or inside a path of `leaveOut` no longer selected.
std::vector<ScanCategory> leftOut(std::vector<ScanCategory> categories, const std::set<std::string>& leaveOut) {
    if (leaveOut.empty()) return categories;
    for (auto& category : categories) {
        for (auto& item : category.items) {
            for (const auto& path : leaveOut) {
                // The item is deselected and not erased, so it stays listed after the clean.
                if (daziru::platform::isSameOrInside(item.path, path)) item.selected = false;
            }
        }
    }
    return categories;
}

constexpr double measureSpacing = 0.14;
constexpr double scanTail = 0.45;
constexpr double paceInterval = 0.07;
constexpr double baseDuration = 3.6;
constexpr double durationPerBurst = 0.03;
constexpr double longestDuration = 6.4;
constexpr std::size_t burstsPerCategory = 44;

std::int64_t sumOfBytes(const std::vector<ScanItem>& items) {
    std::int64_t sum = 0;
    for (const auto& item : items) sum += item.bytes;
    return sum;
}

// Item ids are told apart per category: category "logs" and item "a/b" give "logs|a/b". The
// results of a clean are matched by this key.
std::string joinedID(std::string_view categoryID, std::string_view itemID) {
    std::string id(categoryID);
    id.push_back('|');
    id.append(itemID);
    return id;
}

// An empty category does not count as fully selected, although its two counts would both be zero.
bool allSelected(const ScanCategory& category) {
    return !category.items.empty() && category.selectedCount() == static_cast<int>(category.items.size());
}

// Orders titles as people read them: by the user's locale, ignoring case; equal titles keep
// their order.
void sortByTitle(std::vector<FailedItem>& failures) {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(failures.begin(), failures.end(), [&](const FailedItem& left, const FailedItem& right) {
        return collator.compare(QString::fromStdString(left.title), QString::fromStdString(right.title)) < 0;
    });
}

} // namespace

// Wires the services to the shared objects and static functions of the running program. The saved
// choices are not set here: where that pointer is null, the constructor uses the standard
// defaults.
ScanServices ScanServices::live() {
    ScanServices services;
    services.scheduler = &Scheduler::main();
    services.sound = &SoundEngine::shared();
    services.fullDiskAccess = [] { return FullDiskAccess::isGranted(); };
    services.exists = [](const ScanCategory& category) { return CategoryScanner::exists(category); };
    services.measure = [](const ScanCategory& category, const CategoryScanner::Progress& progress,
                          std::stop_token stop) { return CategoryScanner::scan(category, progress, std::move(stop)); };
    services.clean = [](const std::vector<ScanCategory>& targets) { return Cleaner::run(Cleaner::plan(targets)); };
    services.runningTools = [] { return RunningTools::names(); };
    services.alignmentFeedback = [] { Haptics::alignment(); };
    services.finishFeedback = [] { Haptics::finish(); };
    return services;
}

// The state of one clean's pacing, kept by its timer and by the removal's reply.
struct ScanModel::Pacing {
    double start = 0;
    double duration = baseDuration;
    // The selected bytes at the start, from which the shown number counts down.
    std::int64_t planned = 0;
    std::vector<std::string> targets;
    // The categories before any card was pulled; apply() rebuilds the list from them, because the
    // animation has taken items out by then.
    std::vector<ScanCategory> before;
    // How many targets are pulled already, and so the index of the next one.
    std::size_t pulled = 0;
    // The animation and the removal may end in either order. Each notes its own end and then looks
    // for the other's, so the second one finishes the clean.
    bool animationOver = false;
    // Empty until the removal has replied, which is different from a reply with no outcomes in it.
    std::optional<std::vector<CleanOutcome>> outcomes;
};

// The members that follow read from services_, so it must be declared before them in the class:
// members are built in the order of declaration, whatever the order written here.
ScanModel::ScanModel(ScanServices services, QObject* parent)
    : QObject(parent),
      services_(completedServices(std::move(services), &ScanServices::scheduler, &ScanServices::sound,
                                  &ScanServices::fullDiskAccess, &ScanServices::exists, &ScanServices::measure,
                                  &ScanServices::clean, &ScanServices::runningTools, &ScanServices::alignmentFeedback,
                                  &ScanServices::finishFeedback)),
      scheduler_(*services_.scheduler), sound_(*services_.sound),
      selection_(services_.selections ? *services_.selections : daziru::platform::standardDefaults(), &scheduler_),
      tasks_(scheduler_), categories_(ScanCategory::all()), hasFullDiskAccess_(services_.fullDiskAccess()) {
    selection_.useSelectHook(services_.hooks.select);
    // Scripted runs name the running developer tools themselves, also without a fixture home.
    if (!services_.hooks.running.empty()) {
        // The lambda holds its own copy of the names and does not look at the hooks again.
        services_.runningTools = [forced = services_.hooks.running] { return forced; };
    }
    // Choices of the last moments before quitting are written too.
    if (auto* application = QCoreApplication::instance()) {
        // With the model as context object, Qt drops the connection when the model is destroyed.
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { selection_.flush(); });
    }
}

// Only asks the measuring workers to stop and does not wait for them. A removal is given no stop
// token, so this does not interrupt it.
ScanModel::~ScanModel() { measuring_.request_stop(); }

// MARK: Publishing

void ScanModel::updateCategory(std::string_view id, const std::function<void(ScanCategory&)>& change) {
    for (auto& category : categories_) {
        if (category.id != id) continue;
        // The change is made on a copy that write() then puts in place, so the category is
        // replaced as a whole. An unknown id changes nothing.
        ScanCategory updated = category;
        change(updated);
        write(category, std::move(updated));
        return;
    }
}

void ScanModel::publish() {
    // Each published value is stored before its signal goes out, so a slot that leads back here
    // does not find the same difference again. The phase goes first, so that listeners know it
    // before they read the rest.
    if (publishedPhase_ != phase_) {
        ScanPhase from = publishedPhase_;
        publishedPhase_ = phase_;
        emit phaseChanged(from, phase_);
    }
    emit changed();
    if (double now = progress(); now != publishedProgress_) {
        publishedProgress_ = now;
        emit progressChanged();
    }
    if (std::int64_t now = selectedTotal(); now != publishedSelectedTotal_) {
        publishedSelectedTotal_ = now;
        emit selectedTotalChanged();
    }
    if (deniedCount_ != publishedDeniedCount_) {
        publishedDeniedCount_ = deniedCount_;
        emit deniedCountChanged();
    }
}

void ScanModel::setPhase(ScanPhase phase) {
    write(phase_, phase);
    logLine("phase", rawValue(phase));
}

// MARK: Derived values

std::int64_t ScanModel::total() const {
    std::int64_t sum = 0;
    for (const auto& category : categories_) sum += category.bytes;
    return sum;
}

std::int64_t ScanModel::largest() const {
    std::int64_t result = 0;
    for (std::size_t index = 0; index < categories_.size(); ++index) {
        if (index == 0 || categories_[index].bytes > result) result = categories_[index].bytes;
    }
    return result;
}

std::int64_t ScanModel::selectedTotal() const {
    std::int64_t sum = 0;
    for (const auto& category : categories_) sum += category.selectedBytes();
    return sum;
}

// Locked and derived categories are left out because startScan() does not count them in scanCount_
// either, and progress() divides one by the other.
int ScanModel::finishedCount() const {
    return static_cast<int>(std::count_if(categories_.begin(), categories_.end(), [](const ScanCategory& category) {
        return category.visible && category.state == ScanCategory::State::finished && !category.locked &&
               !category.derivedFrom;
    }));
}

int ScanModel::foundCount() const {
    return static_cast<int>(std::count_if(categories_.begin(), categories_.end(),
                                          [](const ScanCategory& category) { return category.bytes > 0; }));
}

std::vector<ScanCategory> ScanModel::selectedCategories() const {
    std::vector<ScanCategory> result;
    for (const auto& category : categories_) {
        // Goes by bytes and not by the number of items: a category whose selection adds up to zero
        // bytes is not cleaned. The result holds copies, so later changes to the model do not
        // reach it.
        if (category.selectedBytes() > 0) result.push_back(category);
    }
    return result;
}

std::vector<ScanCategory> ScanModel::safeCategories() const {
    auto result = selectedCategories();
    std::erase_if(result, [](const ScanCategory& category) { return !category.preselected; });
    return result;
}

std::int64_t ScanModel::safeTotal() const {
    std::int64_t sum = 0;
    for (const auto& category : safeCategories()) sum += category.selectedBytes();
    return sum;
}

std::vector<ScanCategory> ScanModel::permanentCategories() const {
    auto result = selectedCategories();
    std::erase_if(result, [](const ScanCategory& category) { return category.removal == RemovalMethod::trash; });
    return result;
}

// Categories without bytes have no say. With one category fully selected and another untouched the
// answer is some; with nothing found at all it is none.
SelectionState ScanModel::overallSelection() const {
    bool anySelected = false;
    bool everyAll = true;
    for (const auto& category : categories_) {
        if (category.bytes <= 0) continue;
        if (category.selectedCount() > 0) anySelected = true;
        if (!allSelected(category)) everyAll = false;
    }
    if (!anySelected) return SelectionState::none;
    return everyAll ? SelectionState::all : SelectionState::some;
}

// The meaning follows the phase: the share of categories measured, then the share of found bytes
// that is selected, then the share still to be removed.
double ScanModel::progress() const {
    switch (phase_) {
    case ScanPhase::scanning:
        // The divisor is at least 1, since a scan may find no category to measure.
        return static_cast<double>(finishedCount()) / std::max(scanCount_, 1);
    case ScanPhase::done: {
        std::int64_t all = total();
        if (categories_.empty() || all <= 0) return 0;
        return static_cast<double>(selectedTotal()) / static_cast<double>(all);
    }
    case ScanPhase::cleaning: {
        std::int64_t all = total();
        if (categories_.empty() || all <= 0) return 0;
        // The total shrinks as items are pulled out of partly selected categories, while
        // freedTotal_ holds the planned bytes until the clean ends. With 100 found and 80 planned
        // the ring starts at 0.8; should the total fall to 20, the divisor stays at 80 and the
        // value cannot pass 1.
        return static_cast<double>(cleaningRemaining_) / static_cast<double>(std::max(all, freedTotal_));
    }
    case ScanPhase::ready:
    case ScanPhase::clean:
        return 0;
    }
    return 0;
}

// The pointer leads into categories_: after a sort or a reset it may name another category or
// none, so it must not be kept.
const ScanCategory* ScanModel::category(std::string_view id) const {
    for (const auto& category : categories_) {
        if (category.id == id) return &category;
    }
    return nullptr;
}

// MARK: Scanning

void ScanModel::newGeneration() {
    // The number drops results already on their way back, while the stop request makes workers
    // break off early. A stop cannot be withdrawn, so the next measurements need a new source.
    ++generation_;
    measuring_.request_stop();
    measuring_ = std::stop_source();
}

void ScanModel::startScan() {
    if (phase_ != ScanPhase::ready) return;
    newGeneration();
    // Shared with the delayed steps, which go on after this function has returned.
    auto list = std::make_shared<std::vector<ScanCategory>>();
    {
        Transaction change(changes_);
        write(deniedCount_, 0);
        write(failures_, {});
        write(hasFullDiskAccess_, services_.fullDiskAccess());
        for (auto& category : categories_) {
            // Derived categories are filled from their parent; those without a place here never show.
            if (category.derivedFrom || !category.hasPlaces()) continue;
            // Shown as locked without being measured; refreshAccess() measures it when access is
            // granted after the scan.
            if (category.needsFullDiskAccess && !hasFullDiskAccess_) {
                ScanCategory locked = category;
                locked.locked = true;
                locked.state = ScanCategory::State::finished;
                write(category, std::move(locked));
                continue;
            }
            if (!services_.exists(category)) continue;
            list->push_back(category);
        }
        write(scanCount_, static_cast<int>(list->size()));
    }
    {
        // The values above are reset without animation; only the change of phase and the
        // appearance of the locked cards are animated.
        Transaction change(changes_, Animation::easeInOut(0.5));
        setPhase(ScanPhase::scanning);
        for (auto& category : categories_) {
            if (!category.locked) continue;
            ScanCategory shown = category;
            shown.visible = true;
            write(category, std::move(shown));
        }
    }
    scanRunning_ = true;
    // Set to the full number before the first measurement starts, so early results cannot bring it
    // to zero while others have yet to begin.
    scanPending_ = list->size();
    scanStarted_ = false;
    scanStep(std::move(list), 0, generation_);
}

void ScanModel::scanStep(std::shared_ptr<const std::vector<ScanCategory>> list, std::size_t index,
                         unsigned long generation) {
    // A step that was scheduled before the scan was given up ends here and schedules no other.
    if (generation != generation_) return;
    if (index == list->size()) {
        scanStarted_ = true;
        scanMeasured(generation);
        return;
    }
    // The next category starts after a fixed pause, whether or not this one is done, so several
    // may be measured at the same time.
    measure((*list)[index], [this, generation] {
        --scanPending_;
        scanMeasured(generation);
    });
    tasks_.after(measureSpacing, [this, list, index, generation] { scanStep(list, index + 1, generation); });
}

void ScanModel::scanMeasured(unsigned long generation) {
    // Both conditions together let the scan complete exactly once. If the only category replies
    // before the next step, the count is zero but scanStarted_ is still false, and that step
    // completes the scan. If it replies later, the step finds one pending and the reply completes
    // it.
    if (!scanStarted_ || scanPending_ > 0) return;
    tasks_.after(scanTail, [this, generation] {
        if (generation == generation_) completeScan();
    });
}

// Used by the scan, by the access refresh and for the Trash after a clean. The callback runs only
// when the result still belongs to the current generation; after newGeneration() it is never
// called, so nothing may depend on it alone.
void ScanModel::measure(const ScanCategory& category, std::function<void()> finished) {
    {
        Transaction change(changes_, Animation::spring(0.55, 0.82));
        updateCategory(category.id, [](ScanCategory& measured) {
            measured.state = ScanCategory::State::running;
            measured.visible = true;
            measured.locked = false;
        });
    }
    // The worker touches no field of the model: it works on its own copy and hands every count
    // and its result back to the main thread, where the generation decides whether they count.
    scheduler_.runDetached(
        [this, post = tasks_.poster(), work = services_.measure, copy = category, generation = generation_,
         stop = measuring_.get_token(), finished = std::move(finished)]() mutable {
            const std::string id = copy.id;
            // The callback copies the id and the generation, because the posted call may run after
            // the worker has ended.
            auto progress = [this, post, id, generation](std::int64_t bytes) {
                post([this, id, generation, bytes] { reportPartial(id, bytes, generation); });
            };
            auto result = work(copy, progress, stop);
            post([this, id, generation, result = std::move(result), finished = std::move(finished)] {
                finish(id, result, generation, finished);
            });
        },
        TaskPriority::utility);
}

void ScanModel::reportPartial(const std::string& id, std::int64_t bytes, unsigned long generation) {
    if (generation != generation_) return;
    const ScanCategory* current = category(id);
    // A count that arrives when the category is no longer running must not overwrite its final
    // sum; the sound ticks all the same.
    if (current && current->state == ScanCategory::State::running) {
        updateCategory(id, [bytes](ScanCategory& measured) { measured.bytes = bytes; });
    }
    sound_.tick();
}

// Shares one result out among the measured category and those derived from it. An item without a
// group stays here; one with a group goes to the derived category of that id. A group that names
// no category derived from this one leaves the item in neither.
void ScanModel::finish(const std::string& id, const std::optional<MeasureResult>& result, unsigned long generation,
                       const std::function<void()>& finished) {
    if (generation != generation_) return;
    {
        Transaction change(changes_, Animation::easeOut(0.35));
        if (result && result->unreadable) write(deniedCount_, deniedCount_ + 1);
        std::vector<ScanItem> own;
        if (result) {
            for (const auto& item : result->items) {
                if (!item.group) own.push_back(item);
            }
        }
        // Without a result this stores an empty list, which clears old items and marks the
        // category finished before it is hidden.
        store(std::move(own), id, result && result->denied);
        if (!result) updateCategory(id, [](ScanCategory& missing) { missing.visible = false; });

        // The ids are collected first, because the loop that follows replaces entries of the list
        // being searched here.
        std::vector<std::string> derived;
        for (const auto& candidate : categories_) {
            if (candidate.derivedFrom == id) derived.push_back(candidate.id);
        }
        for (const auto& derivedID : derived) {
            std::vector<ScanItem> grouped;
            if (result) {
                for (const auto& item : result->items) {
                    if (item.group == derivedID) grouped.push_back(item);
                }
            }
            bool any = !grouped.empty();
            store(std::move(grouped), derivedID, false);
            // A derived category shows only while it has items, so one that gets none this time
            // disappears.
            updateCategory(derivedID, [any](ScanCategory& filled) { filled.visible = any; });
        }
    }
    // Runs after the items are stored, so the callback can already read the new sizes.
    if (finished) finished();
}

void ScanModel::store(std::vector<ScanItem> items, const std::string& id, bool denied) {
    updateCategory(id, [&](ScanCategory& stored) {
        stored.items = std::move(items);
        // The new items replace the old ones along with their flags, so the saved choices have to
        // be applied again after each measurement.
        selection_.applySelections(stored);
        stored.bytes = sumOfBytes(stored.items);
        stored.partiallyDenied = denied;
        stored.state = ScanCategory::State::finished;
    });
}

void ScanModel::sortBySize() {
    auto sorted = categories_;
    // The stable sort keeps categories of equal size in the order they had, so the many empty ones
    // do not change places.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ScanCategory& left, const ScanCategory& right) { return left.bytes > right.bytes; });
    write(categories_, std::move(sorted));
}

void ScanModel::completeScan() {
    {
        Transaction change(changes_, Animation::spring(0.7, 0.78));
        sortBySize();
        setPhase(ScanPhase::done);
    }
    scanRunning_ = false;
    // The list is emptied before the calls, and the scan no longer counts as running: a waiter may
    // ask for another scan and queue itself again without disturbing this loop.
    auto waiters = std::exchange(scanWaiters_, {});
    for (auto& waiter : waiters) waiter();
}

void ScanModel::refreshAccess() {
    bool granted = services_.fullDiskAccess();
    if (granted == hasFullDiskAccess_) return;
    write(hasFullDiskAccess_, granted);
    logLine("access", granted ? "full disk access granted" : "full disk access missing");
    // In the other phases only the flag changes; a later startScan() asks for the access itself.
    if (!granted || phase_ != ScanPhase::done) return;
    std::vector<ScanCategory> locked;
    for (const auto& category : categories_) {
        if (category.visible && category.locked) locked.push_back(category);
    }
    // The generation is taken now, so the posted call does nothing if a reset or a clean comes
    // first.
    tasks_.post([this, locked = std::move(locked), generation = generation_] { measureUnlocked(locked, generation); });
}

void ScanModel::measureUnlocked(std::vector<ScanCategory> locked, unsigned long generation) {
    if (generation != generation_) return;
    // The counter is shared with the callbacks, which run after this function has returned.
    auto pending = std::make_shared<std::size_t>(0);
    auto sort = [this, generation] {
        if (generation != generation_) return;
        Transaction change(changes_, Animation::spring(0.7, 0.78));
        sortBySize();
    };
    for (const auto& category : locked) {
        if (services_.exists(category)) {
            ++*pending;
            measure(category, [pending, sort] {
                // The cards are sorted once, after the last of these measurements, and not after
                // each.
                if (--*pending == 0) sort();
            });
        } else {
            Transaction change(changes_, Animation::easeOut(0.3));
            updateCategory(category.id, [](ScanCategory& missing) {
                missing.locked = false;
                missing.visible = false;
            });
        }
    }
    // When none of the locked categories exists there is no callback to sort the list, so it is
    // done here.
    if (*pending == 0) sort();
}

void ScanModel::scanFresh(std::function<void()> done) {
    auto afterClean = [this, done = std::move(done)]() mutable {
        // After a finished scan or clean the model first goes back to ready and then scans anew. A
        // scan already under way is not restarted: the caller waits for it along with the others.
        if (phase_ == ScanPhase::done || phase_ == ScanPhase::clean) reset();
        if (phase_ == ScanPhase::ready) startScan();
        if (scanRunning_) {
            scanWaiters_.push_back(std::move(done));
        } else if (done) {
            // Reached when no scan could be started, so the caller is still answered.
            done();
        }
    };
    // A scan would replace the list the clean is working on, so the request waits for the clean to
    // end.
    if (cleanRunning_) {
        cleanWaiters_.push_back(std::move(afterClean));
    } else {
        afterClean();
    }
}

void ScanModel::openDetails(const std::string& categoryID) {
    if (phase_ != ScanPhase::done) return;
    const ScanCategory* found = category(categoryID);
    // A category without items has nothing to show in its details.
    if (!found || found->items.empty()) return;
    Transaction change(changes_, Animation::spring(0.45, 0.86));
    write(detailID_, std::optional<std::string>(categoryID));
}

void ScanModel::closeDetails() {
    Transaction change(changes_, Animation::spring(0.4, 0.9));
    changes_.clear(detailID_);
}

// MARK: Selection

void ScanModel::toggleCategory(const std::string& categoryID) {
    if (phase_ != ScanPhase::done) return;
    const ScanCategory* found = category(categoryID);
    if (!found || found->state != ScanCategory::State::finished || found->bytes < 1 || found->locked) return;
    // A partly selected category becomes fully selected; only a full one is cleared.
    bool selected = !allSelected(*found);
    {
        Transaction change(changes_, Animation::spring(0.25, 0.85));
        selectWhole(categoryID, selected);
    }
    services_.alignmentFeedback();
}

// Changes made through this pointer bypass write(), so the caller has to report them with
// changes_.touch().
ScanCategory* ScanModel::mutableCategory(std::string_view id) {
    for (auto& candidate : categories_) {
        if (candidate.id == id) return &candidate;
    }
    return nullptr;
}

// Flags change in place: a copy of a category of many items would cost more than the change.
void ScanModel::selectWhole(const std::string& categoryID, bool selected) {
    ScanCategory* chosen = mutableCategory(categoryID);
    if (!chosen) return;
    for (auto& item : chosen->items) {
        if (item.selected == selected) continue;
        item.selected = selected;
        changes_.touch();
    }
    // Saved even when no flag had to change, so the choice for the whole category is recorded as
    // such.
    selection_.saveCategory(*chosen, selected);
}

// Without ids every item is meant; an empty set means none. Items that already have the wanted
// flag are neither changed nor saved.
void ScanModel::setItems(const std::string& categoryID, const std::optional<std::set<std::string>>& ids,
                         bool selected) {
    if (phase_ != ScanPhase::done) return;
    ScanCategory* chosen = mutableCategory(categoryID);
    if (!chosen) return;
    // Hashed views of the ids: a set of many long, alike paths is slow to search item by item.
    std::unordered_set<std::string_view> wanted;
    if (ids) {
        wanted.reserve(ids->size());
        for (const auto& id : *ids) wanted.insert(id);
    }
    std::vector<std::size_t> changed;
    for (std::size_t index = 0; index < chosen->items.size(); ++index) {
        ScanItem& item = chosen->items[index];
        if (item.selected == selected || (ids && !wanted.count(item.id))) continue;
        item.selected = selected;
        changed.push_back(index);
    }
    if (changed.empty()) return;
    // The choices are passed as positions in the item list, which therefore must not be reordered
    // before this call.
    selection_.saveItems(*chosen, changed);
    Transaction change(changes_, Animation::spring(0.25, 0.85));
    changes_.touch();
}

void ScanModel::toggleItem(const std::string& itemID, const std::string& categoryID) {
    if (phase_ != ScanPhase::done) return;
    ScanCategory* found = mutableCategory(categoryID);
    if (!found) return;
    auto item = std::find_if(found->items.begin(), found->items.end(),
                             [&](const ScanItem& candidate) { return candidate.id == itemID; });
    if (item == found->items.end()) return;
    item->selected = !item->selected;
    selection_.saveItems(*found, {std::size_t(item - found->items.begin())});
    {
        Transaction change(changes_, Animation::spring(0.25, 0.85));
        changes_.touch();
    }
    services_.alignmentFeedback();
}

void ScanModel::setAll(bool selected) {
    if (phase_ != ScanPhase::done) return;
    {
        Transaction change(changes_, Animation::spring(0.25, 0.85));
        // Walking the list stays valid because selectWhole() changes flags inside a category and
        // never moves the categories themselves.
        for (const auto& candidate : categories_) {
            if (candidate.state != ScanCategory::State::finished || candidate.bytes <= 0 || candidate.locked) continue;
            selectWhole(candidate.id, selected);
        }
    }
    services_.alignmentFeedback();
}

void ScanModel::flushSelections() { selection_.flush(); }

// MARK: Cleaning

void ScanModel::requestCleaning() {
    if (phase_ != ScanPhase::done || selectedTotal() <= 0 || isConfirming_) return;
    {
        Transaction change(changes_, Animation::spring(0.4, 0.9));
        changes_.clear(detailID_);
    }
    auto selected = selectedCategories();
    bool developer = std::any_of(selected.begin(), selected.end(),
                                 [](const ScanCategory& category) { return category.usedByXcode; });
    // The tools are looked up only when a selected category is used by Xcode. Otherwise the list
    // is cleared, so names from an earlier question do not show again.
    write(runningTools_, developer ? services_.runningTools() : std::vector<std::string>{});
    logLine("ui", "confirm");
    Transaction change(changes_, Animation::spring(0.4, 0.85));
    write(isConfirming_, true);
}

void ScanModel::confirmCleaning() {
    // The phase and the selection are tested again, as both may have changed while the question
    // was open.
    if (phase_ != ScanPhase::done || !isConfirming_ || selectedTotal() <= 0) return;
    {
        Transaction change(changes_, Animation::easeOut(0.25));
        write(isConfirming_, false);
    }
    startCleaning(selectedCategories());
}

void ScanModel::cancelCleaning() {
    Transaction change(changes_, Animation::easeOut(0.25));
    write(isConfirming_, false);
}

// Cleans the selected items of the preselected categories without asking, except those at or
// inside the paths to leave out. The callback runs at once when there is nothing to clean, and
// otherwise when the clean is over.
bool ScanModel::cleanSafeSelection(std::function<void()> done, const std::set<std::string>& leaveOut) {
    if (phase_ != ScanPhase::done || safeTotal() < 1) {
        if (done) done();
        return false;
    }
    {
        Transaction change(changes_, Animation::spring(0.4, 0.9));
        changes_.clear(detailID_);
    }
    write(isConfirming_, false);
    startCleaning(leftOut(safeCategories(), leaveOut), leaveOut);
    // Adding the waiter after the start is early enough: the first pacing step finds no time
    // elapsed, so the clean cannot end inside startCleaning().
    if (done) cleanWaiters_.push_back(std::move(done));
    return true;
}

void ScanModel::startCleaning(const std::vector<ScanCategory>& targets, const std::set<std::string>& leaveOut) {
    // What the clean removes is decided; the choices that led to it are kept whatever follows.
    selection_.flush();
    // Held by both the timer and the removal's reply, so it lives until the later of the two is
    // done.
    auto pacing = std::make_shared<Pacing>();
    {
        Transaction change(changes_);
        // A category that the access refresh is still measuring has no result to clean or to
        // show; it goes back to locked, and its result is dropped when it comes.
        newGeneration();
        for (auto& category : categories_) {
            if (category.state != ScanCategory::State::running) continue;
            ScanCategory unmeasured = category;
            unmeasured.items.clear();
            unmeasured.bytes = 0;
            unmeasured.partiallyDenied = false;
            unmeasured.state = ScanCategory::State::finished;
            unmeasured.locked = true;
            unmeasured.visible = true;
            write(category, std::move(unmeasured));
        }

        write(cleanedPermanently_, std::any_of(targets.begin(), targets.end(), [](const ScanCategory& target) {
                  return target.removal != RemovalMethod::trash;
              }));
        write(emptiedTrash_, std::any_of(targets.begin(), targets.end(),
                                         [](const ScanCategory& target) { return target.id == "trash"; }));
        std::int64_t planned = 0;
        for (const auto& target : targets) planned += target.selectedBytes();
        // Holds the plan while the clean runs; apply() puts the bytes really freed in its place.
        write(freedTotal_, planned);
        std::int64_t plannedTrash = 0;
        for (const auto& target : targets) {
            if (target.removal == RemovalMethod::trash) plannedTrash += target.selectedBytes();
        }
        write(trashedTotal_, plannedTrash);
        write(cleaningRemaining_, planned);
        std::vector<std::string> ids;
        for (const auto& target : targets) ids.push_back(target.id);
        write(cleaningTargets_, ids);

        std::map<std::string, std::vector<double>> bursts;
        std::size_t weights = 0;
        for (const auto& target : targets) {
            std::vector<std::int64_t> sizes;
            for (const auto& item : target.items) {
                if (item.selected) sizes.push_back(item.bytes);
            }
            // Largest first, so that the cut to the limit drops the smallest items.
            std::sort(sizes.begin(), sizes.end(), std::greater<>());
            if (sizes.size() > burstsPerCategory) sizes.resize(burstsPerCategory);
            auto& list = bursts[target.id];
            if (!sizes.empty()) {
                // At least 1, so that items of zero bytes do not lead to a division by zero.
                double top = static_cast<double>(std::max<std::int64_t>(sizes.front(), 1));
                // The largest item weighs 1, and the power lifts the small ones: an item a
                // hundredth of its size weighs about 0.2 instead of 0.01.
                for (auto size : sizes) list.push_back(std::pow(static_cast<double>(size) / top, 0.35));
            }
            weights += list.size();
        }
        write(cleaningBursts_, std::move(bursts));
        // 20 bursts take 3.6 + 20 * 0.03 = 4.2; from 94 bursts on the limit of 6.4 holds.
        double duration =
            targets.empty() ? baseDuration : std::min(longestDuration, baseDuration + durationPerBurst * weights);
        write(cleaningDuration_, duration);

        pacing->duration = duration;
        pacing->planned = planned;
        pacing->targets = std::move(ids);
    }
    sound_.whoosh();
    write(cleaningStart_, std::optional<double>(scheduler_.now()));
    {
        Transaction change(changes_, Animation::easeInOut(0.4));
        setPhase(ScanPhase::cleaning);
    }
    pacing->start = scheduler_.now();
    cleanRunning_ = true;

    // The removal works on copies of the targets and hands back its whole outcome list at once.
    scheduler_.runDetached(
        [this, post = tasks_.poster(), clean = services_.clean, targets, pacing] {
            auto outcomes = clean(targets);
            post([this, pacing, outcomes = std::move(outcomes)] {
                pacing->outcomes = outcomes;
                // While the animation still runs the outcomes just wait; its last step then finds
                // them.
                if (pacing->animationOver) finishCleaning(pacing);
            });
        },
        TaskPriority::userInitiated);
    // Must be taken before the first pacing step, which may pull items out. It leaves out the same
    // paths as the targets did; otherwise apply() would take those items for selected ones the
    // cleaner failed to report.
    pacing->before = leftOut(categories_, leaveOut);

    // The first step runs at once, so the number shown is right before the timer's first tick; the
    // timer goes on as long as the step returns true.
    if (paceStep(pacing)) tasks_.every(paceInterval, [this, pacing] { return paceStep(pacing); });
}

bool ScanModel::paceStep(const std::shared_ptr<Pacing>& pacing) {
    double elapsed = scheduler_.now() - pacing->start;
    double a = std::min(1.0, elapsed / pacing->duration);
    // An eased countdown, slow at both ends: at a quarter of the time about 84 percent is left, at
    // half of it 50 percent.
    double shown = (1 - (3 * a * a - 2 * a * a * a)) * static_cast<double>(pacing->planned);
    // At least a fiftieth of the plan stays on show, because the removal may outlast the
    // animation; finishCleaning() sets the zero.
    write(cleaningRemaining_, std::max(static_cast<std::int64_t>(shown), pacing->planned / 50));
    sound_.tick();
    const std::size_t count = pacing->targets.size();
    // A loop and not a single test, since after a late tick several cards may be due.
    while (pacing->pulled < count && elapsed >= cardPullTime(pacing->pulled, count, pacing->duration)) {
        Transaction change(changes_, Animation::easeIn(0.55));
        pullIntoDaziru(pacing->targets[pacing->pulled]);
        ++pacing->pulled;
    }
    if (a < 1) return true;
    pacing->animationOver = true;
    if (pacing->outcomes) finishCleaning(pacing);
    return false;
}

void ScanModel::finishCleaning(const std::shared_ptr<Pacing>& pacing) {
    write(cleaningRemaining_, std::int64_t{0});
    sound_.impact();
    services_.finishFeedback();
    {
        Transaction change(changes_, Animation::spring(0.6, 0.8));
        // The results and the new phase are set in one transaction, and the results first, so the
        // clean phase never shows with planned numbers.
        apply(*pacing->outcomes, pacing->before, std::set<std::string>(pacing->targets.begin(), pacing->targets.end()));
        setPhase(ScanPhase::clean);
    }
    // What went to the Trash lies there now: the Trash's row shows it as it is after the clean.
    const ScanCategory* trash = category("trash");
    // trashedTotal_ now holds what really went to the Trash, as apply() has replaced the planned
    // value.
    if (trash && trashedTotal_ > 0 && trash->visible && !trash->locked) {
        // A copy, because measure() replaces the category in the list while it is still reading
        // its argument.
        const ScanCategory copy = *trash;
        measure(copy, [this] {
            // Runs once the new size is stored: the row stays only if something lies in the Trash.
            updateCategory("trash", [](ScanCategory& measured) { measured.dissolved = measured.bytes == 0; });
        });
    }
    // Cleared before the waiters are called, so a scanFresh() from one of them starts directly
    // instead of queueing behind a clean that has ended.
    cleanRunning_ = false;
    auto waiters = std::exchange(cleanWaiters_, {});
    for (auto& waiter : waiters) waiter();
}

void ScanModel::pullIntoDaziru(const std::string& id) {
    updateCategory(id, [](ScanCategory& pulled) {
        // A fully selected category leaves as a whole card and keeps its items; a partly selected
        // one stays with the rest. Both are provisional, as apply() rebuilds them from the real
        // outcomes.
        if (allSelected(pulled)) {
            pulled.dissolved = true;
            return;
        }
        std::erase_if(pulled.items, [](const ScanItem& item) { return item.selected; });
        pulled.bytes = sumOfBytes(pulled.items);
    });
}

// Settles the model by what the cleaner reported: adds up the bytes, gathers the failures and
// rebuilds each category from its state before the clean. The set of cleaned ids is needed because
// that earlier state covers all categories, also those this clean did not touch.
void ScanModel::apply(const std::vector<CleanOutcome>& outcomes, const std::vector<ScanCategory>& before,
                      const std::set<std::string>& cleaned) {
    std::int64_t freed = 0;
    std::int64_t trashed = 0;
    std::size_t removed = 0;
    std::vector<FailedItem> failed;
    std::set<std::string> reported;
    std::set<std::string> intoTrash;
    std::map<std::string, std::string> subtitles; // by joined id
    for (const auto& category : before) {
        if (category.removal == RemovalMethod::trash) intoTrash.insert(category.id);
        for (const auto& item : category.items) {
            if (item.selected && item.subtitle) subtitles.emplace(joinedID(category.id, item.id), *item.subtitle);
        }
    }
    auto subtitleOf = [&](const std::string& id) {
        auto found = subtitles.find(id);
        return found == subtitles.end() ? std::optional<std::string>() : std::optional<std::string>(found->second);
    };
    for (const auto& outcome : outcomes) {
        // Added before the failure is looked at, so bytes freed by an item that was only partly
        // removed count as well.
        freed += outcome.freed;
        if (intoTrash.count(outcome.categoryID)) trashed += outcome.freed;
        std::string id = joinedID(outcome.categoryID, outcome.itemID);
        reported.insert(id);
        if (outcome.failure) {
            // Looked up first, because the next line moves the id into the failure.
            auto subtitle = subtitleOf(id);
            failed.push_back({std::move(id), outcome.categoryID, outcome.title, *outcome.failure, std::move(subtitle)});
        } else {
            ++removed;
        }
    }
    // A selected item the cleaner did not report was not removed as far as anyone knows: it
    // stays listed and counts as failed.
    for (const auto& category : before) {
        // A cleanSafeSelection() leaves out categories that are not preselected, though their
        // items may be selected; those must not count as failed.
        if (!cleaned.count(category.id)) continue;
        for (const auto& item : category.items) {
            if (!item.selected) continue;
            std::string id = joinedID(category.id, item.id);
            if (reported.count(id)) continue;
            reported.insert(id);
            failed.push_back({std::move(id), category.id, item.title, CleanFailure::other, item.subtitle});
        }
    }
    sortByTitle(failed);

    // A failed item stays in its category, except one that was already gone: it is no longer
    // there to be kept or counted.
    std::set<std::string> failedIDs;
    for (const auto& failure : failed) {
        // Leaving these out of the set makes the rebuild below drop their items, while the failure
        // itself is still reported.
        if (failure.reason != CleanFailure::missing) failedIDs.insert(failure.id);
    }
    for (const auto& previous : before) {
        updateCategory(previous.id, [&](ScanCategory& rebuilt) {
            rebuilt.items.clear();
            for (const auto& item : previous.items) {
                // An item stays if it was not selected, if its category was not part of the clean,
                // or if it failed. Of a removed, a failed and an unselected item in a cleaned
                // category, the last two remain.
                if (!item.selected || !cleaned.count(previous.id) || failedIDs.count(joinedID(previous.id, item.id))) {
                    rebuilt.items.push_back(item);
                }
            }
            rebuilt.bytes = sumOfBytes(rebuilt.items);
            rebuilt.dissolved = rebuilt.bytes == 0;
        });
    }
    write(freedTotal_, freed);
    write(trashedTotal_, trashed);
    // Must follow the rebuild, since total() adds up the sizes just set.
    write(keptTotal_, total());
    // Counted here because the next line moves the list away, and the log line still needs the
    // number.
    std::size_t failures = failed.size();
    write(failures_, std::move(failed));
    logLine("clean", std::to_string(removed) + " items removed, " + std::to_string(failures) +
                         " failed; " + trashSplitLine(trashed, freed - trashed));
}

void ScanModel::reset() {
    // Not possible while scanning or cleaning: the waiters and the pacing rely on those running to
    // their end.
    if (phase_ != ScanPhase::clean && phase_ != ScanPhase::done) return;
    // Drops measurements still under way, such as that of the Trash after a clean, so they cannot
    // write into the new list.
    newGeneration();
    {
        Transaction change(changes_);
        changes_.clear(cleaningStart_);
        write(cleaningTargets_, {});
        changes_.clear(detailID_);
        write(isConfirming_, false);
        write(failures_, {});
    }
    Transaction change(changes_, Animation::easeInOut(0.5));
    // A fresh copy of the catalogue drops the items, the sizes and the order by size; the saved
    // choices are applied again when the next scan stores its items.
    write(categories_, ScanCategory::all());
    setPhase(ScanPhase::ready);
}

} // namespace vuzavo
