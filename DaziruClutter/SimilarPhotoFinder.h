#pragma once

#include "DaziruClutter/ClutterEvent.h"
#include "DaziruClutter/ImageFeature.h"
#include "DaziruClutter/SimilarPhoto.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace daziru::clutter {

struct SimilarPhotoOptions {
    std::vector<std::string> folders;  // searched in this order
    bool includePhotosLibrary = false; // also the image files stored inside the Photos library
    std::string photosLibrary;         // the library package; also marks photos as belonging to it
    float distanceThreshold = 0;       // feature distance at which two photos always count as similar
    double burstWindow = 0;            // seconds within which two photos count as taken together
    float burstThresholdFactor = 1;    // multiplier of the threshold for photos taken together
    std::int64_t minimumFileSize = 0;  // smaller files are not collected
    int maximumAllPairs = 0;           // up to this many photos every pair is compared
    int neighbourWindow = 0;           // above it, each photo meets this many successors; not negative
    int concurrency = 1;               // photos analysed at the same time, at least 1

    SimilarPhotoOptions(std::vector<std::string> folders, bool includePhotosLibrary, std::string photosLibrary,
                        float distanceThreshold, double burstWindow, float burstThresholdFactor,
                        std::int64_t minimumFileSize, int maximumAllPairs, int neighbourWindow, int concurrency);
    bool operator==(const SimilarPhotoOptions&) const = default;
};

struct SimilarPhotoProgress {
    std::int64_t analysed = 0;              // photos finished so far, failed ones included
    std::int64_t total = 0;                 // photos to analyse
    std::optional<std::string> currentFile; // the photo just finished; none when it gave no result
    bool operator==(const SimilarPhotoProgress&) const = default;
};

// Collects the photos under a few folders (and the Photos library when asked), measures them and
// makes a feature print of each, joins photos that look alike (or were taken together and nearly
// do) into groups and picks the best shot of every group.
struct SimilarPhotoFinder {
    using ProgressCallback = std::function<void(const SimilarPhotoProgress&)>;
    using Events = ClutterEventStream<SimilarPhotoProgress, std::vector<SimilarPhotoGroup>>;

    struct Analysed {
        SimilarPhoto photo;
        ImageFeature feature;
    };

    SimilarPhotoOptions options;
    std::shared_ptr<const ImageFeatureProviding> features;

    SimilarPhotoFinder(SimilarPhotoOptions options, std::shared_ptr<const ImageFeatureProviding> features)
        : options(std::move(options)), features(std::move(features)) {}

    // Collects, analyses and groups; largest groups first. Throws platform::CancellationError when
    // stopped. The callback is called once per finished photo, one call at a time, from the
    // calling thread.
    std::vector<SimilarPhotoGroup> find(std::stop_token stop = {}, const ProgressCallback& progress = {}) const;
    // The same over the given files: no collection, no filters; analyse and group only.
    std::vector<SimilarPhotoGroup> find(const std::vector<std::string>& images, std::stop_token stop = {},
                                        const ProgressCallback& progress = {}) const;
    Events events() const;

    // The image files below a folder in enumeration order, each physical file once. Exposed for
    // tests; stops early (with what it has) when asked to.
    std::vector<std::string> collectImages(const std::string& folder, bool insidePhotosLibrary,
                                           std::stop_token stop = {}) const;
    std::vector<Analysed> analyse(const std::vector<std::string>& images, std::stop_token stop,
                                  const ProgressCallback& progress) const;
    // `compared` is called as each group member's pairs are settled; throws
    // platform::CancellationError when stopped.
    std::vector<SimilarPhotoGroup> group(std::vector<Analysed> analysed, std::stop_token stop = {},
                                         const std::function<void(const SimilarPhoto&)>& compared = {}) const;
    // Ranks one group: a photo saved from another member never first, then by resolution and
    // by sharpness that grain does not raise (a file's size says how it was saved, so it plays
    // no part). The reasons name the original when other members were saved from it.
    static SimilarPhotoGroup makeGroup(std::vector<SimilarPhoto> photos);
    // Marks the members saved from another member: by their JPEG data where two share a stored
    // size (a re-save at any setting, also at the same one, a PNG made from a JPEG), by their
    // pixels where one is the other sharpened, else, for one picture saved twice in ways the data
    // cannot order, the one without the camera's EXIF or made later; a member larger than another
    // whose picture shows it enlarged from that size (interpolated or by repeated pixels); and a
    // member whose whole picture lies inside another's (a crop). Members holding identical data
    // are marked as such, neither as the copy. Reads the files of such pairs, each at most once
    // while its pairs are compared (unless the group's planes outgrow what is held at once).
    // `compared` is called after each member's pairs are settled; throws
    // platform::CancellationError when stopped.
    static void markCopies(std::vector<SimilarPhoto>& photos, std::stop_token stop = {},
                           const std::function<void(const SimilarPhoto&)>& compared = {});

    // The Clutter screen's analysis width: 2 below 4 processors, else half of them.
    static int defaultConcurrency(int activeProcessors);
};

} // namespace daziru::clutter
