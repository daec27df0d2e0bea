#include "VuzavoVuzeraz/Clutter/ClutterModel.h"

#include "DaziruClutter/DiskScanner.h"
#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/FullDiskAccess.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace vuzavo {

using daziru::clutter::ClutterFile;
using daziru::clutter::DirectoryReaderKind;
using daziru::clutter::DiskScanner;
using daziru::clutter::DiskScanOptions;
using daziru::clutter::DiskScanProgress;
using daziru::clutter::DiskTree;
using daziru::clutter::DownloadItem;
using daziru::clutter::DownloadsReviewer;
using daziru::clutter::DuplicateFinder;
using daziru::clutter::DuplicateGroup;
using daziru::clutter::DuplicateOptions;
using daziru::clutter::DuplicateProgress;
using daziru::clutter::FileKind;
using daziru::clutter::InstallerStatus;
using daziru::clutter::LargeOldFileFinder;
using daziru::clutter::LargeOldOptions;
using daziru::clutter::PerceptualFeatureProvider;
using daziru::clutter::SimilarPhotoFinder;
using daziru::clutter::SimilarPhotoOptions;
using daziru::clutter::SimilarPhotoProgress;
using daziru::platform::logLine;

namespace {

constexpr Animation resultAnimation = Animation::easeOut(0.3);
constexpr std::int64_t minimumLargeSize = 100'000'000;
constexpr std::int64_t oldAfterDays = 180;
constexpr std::int64_t minimumOldSize = 10'000'000;
constexpr std::int64_t minimumDuplicateSize = 1'000'000;
constexpr std::int64_t edgeSampleSize = 65536;
constexpr int duplicateConcurrency = 4;
constexpr std::chrono::milliseconds treeProgressInterval{100};
constexpr Animation selectionAnimation = Animation::spring(0.2, 0.85);
constexpr Animation compareAnimation = Animation::spring(0.4, 0.85);

struct TabName {
    ClutterTab tab;
    std::string_view name;
};
constexpr std::array<TabName, 4> tabNames = {{
    {ClutterTab::large, "large"},
    {ClutterTab::duplicates, "duplicates"},
    {ClutterTab::photos, "photos"},
    {ClutterTab::downloads, "downloads"},
}};

struct SortName {
    ClutterDownloadSort sort;
    std::string_view name;
};
constexpr std::array<SortName, 2> sortNames = {
    {{ClutterDownloadSort::age, "age"}, {ClutterDownloadSort::size, "size"}}};

// A decimal integer with an optional sign, nothing around it; anything else (or a value out of
// range) is no slow-down.
std::int64_t parseSlowDown(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    std::string_view digits = *text;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return 0;
    return negative ? -value : value;
}

// Whether `path` lies below `folder`; a path is never inside itself, nor inside a sibling whose
// name merely begins with the folder's.
bool isInside(std::string_view path, std::string_view folder) {
    if (folder == "/") return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

std::string joined(const std::string& base, std::string_view name) {
    return base == "/" ? "/" + std::string(name) : base + "/" + std::string(name);
}

std::string_view lastComponent(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The clutter screen's settings of the similar-photo search, for the search and the re-check.
SimilarPhotoOptions photoOptions(std::vector<std::string> folders, bool includePhotosLibrary,
                                 std::string photosLibrary) {
    return SimilarPhotoOptions(std::move(folders), includePhotosLibrary, std::move(photosLibrary), 0.3f, 10.0, 1.5f,
                               50'000, 3000, 64,
                               SimilarPhotoFinder::defaultConcurrency(DiskScanOptions::activeProcessors()));
}

} // namespace

std::string_view clutterTabName(ClutterTab tab) {
    for (const auto& entry : tabNames) {
        if (entry.tab == tab) return entry.name;
    }
    return {};
}

std::optional<ClutterTab> clutterTabFromName(std::string_view name) {
    for (const auto& entry : tabNames) {
        if (entry.name == name) return entry.tab;
    }
    return std::nullopt;
}

std::optional<ClutterSizeFilter> clutterSizeFilterFromRaw(std::int64_t bytes) {
    for (auto filter : kAllClutterSizeFilters) {
        if (static_cast<std::int64_t>(filter) == bytes) return filter;
    }
    return std::nullopt;
}

std::optional<ClutterAgeFilter> clutterAgeFilterFromRaw(int days) {
    for (auto filter : kAllClutterAgeFilters) {
        if (static_cast<int>(filter) == days) return filter;
    }
    return std::nullopt;
}

std::string_view clutterDownloadSortName(ClutterDownloadSort sort) {
    for (const auto& entry : sortNames) {
        if (entry.sort == sort) return entry.name;
    }
    return {};
}

std::optional<ClutterDownloadSort> clutterDownloadSortFromName(std::string_view name) {
    for (const auto& entry : sortNames) {
        if (entry.name == name) return entry.sort;
    }
    return std::nullopt;
}

bool ClutterThrottle::pass(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (last_ && now - *last_ < interval) return false;
    last_ = now;
    return true;
}

ClutterServices ClutterServices::live() {
    ClutterServices services;
    services.scheduler = &Scheduler::main();
    services.fullDiskAccess = [] { return FullDiskAccess::isGranted(); };
    services.speak = [](const std::string& group, const std::string& trigger, bool interrupt,
                        std::optional<int> prefer) { VoicePlayer::shared().play(group, trigger, interrupt, prefer); };
    services.alignmentFeedback = [] { Haptics::alignment(); };
    services.whoosh = [] { SoundEngine::shared().whoosh(); };
    services.impact = [] { SoundEngine::shared().impact(); };
    services.finishFeedback = [] { Haptics::finish(); };
    services.searchSimilarPhotos = [](const SimilarPhotoOptions& options, std::stop_token stop,
                                      const SimilarPhotoFinder::ProgressCallback& progress) {
        return SimilarPhotoFinder(options, std::make_shared<PerceptualFeatureProvider>()).find(stop, progress);
    };
    services.findSimilarPhotos = [](const std::vector<std::string>& urls, const std::string& photosLibrary) {
        SimilarPhotoFinder finder(photoOptions({}, false, photosLibrary),
                                  std::make_shared<PerceptualFeatureProvider>());
        return finder.find(urls);
    };
    return services;
}

namespace {

// Entries left empty take the live ones.
ClutterServices completed(ClutterServices services) {
    ClutterServices live = ClutterServices::live();
    if (!services.scheduler) services.scheduler = live.scheduler;
    if (!services.fullDiskAccess) services.fullDiskAccess = live.fullDiskAccess;
    if (!services.speak) services.speak = live.speak;
    if (!services.alignmentFeedback) services.alignmentFeedback = live.alignmentFeedback;
    if (!services.whoosh) services.whoosh = live.whoosh;
    if (!services.impact) services.impact = live.impact;
    if (!services.finishFeedback) services.finishFeedback = live.finishFeedback;
    if (!services.searchSimilarPhotos) services.searchSimilarPhotos = live.searchSimilarPhotos;
    if (!services.findSimilarPhotos) services.findSimilarPhotos = live.findSimilarPhotos;
    return services;
}

} // namespace

ClutterModel::ClutterModel(ClutterEnvironment environment, ClutterServices services, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), services_(completed(std::move(services))),
      scheduler_(*services_.scheduler), tasks_(scheduler_) {}

ClutterModel::~ClutterModel() {
    stop_.request_stop();
    if (photoTask_) photoTask_->request_stop();
}

// MARK: Publishing

template <typename T>
void ClutterModel::write(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    dirty_ = true;
}

void ClutterModel::publish(std::optional<Animation> animation) {
    if (!dirty_) return;
    dirty_ = false;
    animation_ = animation;
    emit changed();
}

// MARK: Operations

void ClutterModel::startIfNeeded() {
    placeTestWindow();
    if (hasStarted_ && !scanTask_ && !photoGroups_ && !isSearchingPhotos_) searchPhotos();
    if (!hasStarted_ && !scanTask_) {
        if (services_.fullDiskAccess()) {
            scan(true);
        } else {
            write(needsAccess_, true);
            publish();
        }
    }
}

void ClutterModel::scan(bool speak) {
    if (scanTask_ || isBusy()) return;
    write(needsAccess_, false);
    write(hasStarted_, true);
    write(comparedID_, std::optional<std::string>());
    write(largeFiles_, std::optional<std::vector<ClutterFile>>());
    write(duplicateGroups_, std::optional<std::vector<DuplicateGroup>>());
    write(downloads_, std::optional<std::vector<DownloadItem>>());
    write(failedTabs_, std::set<ClutterTab>());
    setSelection({});
    write(treeProgress_, ClutterProgress{});
    write(duplicateProgress_, ClutterProgress{});
    write(isScanningTree_, true);
    rebuildIndex();
    publish(resultAnimation);
    logLine("clutter", "scan started in " + clutterPathKey(environment_.home));
    if (speak) {
        services_.speak("clutter_scan", "clutter: scan started", true, std::nullopt);
        if (daziru::platform::envValue("DAZIRU_CLUTTER_PHOTOS") != std::optional<std::string>("off")) searchPhotos();
    }
    scanTask_ = true;
    tasks_.post([this, speak] { runScan([this, speak] { scanEnded(speak); }); });
}

void ClutterModel::scanEnded(bool speak) {
    scanTask_ = false;
    if (speak) {
        auto sizeOf = [](const auto& list) -> std::int64_t {
            return list ? static_cast<std::int64_t>(list->size()) : 0;
        };
        std::int64_t sum = sizeOf(largeFiles_) + sizeOf(duplicateGroups_) + sizeOf(downloads_);
        if (sum == 0) {
            services_.speak("nothing", "clutter: scan finished", true, std::nullopt);
        } else if (duplicateGroups_ && !duplicateGroups_->empty()) {
            services_.speak("clutter_found", "clutter: duplicates found", true, 1);
        } else if (largeFiles_ && !largeFiles_->empty()) {
            services_.speak("clutter_found", "clutter: large and old files found", true, 2);
        } else {
            services_.speak("found", "clutter: scan finished", true, std::nullopt);
        }
    }
    tasks_.post([this] { applyTestHooks(); });
    auto waiters = std::move(scanWaiters_);
    scanWaiters_.clear();
    for (auto& waiter : waiters) waiter();
}

void ClutterModel::show(ClutterTab tab) {
    write(tab_, tab);
    publish();
    if (tab == ClutterTab::photos && hasStarted_ && !photoGroups_ && !isSearchingPhotos_) searchPhotos();
}

void ClutterModel::setPhotosLibrary(bool on) {
    if (on == includesPhotosLibrary_) return;
    write(includesPhotosLibrary_, on);
    publish();
    services_.alignmentFeedback();
    if (hasStarted_) searchPhotos();
}

void ClutterModel::searchPhotos() {
    if (!hasStarted_) return;
    if (photoTask_) photoTask_->request_stop();
    const int run = ++photoRun_;
    const bool includeLibrary = includesPhotosLibrary_;
    auto throttle = std::make_shared<ClutterThrottle>();
    write(comparedID_, std::optional<std::string>());
    write(photoGroups_, std::optional<std::vector<SimilarPhotoGroup>>());
    write(photoProgress_, ClutterProgress{});
    write(isSearchingPhotos_, true);
    rebuildIndex();
    publish(resultAnimation);
    logLine("clutter",
            std::string("photo search started, Photos library ") + (includeLibrary ? "included" : "not included"));

    photoTask_.emplace();
    scheduler_.runDetached(
        [post = tasks_.poster(), search = services_.searchSimilarPhotos, environment = environment_, includeLibrary,
         throttle, run, cancelled = photoTask_->get_token(), modelGone = stop_.get_token(), this] {
            std::stop_source stop;
            std::stop_callback onCancel(cancelled, [&stop] { stop.request_stop(); });
            std::stop_callback onGone(modelGone, [&stop] { stop.request_stop(); });
            const std::string home = clutterPathKey(environment.home);
            auto options = photoOptions({joined(home, "Pictures"), joined(home, "Desktop"), joined(home, "Downloads")},
                                        includeLibrary, environment.photosLibrary());
            auto progress = [&post, &throttle, run, this](const SimilarPhotoProgress& report) {
                // The report that completes the count always goes through.
                if (!throttle->pass() && report.analysed != report.total) return;
                post([this, report, run] { photoProgressed(report, run); });
            };
            std::vector<SimilarPhotoGroup> groups;
            try {
                groups = search(options, stop.get_token(), progress);
            } catch (const std::exception&) {
                groups.clear(); // a failed search is an empty one; a cancelled one publishes nothing
            }
            if (stop.stop_requested()) return;
            post([this, groups = std::move(groups), run]() mutable { finishPhotos(std::move(groups), run); });
        },
        TaskPriority::utility);
}

void ClutterModel::photoProgressed(const SimilarPhotoProgress& report, int run) {
    if (run != photoRun_) return;
    write(photoProgress_, ClutterProgress{report.analysed, report.total, 0,
                                          report.currentFile ? std::string(lastComponent(*report.currentFile)) : ""});
    publish();
}

void ClutterModel::finishPhotos(std::vector<SimilarPhotoGroup> groups, int run) {
    if (run != photoRun_) return; // a replaced search never overwrites a newer one
    photoTask_.reset();
    const std::size_t count = groups.size();
    std::size_t inLibrary = 0;
    for (const auto& group : groups) {
        inLibrary +=
            static_cast<std::size_t>(std::count_if(group.photos.begin(), group.photos.end(),
                                                   [](const SimilarPhoto& photo) { return photo.isInPhotosLibrary; }));
    }
    write(photoGroups_, std::optional(std::move(groups)));
    write(isSearchingPhotos_, false);
    rebuildIndex();
    publish(resultAnimation);
    logLine("clutter", std::to_string(count) + " groups of similar photos, " + std::to_string(inLibrary) +
                           " photos inside the Photos library (view only)");

    // The selection outlives a search, so a new group can come back with every member selected:
    // its best shot stays, as if the user had tried to select it last.
    bool released = false;
    for (const auto& group : *photoGroups_) {
        const bool anyOpen = std::any_of(group.photos.begin(), group.photos.end(), [this](const SimilarPhoto& photo) {
            return !isSelected(clutterPathKey(photo.url));
        });
        if (anyOpen) continue;
        const std::string best = clutterPathKey(group.best);
        auto selection = selection_;
        if (selection.erase(best) == 0) {
            // Selected through a Downloads folder: the folder is what goes back.
            for (const auto& folder : selectedFolders_) {
                if (isInside(best, folder)) selection.erase(folder);
            }
        }
        setSelection(std::move(selection));
        released = true;
        logLine("clutter", "refused to select " + PathFormat::shortPath(QString::fromStdString(best)).toStdString() +
                               " (last copy stays, or Photos library)");
    }
    if (released) publish(selectionAnimation);
}

// MARK: Seams of the later steps

void ClutterModel::setSelection(std::set<std::string> selection) {
    write(selection_, std::move(selection));
    selectedFolders_.clear();
    for (const auto& path : selection_) {
        if (folders_.contains(path)) selectedFolders_.push_back(path);
    }
}

void ClutterModel::rebuildIndex() {
    std::map<std::string, std::int64_t> sizes;
    std::map<std::string, ClutterTab> membership;
    std::map<std::string, std::vector<std::vector<std::string>>> groupsOf;
    std::set<std::string> library;
    std::set<std::string> folders;
    std::vector<std::vector<std::string>> allGroups;

    auto enter = [&](const std::string& key, std::int64_t size, ClutterTab tab) {
        sizes.emplace(key, size);
        membership.emplace(key, tab);
    };
    std::set<std::string> ageSensitive;
    if (largeFiles_) {
        for (const auto& file : *largeFiles_) {
            std::string key = clutterPathKey(file.path);
            enter(key, file.allocatedSize, ClutterTab::large);
            // Old by file-system dates only: a content thumbnail would read the file and so make it
            // look used; such rows show the icon.
            if (file.reasons.contains(daziru::clutter::ClutterReason::old) &&
                file.lastUsedSource == daziru::clutter::UsageDateSource::fileSystem) {
                ageSensitive.insert(key);
            }
        }
    }
    if (duplicateGroups_) {
        for (const auto& group : *duplicateGroups_) {
            std::vector<std::string> members;
            for (const auto& file : group.files) members.push_back(clutterPathKey(file.path));
            allGroups.push_back(members);
            for (std::size_t index = 0; index < members.size(); ++index) {
                enter(members[index], group.files[index].allocatedSize, ClutterTab::duplicates);
                groupsOf[members[index]].push_back(members);
            }
        }
    }
    if (photoGroups_) {
        for (const auto& group : *photoGroups_) {
            std::vector<std::string> members;
            for (const auto& photo : group.photos) members.push_back(clutterPathKey(photo.url));
            allGroups.push_back(members);
            for (std::size_t index = 0; index < members.size(); ++index) {
                enter(members[index], group.photos[index].fileSize, ClutterTab::photos);
                groupsOf[members[index]].push_back(members);
                if (group.photos[index].isInPhotosLibrary) library.insert(members[index]);
            }
        }
    }
    if (downloads_) {
        for (const auto& item : *downloads_) {
            std::string key = clutterPathKey(item.url);
            enter(key, item.allocatedSize, ClutterTab::downloads);
            if (item.isDirectory) folders.insert(key);
        }
    }
    std::map<std::string, std::vector<std::vector<std::string>>> folderGroups;
    for (const auto& folder : folders) {
        for (const auto& members : allGroups) {
            bool inside = std::any_of(members.begin(), members.end(),
                                      [&](const std::string& member) { return isInside(member, folder); });
            if (inside) folderGroups[folder].push_back(members);
        }
    }
    sizes_ = std::move(sizes);
    membership_ = std::move(membership);
    groupsOf_ = std::move(groupsOf);
    folderGroups_ = std::move(folderGroups);
    libraryPaths_ = std::move(library);
    folders_ = std::move(folders);
    ageSensitive_ = std::move(ageSensitive);
    selectedFolders_.clear();
    for (const auto& path : selection_) {
        if (folders_.contains(path)) selectedFolders_.push_back(path);
    }
}

// MARK: The scan pipeline

void ClutterModel::runScan(std::function<void()> finished) {
    slowDown_ = parseSlowDown(daziru::platform::envValue("DAZIRU_CLUTTER_SLOW"));
    scanFinished_ = std::move(finished);
    outstanding_ = 3; // downloads, large files, duplicates
    scheduler_.runDetached([post = tasks_.poster(), environment = environment_, this] {
        auto excluded = environment.excludedPaths();
        auto usage = environment.usageForScan();
        post([this, excluded = std::move(excluded), usage = std::move(usage)]() mutable {
            scanUsage_ = std::move(usage);
            reviewDownloads();
            walkTree(std::move(excluded));
        });
    });
}

void ClutterModel::reviewDownloads() {
    DownloadsReviewer reviewer(joined(clutterPathKey(environment_.home), "Downloads"), environment_.apps, scanUsage_);
    scheduler_.runDetached(
        [post = tasks_.poster(), reviewer = std::move(reviewer), stop = stop_.get_token(), this] {
            std::vector<DownloadItem> items;
            std::optional<std::string> failure;
            try {
                items = reviewer.review(stop);
            } catch (const std::exception& error) {
                items.clear();
                // A home without a Downloads folder has nothing to review; any other error is a failure.
                if (!stop.stop_requested() && daziru::platform::existsNoFollow(reviewer.folder)) failure = error.what();
            }
            post([this, items = std::move(items), failure = std::move(failure)]() mutable {
                if (failure) markFailed(ClutterTab::downloads, "the Downloads folder could not be read: " + *failure);
                downloadsReviewed(std::move(items));
            });
        },
        TaskPriority::userInitiated);
}

void ClutterModel::walkTree(std::vector<std::string> excluded) {
    DiskScanOptions options(
        false, true, std::set<std::string>(excluded.begin(), excluded.end()), DirectoryReaderKind::bulkAttributes,
        DiskScanOptions::defaultParallelism(DiskScanOptions::activeProcessors()), treeProgressInterval);
    scheduler_.runDetached(
        [post = tasks_.poster(), scanner = DiskScanner(std::move(options)), root = environment_.home,
         stop = stop_.get_token(), excluded = std::move(excluded), this] {
            auto progress = [&post, this](const DiskScanProgress& snapshot) {
                post([this, files = snapshot.filesScanned, bytes = snapshot.allocatedBytes,
                      path = snapshot.currentPath]() mutable { treeSnapshot(files, bytes, std::move(path)); });
            };
            std::optional<DiskTree> tree;
            try {
                tree = scanner.scan(root, stop, progress);
            } catch (const std::exception&) {
                tree.reset();
            }
            post([this, tree = std::move(tree), excluded]() mutable {
                treeWalked(std::move(tree), std::move(excluded));
            });
        },
        TaskPriority::userInitiated);
}

void ClutterModel::treeSnapshot(std::int64_t files, std::int64_t bytes, std::string path) {
    // A late, older snapshot never moves the figure back, and none arrives after the walk.
    if (!isScanningTree_ || files < treeProgress_.done) return;
    write(treeProgress_, ClutterProgress{files, 0, bytes, std::move(path)});
    publish();
}

void ClutterModel::treeWalked(std::optional<DiskTree> tree, std::vector<std::string> excluded) {
    if (tree) {
        const auto& root = tree->root();
        write(treeProgress_, ClutterProgress{root.fileCount(), 0, root.allocatedSize(), ""});
        publish();
        logLine("clutter", "tree " + std::to_string(root.fileCount()) + " files, " +
                               std::to_string(root.allocatedSize()) + " bytes, " +
                               std::to_string(tree->unreadableDirectoryCount()) + " unreadable folders");
    } else {
        logLine("clutter", "the home folder could not be read");
        markFailed(ClutterTab::large, {});
        markFailed(ClutterTab::duplicates, {});
    }
    if (slowDown_ >= 1) {
        tasks_.after(static_cast<double>(slowDown_) / 1000.0,
                     [this, tree = std::move(tree), excluded = std::move(excluded)]() mutable {
                         treeSettled(std::move(tree), std::move(excluded));
                     });
    } else {
        treeSettled(std::move(tree), std::move(excluded));
    }
}

void ClutterModel::treeSettled(std::optional<DiskTree> tree, std::vector<std::string> excluded) {
    write(isScanningTree_, false);
    publish(resultAnimation);
    if (tree) {
        findLarge(*tree, excluded);
        findDuplicates(*tree, std::move(excluded), slowDown_);
        return;
    }
    write(largeFiles_, std::optional(std::vector<ClutterFile>()));
    write(duplicateGroups_, std::optional(std::vector<DuplicateGroup>()));
    publish();
    resultArrived();
    resultArrived();
}

void ClutterModel::findLarge(const DiskTree& tree, std::vector<std::string> excluded) {
    LargeOldOptions options(minimumLargeSize, oldAfterDays, minimumOldSize, true, true, std::move(excluded),
                            std::chrono::system_clock::now());
    scheduler_.runDetached(
        [post = tasks_.poster(), finder = LargeOldFileFinder(std::move(options), scanUsage_), tree,
         stop = stop_.get_token(), this] {
            std::vector<ClutterFile> files;
            std::optional<std::string> failure;
            try {
                files = finder.find(tree, stop).files;
            } catch (const std::exception& error) {
                files.clear();
                if (!stop.stop_requested()) failure = error.what();
            }
            post([this, files = std::move(files), failure = std::move(failure)]() mutable {
                if (failure) markFailed(ClutterTab::large, "the large and old file search failed: " + *failure);
                largeFound(std::move(files));
            });
        },
        TaskPriority::userInitiated);
}

void ClutterModel::findDuplicates(const DiskTree& tree, std::vector<std::string> excluded, std::int64_t hold) {
    DuplicateOptions options(minimumDuplicateSize, edgeSampleSize, std::move(excluded), duplicateConcurrency,
                             environment_.home);
    auto throttle = std::make_shared<ClutterThrottle>();
    scheduler_.runDetached(
        [post = tasks_.poster(), finder = DuplicateFinder(std::move(options)), tree, throttle, hold,
         stop = stop_.get_token(), this] {
            auto progress = [&post, &throttle, this](const DuplicateProgress& report) {
                if (report.phase == DuplicateProgress::Phase::sizing) return;
                // The final report of a phase always goes through.
                if (!throttle->pass() && report.filesDone != report.filesTotal) return;
                post([this, report] {
                    write(duplicateProgress_,
                          ClutterProgress{report.filesDone, report.filesTotal, report.bytesHashed, ""});
                    publish();
                });
            };
            std::vector<DuplicateGroup> groups;
            std::optional<std::string> failure;
            try {
                groups = finder.find(tree, stop, progress);
            } catch (const std::exception& error) {
                groups.clear();
                if (!stop.stop_requested()) failure = error.what();
            }
            post([this, groups = std::move(groups), hold, failure = std::move(failure)]() mutable {
                if (failure) markFailed(ClutterTab::duplicates, "the duplicate search failed: " + *failure);
                if (hold >= 1) {
                    tasks_.after(static_cast<double>(hold) / 1000.0,
                                 [this, groups = std::move(groups)]() mutable { duplicatesFound(std::move(groups)); });
                } else {
                    duplicatesFound(std::move(groups));
                }
            });
        },
        TaskPriority::userInitiated);
}

void ClutterModel::downloadsReviewed(std::vector<DownloadItem> items) {
    auto installed = std::count_if(items.begin(), items.end(), [](const DownloadItem& item) {
        return item.installerStatus.value == InstallerStatus::Case::installed;
    });
    std::size_t count = items.size();
    write(downloads_, std::optional(std::move(items)));
    rebuildIndex();
    publish(resultAnimation);
    logLine("clutter",
            std::to_string(count) + " downloads, " + std::to_string(installed) + " installers already installed");
    resultArrived();
}

void ClutterModel::largeFound(std::vector<ClutterFile> files) {
    std::vector<ClutterFile> kept;
    std::size_t hidden = 0;
    for (auto& file : files) {
        if (isInHiddenPlace(file.path)) {
            ++hidden;
        } else {
            kept.push_back(std::move(file));
        }
    }
    std::size_t count = kept.size();
    write(largeFiles_, std::optional(std::move(kept)));
    rebuildIndex();
    publish(resultAnimation);
    logLine("clutter", std::to_string(count) + " large or old files, " + std::to_string(bytes(ClutterTab::large)) +
                           " bytes, " + std::to_string(hidden) + " in hidden folders left out");
    resultArrived();
}

void ClutterModel::duplicatesFound(std::vector<DuplicateGroup> groups) {
    std::vector<DuplicateGroup> kept;
    std::size_t hidden = 0;
    for (auto& group : groups) {
        bool anyHidden = std::any_of(group.files.begin(), group.files.end(),
                                     [this](const auto& file) { return isInHiddenPlace(file.path); });
        if (anyHidden) {
            ++hidden;
        } else {
            kept.push_back(std::move(group));
        }
    }
    std::size_t count = kept.size();
    write(duplicateGroups_, std::optional(std::move(kept)));
    rebuildIndex();
    publish(resultAnimation);
    logLine("clutter", std::to_string(count) + " duplicate groups, " + std::to_string(bytes(ClutterTab::duplicates)) +
                           " bytes reclaimable, " + std::to_string(hidden) + " with hidden copies left out");
    resultArrived();
}

void ClutterModel::markFailed(ClutterTab tab, const std::string& line) {
    auto failed = failedTabs_;
    failed.insert(tab);
    write(failedTabs_, std::move(failed));
    if (!line.empty()) logLine("clutter", line);
}

void ClutterModel::resultArrived() {
    if (--outstanding_ > 0) return;
    rebuildIndex();
    logLine("clutter", "scan finished, reclaimable " + std::to_string(reclaimableBytes()) + " bytes");
    auto finished = std::move(scanFinished_);
    scanFinished_ = nullptr;
    if (finished) finished();
}

// MARK: Figures

bool ClutterModel::isInHiddenPlace(std::string_view path) const {
    std::string home = clutterPathKey(environment_.home);
    std::string key = clutterPathKey(path);
    std::string prefix = home == "/" ? "/" : home + "/";
    if (!key.starts_with(prefix) || key.size() == prefix.size()) return false;
    std::string_view rest = std::string_view(key).substr(prefix.size());
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (!part.empty() && part.front() == '.') return true;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return false;
}

ClutterTabState ClutterModel::state(ClutterTab tab) const {
    if (!hasStarted_) return ClutterTabState::idle();
    switch (tab) {
    case ClutterTab::large:
        return largeFiles_ ? ClutterTabState::ready() : ClutterTabState::scanning(ClutterStage::reading, treeProgress_);
    case ClutterTab::duplicates:
        if (duplicateGroups_) return ClutterTabState::ready();
        if (isScanningTree_) return ClutterTabState::scanning(ClutterStage::reading, treeProgress_);
        return ClutterTabState::scanning(ClutterStage::comparing, duplicateProgress_);
    case ClutterTab::photos:
        if (isSearchingPhotos_) return ClutterTabState::scanning(ClutterStage::photos, photoProgress_);
        return photoGroups_ ? ClutterTabState::ready() : ClutterTabState::waiting();
    case ClutterTab::downloads:
        return downloads_ ? ClutterTabState::ready()
                          : ClutterTabState::scanning(ClutterStage::reading, ClutterProgress{});
    }
    return ClutterTabState::idle();
}

std::int64_t ClutterModel::count(ClutterTab tab) const {
    auto sizeOf = [](const auto& list) -> std::int64_t { return list ? static_cast<std::int64_t>(list->size()) : 0; };
    switch (tab) {
    case ClutterTab::large:
        return sizeOf(largeFiles_);
    case ClutterTab::duplicates:
        return sizeOf(duplicateGroups_);
    case ClutterTab::photos:
        return sizeOf(photoGroups_);
    case ClutterTab::downloads:
        return sizeOf(downloads_);
    }
    return 0;
}

std::int64_t ClutterModel::bytes(ClutterTab tab) const {
    std::int64_t sum = 0;
    switch (tab) {
    case ClutterTab::large:
        if (largeFiles_) {
            for (const auto& file : *largeFiles_) sum += file.allocatedSize;
        }
        break;
    case ClutterTab::duplicates:
        if (duplicateGroups_) {
            for (const auto& group : *duplicateGroups_) sum += group.reclaimableSize();
        }
        break;
    case ClutterTab::photos:
        if (photoGroups_) {
            for (const auto& group : *photoGroups_) sum += reclaimable(group);
        }
        break;
    case ClutterTab::downloads:
        if (downloads_) {
            for (const auto& item : *downloads_) sum += item.allocatedSize;
        }
        break;
    }
    return sum;
}

namespace {

std::int64_t sumOfSizes(const std::set<std::string>& keys, const std::map<std::string, std::int64_t>& sizes) {
    std::int64_t sum = 0;
    for (const auto& key : keys) {
        if (auto found = sizes.find(key); found != sizes.end()) sum += found->second;
    }
    return sum;
}

} // namespace

std::int64_t ClutterModel::removableBytes(bool withPhotos) const {
    std::set<std::string> keys;
    if (largeFiles_) {
        for (const auto& file : *largeFiles_) keys.insert(clutterPathKey(file.path));
    }
    if (duplicateGroups_) {
        for (const auto& group : *duplicateGroups_) {
            for (const auto& path : group.suggestedRemovals) keys.insert(clutterPathKey(path));
        }
    }
    if (withPhotos && photoGroups_) {
        for (const auto& group : *photoGroups_) {
            for (const auto& path : group.suggestedRemovals) keys.insert(clutterPathKey(path));
        }
    }
    return sumOfSizes(keys, sizes_);
}

bool ClutterModel::isScanning() const {
    return isScanningTree_ || (hasStarted_ && (!largeFiles_ || !duplicateGroups_ || !downloads_));
}

std::int64_t ClutterModel::reclaimable(const SimilarPhotoGroup& group) {
    std::set<std::string> removals(group.suggestedRemovals.begin(), group.suggestedRemovals.end());
    std::int64_t sum = 0;
    for (const auto& photo : group.photos) {
        if (removals.contains(photo.url)) sum += photo.fileSize;
    }
    return sum;
}

// MARK: Filters

void ClutterModel::setLargeSearch(std::string text, std::optional<Animation> animation) {
    write(largeSearch_, std::move(text));
    publish(animation);
}

void ClutterModel::setLargeKind(std::optional<FileKind> kind, std::optional<Animation> animation) {
    write(largeKind_, kind);
    publish(animation);
}

void ClutterModel::setLargeSize(ClutterSizeFilter size, std::optional<Animation> animation) {
    write(largeSize_, size);
    publish(animation);
}

void ClutterModel::setLargeAge(ClutterAgeFilter age, std::optional<Animation> animation) {
    write(largeAge_, age);
    publish(animation);
}

void ClutterModel::setDownloadsKind(std::optional<FileKind> kind, std::optional<Animation> animation) {
    write(downloadsKind_, kind);
    publish(animation);
}

void ClutterModel::setDownloadsAge(ClutterAgeFilter age, std::optional<Animation> animation) {
    write(downloadsAge_, age);
    publish(animation);
}

void ClutterModel::setDownloadsSort(ClutterDownloadSort sort, std::optional<Animation> animation) {
    write(downloadsSort_, sort);
    publish(animation);
}

// MARK: Lists

namespace {

// Blanks and tabs around the text go; line breaks stay.
std::string_view trimmedBlanks(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

template <typename Item>
std::vector<FileKind> kindsOf(const std::optional<std::vector<Item>>& list) {
    std::set<FileKind> present;
    if (list) {
        for (const auto& item : *list) present.insert(item.kind);
    }
    std::vector<FileKind> kinds;
    for (auto kind : daziru::clutter::kAllFileKinds) {
        if (present.contains(kind)) kinds.push_back(kind);
    }
    return kinds;
}

} // namespace

std::vector<ClutterFile> ClutterModel::visibleLarge() const {
    std::vector<ClutterFile> visible;
    if (!largeFiles_) return visible;
    const QString query = QString::fromStdString(std::string(trimmedBlanks(largeSearch_)));
    const auto now = std::chrono::system_clock::now();
    const auto minimumSize = static_cast<std::int64_t>(largeSize_);
    const auto minimumDays = static_cast<std::int64_t>(largeAge_);
    for (const auto& file : *largeFiles_) {
        if (largeKind_ && *largeKind_ != file.kind) continue;
        if (file.allocatedSize < minimumSize) continue;
        if (largeAge_ != ClutterAgeFilter::any) {
            auto days = file.daysUnused(now);
            if (!days || *days < minimumDays) continue;
        }
        // The search runs last: it is the dearest test.
        if (!query.isEmpty() &&
            !PathFormat::shortPath(QString::fromStdString(file.path)).contains(query, Qt::CaseInsensitive)) {
            continue;
        }
        visible.push_back(file);
    }
    return visible;
}

std::vector<DownloadItem> ClutterModel::visibleDownloads() const {
    std::vector<DownloadItem> visible;
    if (!downloads_) return visible;
    const auto now = std::chrono::system_clock::now();
    const auto minimumDays = static_cast<std::int64_t>(downloadsAge_);
    for (const auto& item : *downloads_) {
        if (downloadsKind_ && *downloadsKind_ != item.kind) continue;
        if (downloadsAge_ != ClutterAgeFilter::any) {
            auto days = item.ageInDays(now);
            if (!days || *days < minimumDays) continue;
        }
        visible.push_back(item);
    }
    // By size the reviewer's order stands: largest first.
    if (downloadsSort_ == ClutterDownloadSort::size) return visible;

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(visible.begin(), visible.end(), [&collator](const DownloadItem& a, const DownloadItem& b) {
        // Without a date added an item counts as added in the distant future: last.
        if (a.dateAdded != b.dateAdded) {
            if (!a.dateAdded) return false;
            if (!b.dateAdded) return true;
            return *a.dateAdded < *b.dateAdded;
        }
        return collator.compare(QString::fromStdString(std::string(lastComponent(clutterPathKey(a.url)))),
                                QString::fromStdString(std::string(lastComponent(clutterPathKey(b.url))))) < 0;
    });
    return visible;
}

std::vector<FileKind> ClutterModel::largeKinds() const { return kindsOf(largeFiles_); }

std::vector<FileKind> ClutterModel::downloadKinds() const { return kindsOf(downloads_); }

const SimilarPhotoGroup* ClutterModel::comparedGroup() const {
    if (!comparedID_ || !photoGroups_) return nullptr;
    for (const auto& group : *photoGroups_) {
        if (group.best == *comparedID_) return &group;
    }
    return nullptr;
}

void ClutterModel::compare(const SimilarPhotoGroup* group) {
    write(comparedID_, group ? std::optional<std::string>(group->best) : std::nullopt);
    publish(compareAnimation);
}

// MARK: Selection

bool ClutterModel::isInsideSelectedFolder(const std::string& path) const {
    return std::any_of(selectedFolders_.begin(), selectedFolders_.end(),
                       [&](const std::string& folder) { return isInside(path, folder); });
}

bool ClutterModel::isSelected(const std::string& path) const {
    return selection_.contains(path) || isInsideSelectedFolder(path);
}

bool ClutterModel::canSelect(const std::string& path) const {
    // Only what a result list holds.
    if (!sizes_.contains(path)) return false;
    if (libraryPaths_.contains(path) || daziru::clutter::SystemPaths::isInsidePhotosLibrary(path)) return false;
    // Every group that the path (or, for a folder, something inside it) belongs to keeps one member
    // that stays: not the path, not inside it and not selected already.
    auto safe = [&](const std::vector<std::string>& members) {
        return std::any_of(members.begin(), members.end(), [&](const std::string& member) {
            return member != path && !isInside(member, path) && !isSelected(member);
        });
    };
    for (const auto* index : {&groupsOf_, &folderGroups_}) {
        auto found = index->find(path);
        if (found == index->end()) continue;
        if (!std::all_of(found->second.begin(), found->second.end(), safe)) return false;
    }
    return true;
}

bool ClutterModel::insert(const std::string& path) {
    if (isSelected(path)) return true;
    if (!canSelect(path)) return false;
    auto selection = selection_;
    selection.insert(path);
    write(selection_, std::move(selection));
    if (folders_.contains(path)) selectedFolders_.push_back(path);
    return true;
}

void ClutterModel::toggle(const std::string& path) {
    if (selection_.contains(path)) {
        auto selection = selection_;
        selection.erase(path);
        setSelection(std::move(selection));
    } else if (!insert(path)) {
        logLine("clutter", "refused to select " + PathFormat::shortPath(QString::fromStdString(path)).toStdString() +
                               " (last copy stays, or Photos library)");
    }
    publish(selectionAnimation);
}

void ClutterModel::toggleURL(const std::string& url) {
    toggle(clutterPathKey(url));
    services_.alignmentFeedback();
}

void ClutterModel::setAll(const std::vector<std::string>& urls, bool selected) {
    if (selected) {
        // One at a time, so each test sees the members added before it.
        for (const auto& url : urls) insert(clutterPathKey(url));
    } else {
        auto selection = selection_;
        for (const auto& url : urls) selection.erase(clutterPathKey(url));
        setSelection(std::move(selection));
    }
    publish(selectionAnimation);
    services_.alignmentFeedback();
}

void ClutterModel::clearSelection() {
    setSelection({});
    publish(selectionAnimation);
}

void ClutterModel::keepOnly(const SimilarPhoto& photo, const SimilarPhotoGroup& group) {
    auto selection = selection_;
    selection.erase(clutterPathKey(photo.url));
    setSelection(std::move(selection));
    for (const auto& other : group.photos) {
        if (other.url == photo.url || other.isInPhotosLibrary) continue;
        insert(clutterPathKey(other.url));
    }
    publish(selectionAnimation);
    services_.alignmentFeedback();
}

SelectionState ClutterModel::selectionState(const std::vector<std::string>& urls) const {
    bool anyCovered = false;
    bool anyOpen = false; // not covered, and could be
    for (const auto& url : urls) {
        std::string key = clutterPathKey(url);
        if (isSelected(key)) {
            anyCovered = true;
        } else if (!anyOpen && canSelect(key)) {
            anyOpen = true;
        }
    }
    if (!anyCovered) return SelectionState::none;
    // Locked members (last copies, Photos-library photos) keep nothing from counting as all.
    return anyOpen ? SelectionState::some : SelectionState::all;
}

std::vector<std::string> ClutterModel::selectedPaths() const {
    std::vector<std::string> paths;
    for (const auto& path : selection_) {
        if (!isInsideSelectedFolder(path)) paths.push_back(path);
    }
    return paths;
}

std::int64_t ClutterModel::selectedBytes() const {
    std::int64_t sum = 0;
    for (const auto& path : selectedPaths()) {
        if (auto found = sizes_.find(path); found != sizes_.end()) sum += found->second;
    }
    return sum;
}

// MARK: Removal

void ClutterModel::requestRemoval() {
    if (isBusy() || isScanning()) return;
    std::map<ClutterTab, std::vector<daziru::clutter::RemovalItem>> byTab;
    for (const auto& path : selectedPaths()) {
        auto tab = membership_.find(path);
        auto size = sizes_.find(path);
        // A path no list holds any more is still planned, under the large files.
        byTab[tab == membership_.end() ? ClutterTab::large : tab->second].push_back(
            {path, size == sizes_.end() ? 0 : size->second});
    }
    for (const auto& path : forcedPaths_) byTab[tab_].push_back({clutterPathKey(path), 0});

    std::vector<ClutterPlanSection> sections;
    for (auto tab : kAllClutterTabs) {
        auto found = byTab.find(tab);
        if (found == byTab.end()) continue;
        auto items = std::move(found->second);
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            return a.allocatedSize != b.allocatedSize ? a.allocatedSize > b.allocatedSize : a.path < b.path;
        });
        sections.push_back({tab, std::move(items)});
    }
    if (sections.empty()) return;

    logLine("ui", "clutter confirm");
    for (const auto& section : sections) {
        for (const auto& item : section.items) {
            logLine("clutter", "plan [" + std::string(clutterTabName(section.tab)) + "] " +
                                   PathFormat::shortPath(QString::fromStdString(item.path)).toStdString() + " " +
                                   std::to_string(item.allocatedSize) + " bytes");
        }
    }
    write(comparedID_, std::optional<std::string>());
    pending_ = std::move(sections);
    dirty_ = true; // every assignment of the removal stages notifies
    publish(Animation::spring(0.4, 0.85));
}

void ClutterModel::cancel() {
    pending_.reset();
    dirty_ = true;
    publish(Animation::easeOut(0.25));
}

void ClutterModel::confirm() {
    if (!pending_ || run_) return;
    std::vector<daziru::clutter::RemovalItem> items;
    for (const auto& section : *pending_) items.insert(items.end(), section.items.begin(), section.items.end());

    pending_.reset();
    run_ = ClutterRunState{0, static_cast<std::int64_t>(items.size()), ""};
    dirty_ = true;
    publish(Animation::easeOut(0.25));
    logLine("phase", "clutter removing " + std::to_string(items.size()) + " items");
    services_.speak("clean", "clutter: removing", true, std::nullopt);
    services_.whoosh();

    daziru::clutter::RemovalExecutor executor(environment_.operations, environment_.home);
    daziru::clutter::RemovalPlan plan{std::move(items), {environment_.home}};
    double start = scheduler_.now();
    // The stop token only fires when the model goes; nothing else cancels a confirmed run.
    scheduler_.runDetached(
        [post = tasks_.poster(), executor = std::move(executor), plan = std::move(plan), stop = stop_.get_token(),
         start, this] {
            auto progress = [&post, this](const daziru::clutter::RemovalProgress& report) {
                post([this, done = report.done, current = report.current] { runProgress(done, current); });
            };
            auto report = executor.execute(plan, stop, progress);
            post([this, report = std::move(report), start]() mutable { runReported(std::move(report), start); });
        },
        TaskPriority::userInitiated);
}

void ClutterModel::runProgress(std::int64_t done, const std::string& current) {
    // A report that arrives after the run ended changes nothing.
    if (!run_) return;
    run_->done = done;
    run_->current = std::string(lastComponent(clutterPathKey(current)));
    dirty_ = true;
    publish();
}

void ClutterModel::runReported(daziru::clutter::RemovalReport report, double start) {
    using Kind = daziru::clutter::RemovalOutcome::Kind;
    auto shortPath = [](const std::string& path) {
        return PathFormat::shortPath(QString::fromStdString(path)).toStdString();
    };
    ClutterResult result;
    std::set<std::string> removed;
    for (const auto& [item, outcome] : report.outcomes) {
        const std::string path = shortPath(item.path);
        switch (outcome.kind) {
        case Kind::trashed:
            result.freed += item.allocatedSize;
            ++result.trashed;
            removed.insert(clutterPathKey(item.path));
            logLine("clutter",
                    "trashed " + path + " -> " + (outcome.trashPath ? shortPath(*outcome.trashPath) : "Trash"));
            break;
        case Kind::refused: {
            auto refusal = outcome.refusal.value_or(daziru::clutter::RemovalRefusal::outsideScannedRoot);
            result.refused.push_back({item.path, refusal});
            logLine("clutter", "REFUSED (" + std::string(daziru::clutter::removalRefusalName(refusal)) + ") " + path);
            break;
        }
        case Kind::failed: {
            auto error = outcome.error.value_or(daziru::clutter::ClutterFileError{});
            result.failed.push_back(item.path);
            logLine("clutter", "FAILED (" + error.domain + " " + std::to_string(error.code) + ") " + path);
            break;
        }
        case Kind::alreadyGone:
            removed.insert(clutterPathKey(item.path));
            logLine("clutter", "already gone " + path);
            break;
        case Kind::coveredByParent:
            removed.insert(clutterPathKey(item.path));
            logLine("clutter", "covered by its folder " + path);
            break;
        case Kind::cancelled:
            result.failed.push_back(item.path);
            logLine("clutter", "cancelled " + path);
            break;
        }
    }

    // The run stage stays up long enough to be read, in whole milliseconds.
    auto proceed = [this, removed = std::move(removed), result = std::move(result)]() mutable {
        forget(std::move(removed), [this, result = std::move(result)]() mutable { finishRun(std::move(result)); });
    };
    const double minimum = Motion::reduced() ? 0.4 : 1.4;
    const double rest = std::floor((minimum - (scheduler_.now() - start)) * 1000.0) / 1000.0;
    if (rest > 0) {
        tasks_.after(rest, std::move(proceed));
    } else {
        proceed();
    }
}

void ClutterModel::finishRun(ClutterResult result) {
    services_.impact();
    services_.finishFeedback();
    logLine("clutter", "freed " + std::to_string(result.freed) + " bytes, " + std::to_string(result.trashed) +
                           " items trashed, " + std::to_string(result.refused.size()) + " refused, " +
                           std::to_string(result.failed.size()) + " failed");
    run_.reset();
    result_ = std::move(result);
    dirty_ = true;
    publish(Animation::spring(0.5, 0.85));
    logLine("phase", "clutter result");
    services_.speak("clutter_done", "clutter: removed", true, std::nullopt);
}

namespace {

// Gone when removed itself or inside a removed folder.
bool isGone(const std::string& key, const std::set<std::string>& removed) {
    if (removed.contains(key)) return true;
    for (auto slash = key.find('/', 1); slash != std::string::npos; slash = key.find('/', slash + 1)) {
        if (removed.contains(key.substr(0, slash))) return true;
    }
    return removed.contains("/") && key.size() > 1;
}

} // namespace

void ClutterModel::forget(std::set<std::string> removed, std::function<void()> then) {
    std::vector<DuplicateGroup> kept;
    std::vector<std::vector<std::string>> recheck;
    if (duplicateGroups_) {
        for (const auto& group : *duplicateGroups_) {
            std::vector<daziru::clutter::DuplicateFile> survivors;
            for (const auto& file : group.files) {
                if (!isGone(clutterPathKey(file.path), removed)) survivors.push_back(file);
            }
            if (survivors.size() < 2) continue;
            if (survivors.size() == group.files.size()) {
                kept.push_back(group);
                continue;
            }
            bool keeperSurvived = std::any_of(survivors.begin(), survivors.end(),
                                              [&](const auto& file) { return file.path == group.suggestedKeep; });
            if (keeperSurvived) {
                DuplicateGroup trimmed = group;
                trimmed.files = survivors;
                trimmed.suggestedRemovals.clear();
                for (const auto& file : survivors) {
                    if (file.path != group.suggestedKeep) trimmed.suggestedRemovals.push_back(file.path);
                }
                kept.push_back(std::move(trimmed));
            } else {
                // A new keeper is the finder's choice: hash the survivors again.
                std::vector<std::string> paths;
                for (const auto& file : survivors) paths.push_back(file.path);
                recheck.push_back(std::move(paths));
            }
        }
    }

    auto sorted = [](std::vector<DuplicateGroup> groups) {
        std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
            auto left = a.reclaimableSize(), right = b.reclaimableSize();
            return left != right ? left > right : a.contentHash < b.contentHash;
        });
        return groups;
    };
    if (recheck.empty()) {
        forgetPhotos(std::move(removed), sorted(std::move(kept)), std::move(then));
        return;
    }
    DuplicateOptions options(minimumDuplicateSize, edgeSampleSize, {}, duplicateConcurrency, environment_.home);
    scheduler_.runDetached(
        [post = tasks_.poster(), finder = DuplicateFinder(std::move(options)), recheck = std::move(recheck),
         kept = std::move(kept), removed = std::move(removed), then = std::move(then), sorted, stop = stop_.get_token(),
         this]() mutable {
            for (const auto& paths : recheck) {
                try {
                    auto found = finder.find(paths, stop);
                    kept.insert(kept.end(), std::make_move_iterator(found.begin()),
                                std::make_move_iterator(found.end()));
                } catch (const std::exception&) {
                    // Only this group is lost.
                }
            }
            post([this, groups = sorted(std::move(kept)), removed = std::move(removed),
                  then = std::move(then)]() mutable {
                forgetPhotos(std::move(removed), std::move(groups), std::move(then));
            });
        },
        TaskPriority::userInitiated);
}

void ClutterModel::forgetPhotos(std::set<std::string> removed, std::vector<DuplicateGroup> duplicates,
                                std::function<void()> then) {
    std::vector<SimilarPhotoGroup> kept;
    std::vector<std::vector<std::string>> recheck;
    if (photoGroups_) {
        for (const auto& group : *photoGroups_) {
            std::vector<std::string> survivors;
            for (const auto& photo : group.photos) {
                if (!isGone(clutterPathKey(photo.url), removed)) survivors.push_back(photo.url);
            }
            if (survivors.size() < 2) continue;
            if (survivors.size() == group.photos.size()) {
                kept.push_back(group);
            } else {
                recheck.push_back(std::move(survivors)); // whether or not the best shot survived
            }
        }
    }

    auto publishAll = [this, removed, then](std::vector<DuplicateGroup> duplicates,
                                            std::vector<SimilarPhotoGroup> photos) {
        if (largeFiles_) {
            auto files = *largeFiles_;
            std::erase_if(files, [&](const ClutterFile& file) { return isGone(clutterPathKey(file.path), removed); });
            write(largeFiles_, std::optional(std::move(files)));
        }
        if (downloads_) {
            auto items = *downloads_;
            std::erase_if(items, [&](const DownloadItem& item) { return isGone(clutterPathKey(item.url), removed); });
            write(downloads_, std::optional(std::move(items)));
        }
        if (duplicateGroups_) write(duplicateGroups_, std::optional(std::move(duplicates)));
        if (photoGroups_) write(photoGroups_, std::optional(std::move(photos)));
        forcedPaths_.clear();
        setSelection({});
        rebuildIndex();
        publish();
        then();
    };
    if (recheck.empty()) {
        publishAll(std::move(duplicates), std::move(kept));
        return;
    }
    scheduler_.runDetached(
        [post = tasks_.poster(), find = services_.findSimilarPhotos, environment = environment_,
         recheck = std::move(recheck), kept = std::move(kept), duplicates = std::move(duplicates),
         publishAll = std::move(publishAll)]() mutable {
            const std::string library = environment.photosLibrary(); // lists a folder
            for (const auto& urls : recheck) {
                try {
                    auto found = find(urls, library);
                    kept.insert(kept.end(), std::make_move_iterator(found.begin()),
                                std::make_move_iterator(found.end()));
                } catch (const std::exception&) {
                    // Only this group is lost.
                }
            }
            std::stable_sort(kept.begin(), kept.end(), [](const SimilarPhotoGroup& a, const SimilarPhotoGroup& b) {
                return a.photos.size() != b.photos.size() ? a.photos.size() > b.photos.size() : a.best < b.best;
            });
            post([publishAll = std::move(publishAll), duplicates = std::move(duplicates),
                  kept = std::move(kept)]() mutable { publishAll(std::move(duplicates), std::move(kept)); });
        },
        TaskPriority::userInitiated);
}

void ClutterModel::dismissResult() {
    result_.reset();
    dirty_ = true;
    publish(Animation::easeOut(0.25));
}

} // namespace vuzavo
