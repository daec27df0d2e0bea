/*
 * Runs a disk scan on a worker, shows its progress as a ring of coloured segments and its result
 * as a sunburst that can be zoomed, listed and selected from. startScan posts reports and the tree
 * to the main thread, where they count only while their task is still scanTask_; finish then
 * installs tree, removal rules and layout in one transaction. Focus, hover and the trash node
 * point into tree_, so clearTree drops them together with it. Generation counters tell the cached
 * rows and the cached selection state when to recompute.
 */
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"

#include "DaziruClutter/DiskScanner.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/EventStream.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/SearchText.h"
#include "DaziruPlatform/Trash.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/CompletedServices.h"
#include "VuzavoVuzeraz/Shell/FullDiskAccess.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <QMimeDatabase>
#include <QString>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stop_token>
#include <system_error>
#include <unordered_set>

namespace vuzavo {

using daziru::clutter::DirectoryReaderKind;
using daziru::clutter::DiskScanner;
using daziru::clutter::DiskScanOptions;
using daziru::clutter::DiskScanProgress;
using daziru::platform::logLine;

namespace {

// In the live ring, a folder below 0.6 % of the total, or one that comes after 48 drawn segments,
// is folded into a single grey rest segment.
constexpr double minimumLiveShare = 0.006;
constexpr std::size_t maximumLiveSegments = 48;
constexpr RGB liveRestGrey{0.36, 0.38, 0.5};
constexpr Animation quickEase = Animation::easeInOut(0.3);

// A number as it is written by default: the shortest form that reads back, with ".0" when whole.
std::string numberText(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // 2 becomes "2.0", while 0.5 and 1e+20 stay as they are. Infinity and NaN contain neither mark
    // and are kept from getting the suffix by the isfinite test.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

} // namespace

// The running scan: a worker runs the scanner and posts its progress and its tree, as every
// reader of the scanner does; the main thread applies them only while this task is still the
// model's.
struct DiskLensModel::ScanTask {
    LensVolume volume;
    std::optional<double> replay;
    // Two signals for two readers: the scanner watches the stop token, while the progress callback
    // and the posted calls look at the flag. The flag is atomic because the worker reads it while
    // the main thread sets it.
    std::stop_source stop;
    std::atomic<bool> cancelled{false};

    void cancel() {
        cancelled = true;
        stop.request_stop();
    }
};

// The singletons are reached inside the lambdas, so each is first touched when its effect is used,
// not when the services are built. Only the scheduler is fetched at once.
LensServices LensServices::live() {
    LensServices services;
    services.scheduler = &Scheduler::main();
    services.fullDiskAccess = [] { return FullDiskAccess::isGranted(); };
    services.speak = [](const std::string& group, const std::string& trigger, bool interrupt,
                        std::optional<int> prefer) { VoicePlayer::shared().play(group, trigger, interrupt, prefer); };
    services.alignmentFeedback = [] { Haptics::alignment(); };
    services.tick = [] { SoundEngine::shared().tick(); };
    services.impact = [] { SoundEngine::shared().impact(); };
    services.whoosh = [] { SoundEngine::shared().whoosh(); };
    services.finishFeedback = [] { Haptics::finish(); };
    return services;
}

DiskLensModel::DiskLensModel(LensEnvironment environment, LensServices services, QObject* parent)
    : QObject(parent), environment_(std::move(environment)),
      services_(completedServices(std::move(services), &LensServices::scheduler, &LensServices::fullDiskAccess,
                                  &LensServices::speak, &LensServices::alignmentFeedback, &LensServices::tick,
                                  &LensServices::impact, &LensServices::whoosh, &LensServices::finishFeedback)),
      scheduler_(*services_.scheduler), tasks_(scheduler_) {
    volumes_ = environment_.volumes();
    if (!volumes_.empty()) volume_ = volumes_.front(); // always the home entry
    // Needs environment_, which the initialiser list has already filled. finish resolves the path
    // again for each new tree.
    resolveTrash();
}

// The worker shares ownership of the task, so the task can outlive the model; the flag set here
// makes later progress calls return early.
DiskLensModel::~DiskLensModel() { cancelScanTask(); }

// MARK: Volumes

void DiskLensModel::refreshVolumes() {
    auto fresh = environment_.volumes();
    // Volumes are matched by url, so the choice survives a refresh with new figures. If the chosen
    // one is gone, the first entry takes its place; an empty list keeps the old choice.
    LensVolume chosen = fresh.empty() ? volume_ : fresh.front();
    auto same =
        std::find_if(fresh.begin(), fresh.end(), [&](const LensVolume& entry) { return entry.url == volume_.url; });
    if (same != fresh.end()) chosen = *same;
    // The scanned volume's figures are the list's, read at the same moment: one reading on screen.
    std::optional<LensVolume> scanned = scannedVolume_;
    if (scanned) {
        auto entry = std::find_if(fresh.begin(), fresh.end(),
                                  [&](const LensVolume& listed) { return listed.url == scanned->url; });
        // A scanned volume that is no longer listed keeps its last figures, since its tree is
        // still on screen.
        if (entry != fresh.end()) scanned = *entry;
    }
    Transaction change(changes_);
    write(volumes_, std::move(fresh));
    write(volume_, std::move(chosen));
    write(scannedVolume_, std::move(scanned));
}

void DiskLensModel::choose(const LensVolume& volume) {
    services_.alignmentFeedback();
    services_.tick();
    {
        Transaction change(changes_, Animation::spring(0.25, 0.85));
        write(pickerOpen_, false);
    }
    // Choosing the current volume again only closes the picker; its tree and any running scan
    // stay.
    if (volume.url == volume_.url) return;
    write(volume_, volume);
    // Must come before clearTree, which resets the phase only from ready or failed. Without it the
    // phase would stay at scanning with no scan behind it.
    if (phase_ == LensPhase::scanning) stopScan();
    Transaction change(changes_, quickEase);
    clearTree();
}

void DiskLensModel::setPickerOpen(bool open) {
    Transaction change(changes_, Animation::spring(0.25, 0.85));
    write(pickerOpen_, open);
}

void DiskLensModel::toggleCrossVolumes() {
    Transaction change(changes_);
    write(crossesVolumes_, !crossesVolumes_);
    services_.alignmentFeedback();
}

// MARK: Scanning

void DiskLensModel::cancelScanTask() {
    if (!scanTask_) return;
    scanTask_->cancel();
    // Letting go of the task is what makes calls already queued on the main thread fail their
    // comparison with scanTask_.
    scanTask_.reset();
}

// Callers open the transaction, so the many writes below reach observers as one change.
void DiskLensModel::clearTree() {
    if (tree_) { // trees have no equality: any change of one is a change
        tree_.reset();
        // The row cache has this number in its key, so rows of the old tree cannot be taken for
        // rows of a new one, even if a node lands at the same address.
        ++treeGeneration_;
        trashNode_ = nullptr;
        rootInTrash_ = false;
        removalRules_.reset();
        changes_.touch();
    }
    clear(scannedVolume_);
    write(needsAccess_, false);
    // This and the hovered nodes pointed into the tree released above, so none of them may survive
    // the call.
    write(focus_, static_cast<const DiskNode*>(nullptr));
    clear(layout_);
    clear(revealStart_);
    write(overlay_, LensOverlay{});
    writeSelection({});
    clear(hover_);
    write(hoveredNode_, static_cast<const DiskNode*>(nullptr));
    write(hoveredRow_, static_cast<const DiskNode*>(nullptr));
    clear(pretendHover_);
    write(search_, std::string());
    write(live_, LensLive{});
    clear(transition_);
    // Colours are given out anew for the next scan, starting from the first palette entry.
    liveColors_.clear();
    // A running scan's phase is left to stopScan and startScan.
    if (phase_ == LensPhase::ready || phase_ == LensPhase::failed) write(phase_, LensPhase::idle);
}

void DiskLensModel::stopScan() {
    cancelScanTask();
    logLine("lens", "scan stopped");
    Transaction change(changes_, quickEase);
    write(phase_, LensPhase::idle);
    write(live_, LensLive{});
}

void DiskLensModel::startScan() {
    // A second start replaces the running scan: the old task is dropped first, and its late
    // reports are ignored.
    cancelScanTask();
    {
        Transaction change(changes_);
        clearTree();
        write(phase_, LensPhase::scanning);
        write(pickerOpen_, false);
    }

    auto task = std::make_shared<ScanTask>();
    // A copy, so that picking another volume later does not change what this scan covers or is
    // labelled with.
    task->volume = volume_;
    std::set<std::string> excluded;
    // The exclusions apply to a scan of the home entry only; other volumes are scanned with an
    // empty set.
    if (task->volume.kind == LensVolume::Kind::home) excluded = environment_.excludedPaths;
    DiskScanOptions options(crossesVolumes_, true, std::move(excluded), DirectoryReaderKind::bulkAttributes,
                            DiskScanOptions::defaultParallelism(DiskScanOptions::activeProcessors()),
                            std::chrono::milliseconds(100));
    logLine("lens", "scan started " + task->volume.url + " crossVolumes=" + (crossesVolumes_ ? "true" : "false"));
    services_.speak("lens_scan", "lens: scan started", true, std::nullopt);
    task->replay = services_.replay;
    scanTask_ = task;

    // Everything the scan reports is applied on the main thread.
    scheduler_.runDetached(
        [post = tasks_.poster(), task, scanner = DiskScanner(std::move(options)), this] {
            // Runs during the scan, off the main thread. It copies what it needs out of the
            // snapshot, because the posted call runs later, and it uses the model pointer only to
            // hand it to that call.
            auto progress = [&post, &task, this](const DiskScanProgress& snapshot) {
                if (task->cancelled) return;
                std::vector<ReportEntry> entries;
                entries.reserve(snapshot.topLevel.size());
                for (const auto& entry : snapshot.topLevel) {
                    entries.push_back({entry.name, entry.allocatedBytes, entry.fileCount});
                }
                post([this, task, bytes = snapshot.allocatedBytes, files = snapshot.filesScanned,
                      path = snapshot.currentPath, entries = std::move(entries)]() mutable {
                    // Checked again on arrival: the scan may have been cancelled or replaced while
                    // this report waited in the queue.
                    scanEvent(task, [&] { report(bytes, files, std::move(path), entries); });
                });
            };
            try {
                DiskTree tree = scanner.scan(task->volume.url, task->stop.get_token(), progress);
                // A scan that completes just as it is cancelled returns a whole tree; it is
                // dropped here without a post.
                if (task->cancelled) return;
                post([this, task, tree = std::move(tree)]() mutable { scanFinished(task, std::move(tree)); });
            } catch (const daziru::platform::CancellationError&) {
                // Cancelled scans end silently.
            } catch (const std::exception& error) {
                // The text is copied because the exception is gone by the time the posted call
                // runs.
                post([this, task, text = std::string(error.what())] { scanFailed(task, text); });
            }
        },
        TaskPriority::userInitiated);
}

void DiskLensModel::scanEvent(const std::shared_ptr<ScanTask>& task, std::function<void()> apply) {
    // Both tests matter: the first rejects reports of an earlier scan after a restart, the second
    // those of a task that has been cancelled.
    if (task != scanTask_ || task->cancelled) return;
    apply();
}

void DiskLensModel::scanFailed(const std::shared_ptr<ScanTask>& task, const std::string& error) {
    if (task != scanTask_ || task->cancelled) return;
    logLine("lens", "scan failed " + error);
    // startScan has already cleared the old tree, so a failed scan leaves no earlier result on
    // show.
    write(phase_, LensPhase::failed);
    services_.speak("denied", "lens: scan failed", true, std::nullopt);
}

void DiskLensModel::scanFinished(const std::shared_ptr<ScanTask>& task, DiskTree tree) {
    if (task != scanTask_ || task->cancelled) return;
    if (!task->replay) {
        finish(std::move(tree), task->volume);
        return;
    }
    // One frame per tenth of a second: a replay of 2.5 s gives 25 frames, 0.1 s apart. A length of
    // 0 still shows one frame, as replayFrame treats fewer than two steps as the last.
    double tenfold = std::floor(*task->replay * 10);
    // Beyond what a counter holds the replay would never end; such a length replays nothing.
    if (!(tenfold < 9e18)) {
        finish(std::move(tree), task->volume);
        return;
    }
    auto steps = static_cast<long long>(tenfold);
    logLine("lens", "replaying growth over " + numberText(*task->replay) + " s");
    replayFrame(task, std::make_shared<const DiskTree>(std::move(tree)), 1, steps);
}

void DiskLensModel::replayFrame(const std::shared_ptr<ScanTask>& task, std::shared_ptr<const DiskTree> tree,
                                long long step, long long steps) {
    // Each frame checks anew, so stopping or restarting during a replay ends the chain of timers.
    if (task != scanTask_ || task->cancelled) return;
    std::vector<const DiskNode*> folders;
    for (const auto& child : tree->root().children()) {
        if (child.isDirectory()) folders.push_back(&child);
    }
    double progress = static_cast<double>(step) / static_cast<double>(std::max(steps, 1LL));
    std::vector<ReportEntry> entries;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // Staggers the folders in groups of five: they begin to grow at 0, 6, 12, 18 and 24 % of
        // the replay.
        double delay = static_cast<double>(i % 5) * 0.12 * 0.5;
        // Halfway through, the third folder has a delay of 0.12 and shows (0.5 - 0.12) / 0.88,
        // about 43 % of its size. The lower bound makes each folder visible from the first frame,
        // and at the end all of them reach exactly 1.
        double fraction = std::clamp((progress - delay) / (1 - delay), 0.02, 1.0);
        const auto& folder = *folders[i];
        entries.push_back(
            {std::string(folder.name()),
             static_cast<std::int64_t>(fraction * static_cast<double>(folder.allocatedSize())),
             std::max<std::int64_t>(static_cast<std::int64_t>(fraction * static_cast<double>(folder.fileCount())), 1)});
    }
    // report hands out segments and colours in the order given and stops at a limit, so the
    // largest folders must come first.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
    std::string path = tree->root().path(); // without folders, the root stands for the current path
    if (!folders.empty()) {
        // The step picks the folder, so the path shown moves on with each frame and wraps round
        // after the last folder.
        const auto& folder = *folders[static_cast<std::size_t>(step % static_cast<long long>(folders.size()))];
        path = folder.children().empty() ? folder.path() : folder.children().front().path();
    }
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    for (const auto& entry : entries) {
        bytes += entry.bytes;
        files += entry.files;
    }
    report(bytes, files, std::move(path), entries);
    bool last = steps < 2 || step >= steps;
    tasks_.after(0.1, [this, task, tree = std::move(tree), step, steps, last]() mutable {
        if (task != scanTask_ || task->cancelled) return;
        if (last) {
            // The shared tree is const, so finish receives a copy, not the moved original.
            finish(*tree, task->volume);
        } else {
            replayFrame(task, std::move(tree), step + 1, steps);
        }
    });
}

void DiskLensModel::report(std::int64_t bytes, std::int64_t files, std::string path,
                           const std::vector<ReportEntry>& entries) {
    LensLive next;
    next.bytes = bytes;
    next.files = files;
    next.path = std::move(path);
    // Keeps where each segment lay in the last report, by name, so a view can move it from there
    // to its new place. The unnamed rest segment has a key of its own.
    for (const auto& entry : live_.entries) {
        next.previous[entry.name.value_or(LensLive::foldedKey)] = {entry.start, entry.end};
    }
    next.stamp = scheduler_.now();

    std::int64_t total = 0;
    for (const auto& entry : entries) total += entry.bytes;
    // With nothing measured yet there are no segments, and the division by the total is never
    // reached; the counters and the path are still published.
    if (!entries.empty() && total > 0) {
        double cursor = 0;
        std::int64_t restBytes = 0;
        std::int64_t restFiles = 0;
        std::size_t segments = 0;
        for (const auto& entry : entries) {
            double share = static_cast<double>(entry.bytes) / static_cast<double>(total);
            // Of 10,000 bytes, a folder with 59 has a share of 0.0059 and is folded, while one
            // with 60 is drawn. The loop goes on past the limit so that the rest segment gets the
            // sum of all the others.
            if (share < minimumLiveShare || segments >= maximumLiveSegments) {
                restBytes += entry.bytes;
                restFiles += entry.files;
                continue;
            }
            auto known = liveColors_.find(entry.name);
            // A folder keeps the index it got when first drawn, so it does not change colour when
            // the order shifts between reports. New names take the next number, and the palette
            // repeats when it runs out.
            int index = known != liveColors_.end() ? known->second : static_cast<int>(liveColors_.size());
            liveColors_[entry.name] = index;
            next.entries.push_back({entry.name, entry.bytes, entry.files, cursor, cursor + share,
                                    LensLayout::palette[static_cast<std::size_t>(index) % LensLayout::palette.size()]});
            cursor += share;
            ++segments;
        }
        // Ends at 1.0, not at the cursor plus a share, so rounding leaves no gap in the ring.
        if (restBytes > 0) next.entries.push_back({std::nullopt, restBytes, restFiles, cursor, 1.0, liveRestGrey});
    }
    write(live_, std::move(next));
    services_.tick();
}

void DiskLensModel::finish(DiskTree tree, LensVolume volume) {
    const auto& root = tree.root();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", std::chrono::duration<double>(tree.elapsed()).count());
    logLine("lens", "scan finished " + std::to_string(root.fileCount()) + " files, " +
                        std::to_string(tree.directoryCount()) + " folders, " + std::to_string(root.allocatedSize()) +
                        " bytes, " + std::to_string(tree.unreadableDirectoryCount()) + " unreadable, " + seconds +
                        " s");
    // Read now, because root refers into the tree that is moved away below.
    std::int64_t size = root.allocatedSize();
    // findTrash compares against this path, so it has to be resolved before the tree is installed.
    resolveTrash();
    bool unreadable = tree.unreadableDirectoryCount() >= 1;
    double started = scheduler_.now();
    {
        Transaction change(changes_);
        tree_ = std::move(tree);
        ++treeGeneration_;
        findTrash();
        // Worked out once per tree; refusal then tests each row against these rules without asking
        // the file system.
        removalRules_ =
            daziru::clutter::RemovalExecutor(environment_.operations, environment_.home).rules({tree_->root().path()});
        changes_.touch();
        write(scannedVolume_, std::optional<LensVolume>(std::move(volume)));
        write(needsAccess_, unreadable && !services_.fullDiskAccess());
        // Taken from tree_, since the parameter has been moved from. The layout and the focus need
        // nodes that live as long as the model's tree.
        const DiskNode& focus = tree_->root();
        write(focus_, &focus);
        write(layout_, std::optional<LensLayout>(LensLayout(focus, overlay_)));
        logLine("lens", "sunburst with " + std::to_string(layout_->arcs.size()) + " segments");
        write(revealStart_, std::optional<double>(started));
    }
    {
        // A transaction of its own, so that the change of phase is animated while the tree and its
        // layout appear without animation.
        Transaction change(changes_, Animation::easeInOut(0.35));
        write(phase_, LensPhase::ready);
    }
    services_.speak(size > 0 ? "lens_done" : "nothing", "lens: scan finished", true, std::nullopt);
    services_.impact();
    tasks_.after(0.86, [this, started] {
        // A zoom clears the reveal early and a newer scan sets another start time; in both cases
        // this timer must leave the value alone.
        if (revealStart_ != std::optional<double>(started)) return;
        clear(revealStart_);
    });
    emit scanned();
}

// MARK: Navigation

bool DiskLensModel::canEnter(const DiskNode& node) const {
    // Packages are not directories here and cannot be entered. A folder is also closed once the
    // overlay shows no children or no size for it.
    return node.kind() == daziru::clutter::DiskNodeKind::directory && !overlay_.children(node).empty() &&
           overlay_.size(node) > 0;
}

const std::vector<const DiskLensModel::DiskNode*>& DiskLensModel::rows() const {
    // The removed set enters the key by its size alone, which is enough as long as it only grows
    // while one tree is shown.
    RowsKey key{treeGeneration_, focus_, search_, overlay_.removed.size()};
    if (rowsKey_ == key) return rows_;
    rowsKey_ = std::move(key);
    // Raised with every rebuild, so listSelectionState can tell that its answer was made for an
    // older list.
    ++rowsGeneration_;
    rows_.clear();
    // The key is already stored, so the empty list without a focus is cached like any other.
    if (!focus_) return rows_;
    const daziru::platform::SearchText search(search_);
    for (const DiskNode* child : overlay_.children(*focus_)) {
        if (overlay_.removed.contains(child) || child->flags().contains(daziru::clutter::DiskNodeFlag::excluded))
            continue;
        if (!search.matches(child->name())) continue;
        rows_.push_back(child);
    }
    return rows_;
}

std::uint64_t DiskLensModel::rowsGeneration() const {
    // The list is brought up to date first; otherwise the number could still describe the rows
    // before a change of focus or search.
    rows();
    return rowsGeneration_;
}

std::string DiskLensModel::name(const DiskNode& node) const {
    // Only the root goes past this line: below it, nodes carry their own names.
    if (node.parent()) return std::string(node.name());
    if (!scannedVolume_) return std::string(node.name());
    if (scannedVolume_->kind == LensVolume::Kind::home) return text(QStringLiteral("lens.home")).toStdString();
    return scannedVolume_->name;
}

const LensIcon& DiskLensModel::icon(const DiskNode& node) {
    std::string path = node.path();
    // The cache is keyed by path, not by node, so its entries stay usable after the tree they were
    // made for is gone.
    if (auto found = icons_.find(path); found != icons_.end()) return found->second;
    LensIcon icon;
    using daziru::clutter::DiskNodeKind;
    if (!node.parent() && scannedVolume_) {
        switch (scannedVolume_->kind) {
        case LensVolume::Kind::home:
            icon = {"user-home", "folder"};
            break;
        case LensVolume::Kind::startup:
            icon = {"drive-harddisk", "drive-harddisk"};
            break;
        case LensVolume::Kind::external:
            icon = {"drive-removable-media", "drive-harddisk"};
            break;
        }
    } else if (node.kind() == DiskNodeKind::directory) {
        icon = {"folder", "folder"};
    } else if (node.kind() == DiskNodeKind::package) {
        icon = {"package-x-generic", "folder"};
    } else if (node.kind() == DiskNodeKind::symbolicLink) {
        icon = {"inode-symlink", "text-x-generic"};
    } else {
        // By the name alone: reading contents would block the main thread on every new row.
        static const QMimeDatabase mimes;
        auto name = node.name();
        QMimeType type = mimes.mimeTypeForFile(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                                               QMimeDatabase::MatchExtension);
        // The specific icon name comes first and the broader one second, as in the pairs above.
        icon = {type.iconName().toStdString(), type.genericIconName().toStdString()};
    }
    return icons_.emplace(std::move(path), std::move(icon)).first->second;
}

std::optional<RGB> DiskLensModel::color(const DiskNode& node) const {
    if (!layout_) return std::nullopt;
    auto found = layout_->indexByNode.find(&node);
    if (found == layout_->indexByNode.end()) return std::nullopt;
    return layout_->arcs[static_cast<std::size_t>(found->second)].color;
}

namespace {

// The colour of the node's arc in a layout, or of its nearest drawn ancestor below `stop`.
RGB tintOf(const LensLayout& layout, const daziru::clutter::DiskNode& node, const daziru::clutter::DiskNode& stop) {
    for (const auto* current = &node; current && current != &stop; current = current->parent()) {
        auto found = layout.indexByNode.find(current);
        if (found != layout.indexByNode.end()) return layout.arcs[static_cast<std::size_t>(found->second)].color;
    }
    // Reached when neither the node nor any ancestor below the stop has an arc.
    return DiskLensModel::defaultTint;
}

} // namespace

void DiskLensModel::zoom(const DiskNode& node) {
    if (!focus_ || !layout_ || &node == focus_) return;
    // The root may be zoomed to even when it is empty; every other node must pass canEnter.
    if (node.parent() && !canEnter(node)) return;
    const DiskNode& old = *focus_;
    LensLayout next(node, overlay_);
    bool reduced = Motion::reduced();

    // Starts as a plain fade over the full circle, which stands if neither node has a position in
    // the other's layout.
    LensTransition transition{*layout_, next, 0, 1, 1, defaultTint, true, true, scheduler_.now(), zoomDuration()};
    if (auto inside = LensLayout::position(node, old, overlay_)) {
        transition.start = inside->start;
        transition.end = inside->end;
        transition.depth = inside->depth;
        transition.tint = tintOf(*layout_, node, old);
        transition.fades = reduced;
    } else if (auto around = LensLayout::position(old, node, overlay_)) {
        // Zooming out is described as zooming in with the roles swapped: the new layout is the
        // outer one, and the old one sits at the place its folder takes there.
        transition.outer = next;
        transition.inner = *layout_;
        transition.start = around->start;
        transition.end = around->end;
        transition.depth = around->depth;
        transition.tint = tintOf(next, old, node);
        transition.zoomsIn = false;
        transition.fades = reduced;
    }
    // Copied out, because the transition and the new layout are moved into the model below.
    const double began = transition.began;
    const double duration = transition.duration;
    const std::size_t segments = next.arcs.size();

    {
        Transaction change(changes_);
        write(transition_, std::optional<LensTransition>(std::move(transition)));
        write(focus_, &node);
        write(layout_, std::optional<LensLayout>(std::move(next)));
        clear(revealStart_);
        clear(hover_);
        write(hoveredNode_, static_cast<const DiskNode*>(nullptr));
        write(hoveredRow_, static_cast<const DiskNode*>(nullptr));
        clear(pretendHover_);
        // The search belonged to the rows of the old folder; the new one starts with its full
        // list.
        write(search_, std::string());
    }

    logLine("lens", "focus " + node.path() + ", " + std::to_string(segments) + " segments");
    services_.whoosh();
    services_.alignmentFeedback();

    // A later zoom's transition is left to its own clean-up, even when both began at one instant.
    const auto zoom = ++zooms_;
    // The clean-up runs 40 ms after the end, so the last frame is not cut off: 0.5 s gives a timer
    // of 0.54 s.
    auto milliseconds = static_cast<long long>(duration * 1000) + 40;
    tasks_.after(static_cast<double>(milliseconds) / 1000, [this, began, zoom] {
        if (!transition_ || transition_->began != began || zooms_ != zoom) return;
        clear(transition_);
    });
}

// MARK: Selection

const DiskLensModel::DiskNode* DiskLensModel::node(std::string_view relativePath) const {
    if (!tree_) return nullptr;
    const DiskNode& root = tree_->root();
    if (relativePath.empty()) return &root;
    std::string rootPath = root.path();
    // A root of "/" already ends in a slash: "usr/lib" becomes "/usr/lib", not "//usr/lib". Below
    // "/home/a", "docs" becomes "/home/a/docs".
    std::string path = rootPath == "/" ? "/" + std::string(relativePath) : rootPath + "/" + std::string(relativePath);
    return root.node(path);
}

bool DiskLensModel::pretendHover(const DiskNode& node) {
    if (!layout_) return false;
    auto entry = layout_->indexByNode.find(&node);
    // A node without an arc changes nothing, and the caller learns it from the result.
    if (entry == layout_->indexByNode.end()) return false;
    Transaction change(changes_);
    write(pretendHover_, std::optional<int>(entry->second));
    write(hoveredNode_, &node);
    rowHoverFromChart_ = true;
    write(hoveredRow_, rowFor(node));
    return true;
}

void DiskLensModel::resolveTrash() {
    // The fixture keeps the macOS layout; live, the Trash is the freedesktop one that TrashBin empties.
    std::filesystem::path trash = environment_.facts ? std::filesystem::path(environment_.home) / ".Trash"
                                                     : std::filesystem::path(daziru::platform::homeTrashPath());
    std::error_code error;
    // Links are followed and a missing tail is accepted, so a Trash that does not exist yet still
    // gets a path. On an error the unresolved path is used.
    auto resolved = std::filesystem::weakly_canonical(trash, error);
    trashPath_ = daziru::platform::withoutTrailingSlashes(error ? trash.string() : resolved.string());
}

void DiskLensModel::findTrash() {
    trashNode_ = nullptr;
    rootInTrash_ = false;
    if (!tree_) return;
    const std::string root = tree_->root().path();
    // A scan that starts in the Trash marks the whole tree. One that starts above it looks for the
    // Trash's node, which stays null if the scan has none; elsewhere nothing is marked.
    if (daziru::platform::isSameOrInside(root, trashPath_)) {
        rootInTrash_ = true;
    } else if (daziru::platform::isSameOrInside(trashPath_, root)) {
        trashNode_ = tree_->root().node(trashPath_);
    }
}

bool DiskLensModel::isInTrash(const DiskNode& node) const {
    if (rootInTrash_) return true;
    if (!trashNode_) return false;
    // Walks up by pointer, so a row is tested without building its path.
    for (const DiskNode* up = &node; up; up = up->parent()) {
        if (up == trashNode_) return true;
    }
    return false;
}

bool DiskLensModel::isSelectable(const DiskNode& node) const {
    using daziru::clutter::DiskNodeFlag;
    using daziru::clutter::DiskNodeKind;
    if (isInTrash(node)) return false;
    if (!node.parent()) return false;
    if (node.kind() == DiskNodeKind::symbolicLink) return false;
    if (node.flags().contains(DiskNodeFlag::excluded) || node.flags().contains(DiskNodeFlag::otherVolume)) return false;
    // Comes last because it builds path strings; the tests above are cheap and settle many nodes.
    return !refusal(node);
}

std::optional<daziru::clutter::RemovalRefusal> DiskLensModel::refusal(const DiskNode& node) const {
    if (!removalRules_ || !tree_ || !node.parent() || removalRules_->roots.empty()) return std::nullopt;
    // The scan went down without following links, so below the resolved root a path is resolved
    // as it stands: no system call per row.
    const std::string root = tree_->root().path();
    const std::string path = node.path();
    // With root "/home/a" and path "/home/a/docs/x" this leaves "/docs/x", then "docs/x" without
    // the slash. If the root resolves to "/data/a", the rules are asked about "/data/a/docs/x".
    std::string_view below = std::string_view(path).substr(std::min(root.size(), path.size()));
    while (below.starts_with('/')) below.remove_prefix(1);
    return removalRules_->refusal(daziru::platform::joinPath(removalRules_->roots.front(), below));
}

bool DiskLensModel::hasMarkedAncestor(const DiskNode& node) const { return selection_.hasMarkedAncestor(node); }

void DiskLensModel::writeSelection(LensSelection selection) {
    // An equal selection leaves the generation alone, so the cached list state stays valid.
    if (selection == selection_) return;
    ++selectionGeneration_; // before the write: a write outside a transaction publishes at once
    write(selection_, std::move(selection));
}

void DiskLensModel::toggle(const DiskNode& node) {
    if (!isSelectable(node) || hasMarkedAncestor(node)) return;
    Transaction change(changes_);
    // Works on a copy, so writeSelection can compare old with new and raise the generation only
    // for a real change.
    LensSelection selection = selection_;
    selection.toggle(node);
    writeSelection(std::move(selection));
    services_.alignmentFeedback();
    services_.tick();
}

void DiskLensModel::selectAll(bool on) {
    Transaction change(changes_);
    LensSelection selection = selection_;
    // Acts on the listed rows, so an active search limits what is marked or unmarked.
    selection.setAll(rows(), on, [this](const DiskNode& node) { return isSelectable(node); });
    writeSelection(std::move(selection));
    services_.alignmentFeedback();
}

SelectionState DiskLensModel::listSelectionState() const {
    // rowsGeneration rebuilds the rows if needed, so the key describes the list that is read two
    // lines below. Either number changing forces a new answer.
    const std::pair<std::uint64_t, std::uint64_t> key{rowsGeneration(), selectionGeneration_};
    if (listStateKey_ == key) return listState_;
    listStateKey_ = key;
    listState_ = selection_.state(rows(), [this](const DiskNode& node) { return isSelectable(node); });
    return listState_;
}

std::vector<const DiskLensModel::DiskNode*> DiskLensModel::selectedNodes() const {
    // Sizes come through the overlay, as in the chart, so the list agrees with what is drawn after
    // removals.
    return selection_.nodes([this](const DiskNode& node) { return overlay_.size(node); });
}

std::int64_t DiskLensModel::selectedBytes() const {
    // Uses the same size source as selectedNodes, so the total matches the sizes behind that list.
    return selection_.bytes([this](const DiskNode& node) { return overlay_.size(node); });
}

} // namespace vuzavo
