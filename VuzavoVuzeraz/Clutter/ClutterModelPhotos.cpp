// The similar-photo search beside the scan.
#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/ClutterModelParts.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using namespace clutterparts;
namespace platform = daziru::platform;

void ClutterModel::searchPhotos() {
    // Before the model has started this does nothing, and isSearchingPhotos_ stays as it was.
    if (!hasStarted_) return;
    // This is a request, not a wait: the old worker may run on for a while beside the new one.
    if (photoTask_) photoTask_->request_stop();
    // Tells the reports of overlapping searches apart. When run 4 replaces run 3, anything run 3
    // still posts no longer equals photoRun_ and is dropped.
    const int run = ++photoRun_;
    // Copied now, so switching the setting during the search does not change what this run covers.
    const bool includeLibrary = includesPhotosLibrary_;
    auto throttle = std::make_shared<ClutterThrottle>();
    {
        // Old groups, progress and index change in one transaction, so observers do not see an
        // index that belongs to groups already cleared.
        Transaction change(changes_, resultAnimation);
        changes_.clear(comparedID_);
        changes_.clear(photoGroups_);
        write(photoProgress_, ClutterProgress{});
        write(isSearchingPhotos_, true);
        rebuildIndex();
    }
    logLine("clutter",
            std::string("photo search started, Photos library ") + (includeLibrary ? "included" : "not included"));

    photoTask_.emplace();
    // The worker gets its own copies of the settings and uses the model pointer just inside posted
    // calls; the model's state is read and written there, not on the worker.
    scheduler_.runDetached(
        [post = tasks_.poster(), search = services_.searchSimilarPhotos, environment = environment_, includeLibrary,
         throttle, run, cancelled = photoTask_->get_token(), modelGone = stop_.get_token(), this] {
            // The search takes a single token, so a replaced search and a departing model are both
            // passed on to this local source.
            std::stop_source stop;
            std::stop_callback onCancel(cancelled, [&stop] { stop.request_stop(); });
            std::stop_callback onGone(modelGone, [&stop] { stop.request_stop(); });
            const std::string home = clutterPathKey(environment.home);
            auto options = photoOptions({platform::joinPath(home, "Pictures"), platform::joinPath(home, "Desktop"),
                                         platform::joinPath(home, "Downloads")},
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
            // Catches a stop that came during the search. One that comes after this check is
            // caught by the run number in finishPhotos().
            if (stop.stop_requested()) return;
            post([this, groups = std::move(groups), run]() mutable { finishPhotos(std::move(groups), run); });
        },
        TaskPriority::utility);
}

void ClutterModel::photoProgressed(const SimilarPhotoProgress& report, int run) {
    // Posts from a replaced search would otherwise overwrite the new search's progress.
    if (run != photoRun_) return;
    write(photoProgress_,
          ClutterProgress{report.analysed, report.total, 0,
                          report.currentFile ? std::string(platform::lastPathComponent(*report.currentFile)) : ""});
}

void ClutterModel::finishPhotos(std::vector<SimilarPhotoGroup> groups, int run) {
    if (run != photoRun_) return; // a replaced search never overwrites a newer one
    photoTask_.reset();
    // Counted here because the groups are moved into the model before the log line is written.
    const std::size_t count = groups.size();
    std::size_t inLibrary = 0;
    for (const auto& group : groups) {
        inLibrary +=
            static_cast<std::size_t>(std::count_if(group.photos.begin(), group.photos.end(),
                                                   [](const SimilarPhoto& photo) { return photo.isInPhotosLibrary; }));
    }
    {
        Transaction change(changes_, resultAnimation);
        write(photoGroups_, std::optional(std::move(groups)));
        write(isSearchingPhotos_, false);
        rebuildIndex();
    }
    logLine("clutter", std::to_string(count) + " groups of similar photos, " + std::to_string(inLibrary) +
                           " photos inside the Photos library (view only)");

    // The selection outlives a search, so a new group can come back with every member selected:
    // its best shot stays, as if the user had tried to select it last.
    Transaction change(changes_, selectionAnimation);
    // photoGroups_ was set just above, so it can be read without a check.
    for (const auto& group : *photoGroups_) {
        const bool anyOpen = std::any_of(group.photos.begin(), group.photos.end(), [this](const SimilarPhoto& photo) {
            return !selection_.isSelected(clutterPathKey(photo.url));
        });
        // One unselected member is enough to leave the group as it is.
        if (anyOpen) continue;
        const std::string best = clutterPathKey(group.best);
        // A copy is edited, so the folders below are read from a selection that does not change
        // during the loop.
        auto selection = selection_.paths();
        if (selection.erase(best) == 0) {
            // Selected through a Downloads folder: the folder is what goes back.
            for (const auto& folder : selection_.selectedFolders()) {
                // If the best shot is Downloads/trip/a.jpg and the folder Downloads/trip was
                // selected, the folder is deselected, and with it everything else inside.
                if (platform::isStrictlyInside(best, folder)) selection.erase(folder);
            }
        }
        // Written back within the loop, so the next group is tested against the corrected
        // selection and may need no correction of its own.
        setSelection(std::move(selection));
        logLine("clutter", "refused to select " + PathFormat::shortPath(QString::fromStdString(best)).toStdString() +
                               " (last copy stays, or Photos library)");
    }
}

} // namespace vuzavo
