#pragma once

#include "DaziruClutter/SimilarPhotoFinder.h"
#include "VuzavoVuzeraz/Clutter/ClutterHooks.h"
#include "VuzavoVuzeraz/Clutter/ClutterTypes.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vuzavo {

class Scheduler;
// What the clutter model does besides the file system, chosen once when it is made; entries left
// empty take the live ones. Tests replace the scheduler, the access probe, the voice and sounds,
// the photo search and the photo re-check.
struct ClutterServices {
    using Speak = std::function<void(const std::string& group, const std::string& trigger, bool interrupt,
                                     std::optional<int> prefer)>;
    // The similar-photo search over the options' folders; runs on a worker thread, reports
    // progress from there and throws when stopped (or failing).
    using SearchSimilarPhotos = std::function<std::vector<SimilarPhotoGroup>(
        const daziru::clutter::SimilarPhotoOptions& options, std::stop_token stop,
        const daziru::clutter::SimilarPhotoFinder::ProgressCallback& progress)>;
    // Analyses the given images again and returns the groups they still form; runs on a worker
    // thread and may throw (no groups then).
    using FindSimilarPhotos = std::function<std::vector<SimilarPhotoGroup>(const std::vector<std::string>& urls,
                                                                           const std::string& photosLibrary)>;

    Scheduler* scheduler = nullptr;
    std::function<bool()> fullDiskAccess;
    Speak speak;
    std::function<void()> alignmentFeedback; // the photo-library switch changed
    std::function<void()> whoosh;            // a removal starts
    std::function<void()> impact;            // a removal ends
    std::function<void()> finishFeedback;    // the haptic pattern at the end of a removal
    SearchSimilarPhotos searchSimilarPhotos;
    FindSimilarPhotos findSimilarPhotos;
    // The launch's DAZIRU_CLUTTER_ values, parsed once by the frame; none when left empty.
    ClutterHooks hooks;

    static ClutterServices live();
};

} // namespace vuzavo
