#include "VuzavoVuzeraz/Clutter/ClutterModel.h"

#include "DaziruClutter/DiskScanner.h"
#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Clutter/ClutterModelParts.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/CompletedServices.h"
#include "VuzavoVuzeraz/Shell/FullDiskAccess.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace vuzavo {

using namespace clutterparts;
namespace platform = daziru::platform;

namespace {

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

} // namespace

namespace clutterparts {

std::optional<std::int64_t> wholeNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::string_view digits = *text;
    const bool negative = digits.front() == '-';
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return negative ? -value : value;
}

SimilarPhotoOptions photoOptions(std::vector<std::string> folders, bool includePhotosLibrary,
                                 std::string photosLibrary) {
    return SimilarPhotoOptions(std::move(folders), includePhotosLibrary, std::move(photosLibrary), 0.3f, 10.0, 1.5f,
                               50'000, 3000, 64,
                               SimilarPhotoFinder::defaultConcurrency(DiskScanOptions::activeProcessors()));
}

} // namespace clutterparts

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

ClutterModel::ClutterModel(ClutterEnvironment environment, ClutterServices services, QObject* parent)
    : QObject(parent), environment_(std::move(environment)),
      services_(completedServices(std::move(services), &ClutterServices::scheduler, &ClutterServices::fullDiskAccess,
                                  &ClutterServices::speak, &ClutterServices::alignmentFeedback,
                                  &ClutterServices::whoosh, &ClutterServices::impact, &ClutterServices::finishFeedback,
                                  &ClutterServices::searchSimilarPhotos, &ClutterServices::findSimilarPhotos)),
      scheduler_(*services_.scheduler), tasks_(scheduler_) {
    if (!services_.hooks) services_.hooks = &LaunchHooks::none();
}

ClutterModel::~ClutterModel() {
    stop_.request_stop();
    if (photoTask_) photoTask_->request_stop();
}

// MARK: Publishing

void ClutterModel::published() {
    if (selectionWhole_) {
        selectionChanged_.reset();
    } else {
        selectionChanged_ = std::move(selectionChange_);
    }
    selectionChange_.clear();
    selectionWhole_ = false;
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
        }
    }
}

void ClutterModel::scan(bool speak) {
    if (scanTask_ || isBusy()) return;
    {
        Transaction change(changes_, resultAnimation);
        write(needsAccess_, false);
        write(hasStarted_, true);
        changes_.clear(comparedID_);
        changes_.clear(largeFiles_);
        changes_.clear(duplicateGroups_);
        changes_.clear(downloads_);
        write(failedTabs_, std::set<ClutterTab>());
        setSelection({});
        write(treeProgress_, ClutterProgress{});
        write(duplicateProgress_, ClutterProgress{});
        write(isScanningTree_, true);
        rebuildIndex();
    }
    logLine("clutter", "scan started in " + clutterPathKey(environment_.home));
    // Before anything of this scan (or the photo search it starts) reads a file.
    walkDates_ = std::make_shared<daziru::platform::AccessTimesPending>();
    downloadDates_ = std::make_shared<daziru::platform::AccessTimesPending>();
    if (speak) {
        services_.speak("clutter_scan", "clutter: scan started", true, std::nullopt);
        if (services_.hooks->value("DAZIRU_CLUTTER_PHOTOS") != std::optional<std::string>("off")) searchPhotos();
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
    if (tab == ClutterTab::photos && hasStarted_ && !photoGroups_ && !isSearchingPhotos_) searchPhotos();
}

void ClutterModel::setPhotosLibrary(bool on) {
    if (on == includesPhotosLibrary_) return;
    write(includesPhotosLibrary_, on);
    services_.alignmentFeedback();
    if (hasStarted_) searchPhotos();
}

// MARK: Selection store and path index

void ClutterModel::setSelection(std::set<std::string> selection) {
    if (selection == this->selection()) return;
    Transaction change(changes_); // the folders belong to the same step
    placeSelection(selection);
    ++selectionVersion_;
    selectionWhole_ = true;
    changes_.touch();
    selection_ = std::move(selection);
    selectionBuilt_ = selectionVersion_;
}

void ClutterModel::placeSelection(const std::set<std::string>& selection) {
    picked_.assign(keyAt_.size(), 0);
    pickedCount_ = 0;
    unlisted_.clear();
    selectedFolders_.clear();
    for (const auto& path : selection) {
        if (auto found = listed_.find(path); found != listed_.end()) {
            picked_[found->second] = 1;
            ++pickedCount_;
            if (folderAt_[found->second]) selectedFolders_.push_back(path);
        } else {
            unlisted_.insert(path);
        }
    }
}

const std::set<std::string>& ClutterModel::selection() const {
    if (selectionBuilt_ == selectionVersion_) return selection_;
    selection_ = unlisted_;
    for (std::uint32_t index = 0; index < picked_.size(); ++index) {
        if (picked_[index]) selection_.emplace_hint(selection_.end(), keyAt_[index]);
    }
    selectionBuilt_ = selectionVersion_;
    return selection_;
}

void ClutterModel::rebuildIndex() {
    // The choices outlive the lists: carried over by path.
    std::set<std::string> selection = this->selection();
    ++listsVersion_;
    ++selectionVersion_; // the sizes behind the selected bytes
    selectionWhole_ = true;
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
            bool inside = std::any_of(members.begin(), members.end(), [&](const std::string& member) {
                return platform::isStrictlyInside(member, folder);
            });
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

    // Numbers in path order.
    listed_.clear();
    listed_.reserve(sizes_.size());
    keyAt_.clear();
    sizeAt_.clear();
    lockedAt_.clear();
    folderAt_.clear();
    for (const auto& [key, size] : sizes_) {
        listed_.emplace(key, static_cast<std::uint32_t>(keyAt_.size()));
        keyAt_.push_back(key);
        sizeAt_.push_back(size);
        lockedAt_.push_back(daziru::clutter::SystemPaths::isInsidePhotosLibrary(key) || libraryPaths_.contains(key));
        folderAt_.push_back(folders_.contains(key));
    }
    auto at = [&](const std::string& key) { return listed_.at(key); };
    groupsAt_.assign(keyAt_.size(), {});
    members_.clear();
    for (const auto& members : allGroups) {
        std::vector<std::uint32_t> numbers;
        for (const auto& member : members) numbers.push_back(at(member));
        for (std::uint32_t number : numbers) groupsAt_[number].push_back(static_cast<std::uint32_t>(members_.size()));
        members_.push_back(std::move(numbers));
    }
    duplicateGroupCount_ = duplicateGroups_ ? duplicateGroups_->size() : 0;
    largeAt_.clear();
    largeIndexed_ = largeFiles_ ? largeFiles_->data() : nullptr;
    if (largeFiles_) {
        for (const auto& file : *largeFiles_) largeAt_.push_back(at(clutterPathKey(file.path)));
    }
    downloadsAt_.clear();
    downloadsIndexed_ = downloads_ ? downloads_->data() : nullptr;
    if (downloads_) {
        for (const auto& item : *downloads_) downloadsAt_.push_back(at(clutterPathKey(item.url)));
    }
    auto suggestions = [&](const auto& groups) -> std::optional<std::vector<std::uint32_t>> {
        std::vector<std::uint32_t> numbers;
        if (!groups) return numbers;
        for (const auto& group : *groups) {
            for (const auto& url : group.suggestedRemovals) {
                auto number = indexOf(clutterPathKey(url));
                if (!number) return std::nullopt;
                numbers.push_back(*number);
            }
        }
        return numbers;
    };
    suggestedAt_[0] = suggestions(duplicateGroups_);
    suggestedAt_[1] = suggestions(photoGroups_);
    placeSelection(selection);
    selection_ = std::move(selection);
    selectionBuilt_ = selectionVersion_;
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
    // Read by the side panel at every change; the lists change far less often.
    auto& [version, bytes] = removable_[withPhotos ? 1 : 0];
    if (version == listsVersion_) return bytes;
    version = listsVersion_;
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
    bytes = sumOfSizes(keys, sizes_);
    return bytes;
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

} // namespace vuzavo
