/*
 * Puts a clutter model into chosen states without scanning, and builds the files, groups and
 * downloads that go into it. The access struct writes the model's fields directly: functions that
 * replace result lists finish with rebuildIndex, while the setters for the stages on screen emit
 * changed. The rig at the end owns a model together with the home, scheduler and callbacks it
 * depends on. In a test the rig comes first, its path method gives absolute paths for the
 * builders, and fill stores what they return.
 */
#pragma once

#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

// Stores result lists in a model as a finished scan would, and rebuilds its index.
struct ClutterModelTestAccess {
    // An empty optional stands for a list that has not arrived, an empty vector for one that
    // arrived with nothing in it. The lists are stored before the index is rebuilt, since it is
    // derived from them.
    static void fill(ClutterModel& model, std::optional<std::vector<daziru::clutter::ClutterFile>> large,
                     std::optional<std::vector<daziru::clutter::DuplicateGroup>> duplicates,
                     std::optional<std::vector<SimilarPhotoGroup>> photos,
                     std::optional<std::vector<daziru::clutter::DownloadItem>> downloads) {
        model.hasStarted_ = true;
        model.isScanningTree_ = false;
        model.largeFiles_ = std::move(large);
        model.duplicateGroups_ = std::move(duplicates);
        model.photoGroups_ = std::move(photos);
        model.downloads_ = std::move(downloads);
        model.rebuildIndex();
    }
    // The removal stages and the start state as the screen sees them; each notifies the views.
    static void setResult(ClutterModel& model, std::optional<ClutterResult> result) {
        model.result_ = std::move(result);
        emit model.changed();
    }
    static void setPending(ClutterModel& model, std::optional<std::vector<ClutterPlanSection>> pending) {
        model.pending_ = std::move(pending);
        emit model.changed();
    }
    static void setRun(ClutterModel& model, std::optional<ClutterRunState> run) {
        model.run_ = std::move(run);
        emit model.changed();
    }
    static void setNeedsAccess(ClutterModel& model, bool needs) {
        model.needsAccess_ = needs;
        emit model.changed();
    }
    // Mid-scan: the tree walk has read `files` files.
    static void setScanning(ClutterModel& model, std::int64_t files, std::string path) {
        // Lists stored earlier stay in place. The third progress figure is made up at 1000 per
        // file, so 12 files give 12,000.
        model.hasStarted_ = true;
        model.isScanningTree_ = true;
        model.treeProgress_ = ClutterProgress{files, 0, files * 1000, std::move(path)};
        emit model.changed();
    }
    // Replaces the whole set and, unlike the setters above, notifies nobody.
    static void setFailed(ClutterModel& model, std::set<ClutterTab> tabs) { model.failedTabs_ = std::move(tabs); }
    // The other lists stay as they are. The index holds the paths and sizes of the photos, so it
    // is rebuilt with them.
    static void setPhotoGroups(ClutterModel& model, std::vector<SimilarPhotoGroup> photos) {
        model.photoGroups_ = std::move(photos);
        model.rebuildIndex();
    }
};

namespace test {

using Clock = std::chrono::system_clock;

// The extra hour puts the time clearly past the full number of days: daysAgo(40) lies 961 hours
// back, not 960.
inline Clock::time_point daysAgo(int days) {
    return Clock::now() - std::chrono::hours(24 * days) - std::chrono::hours(1);
}

// Without unusedDays the file has no last-use date. The reason is large whatever the size, so a
// test of old files has to replace it.
inline daziru::clutter::ClutterFile largeFile(std::string path, std::int64_t size,
                                              daziru::clutter::FileKind kind = daziru::clutter::FileKind::other,
                                              std::optional<int> unusedDays = std::nullopt) {
    daziru::clutter::ClutterFile file;
    file.path = std::move(path);
    file.kind = kind;
    file.allocatedSize = size;
    file.logicalSize = size;
    if (unusedDays) file.lastUsedDate = daysAgo(*unusedDays);
    file.reasons = {daziru::clutter::ClutterReason::large};
    return file;
}

// Copies of one content; the first is kept, the others are suggested removals.
inline daziru::clutter::DuplicateGroup duplicates(std::string hash, std::int64_t size, std::vector<std::string> paths) {
    daziru::clutter::DuplicateGroup group;
    group.contentHash = std::move(hash);
    group.fileSize = size;
    for (const auto& path : paths) group.files.push_back({path, size});
    group.suggestedKeep = paths.front();
    group.keepReasons = {daziru::clutter::KeepReason::shorterPath};
    // The list must hold at least one path; exactly one gives no removals.
    group.suggestedRemovals.assign(paths.begin() + 1, paths.end());
    return group;
}

// The URL is stored as given, so a trailing slash on a folder reaches the model.
inline daziru::clutter::DownloadItem download(std::string url, std::int64_t size,
                                              daziru::clutter::FileKind kind = daziru::clutter::FileKind::other,
                                              std::optional<Clock::time_point> added = std::nullopt,
                                              bool folder = false) {
    daziru::clutter::DownloadItem item;
    item.url = std::move(url);
    item.kind = kind;
    item.isDirectory = folder;
    item.allocatedSize = size;
    item.dateAdded = added;
    return item;
}

// A model over a fixture home with a test clock and recorded haptics; nothing scans.
struct ClutterListRig {
    // Members are destroyed in reverse order, so the model goes before the scheduler and the home
    // it uses.
    FixtureHome home;
    TestScheduler scheduler;
    int haptics = 0;
    std::unique_ptr<ClutterModel> model;

    // The services point to the scheduler and capture this, so the rig must stay where it was
    // built.
    ClutterListRig() {
        ClutterServices services;
        services.scheduler = &scheduler;
        services.fullDiskAccess = [] { return true; };
        services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
        services.alignmentFeedback = [this] { ++haptics; };
        model = std::make_unique<ClutterModel>(ClutterEnvironment::make(), std::move(services));
    }
    std::string path(std::string_view relative) const { return home.str() + "/" + std::string(relative); }
};

} // namespace test
} // namespace vuzavo
