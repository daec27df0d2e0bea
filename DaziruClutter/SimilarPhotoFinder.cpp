#include "DaziruClutter/SimilarPhotoFinder.h"

#include "DaziruClutter/ImageMetrics.h"
#include "DaziruClutter/PackageDetector.h"
#include "DaziruClutter/SystemPaths.h"
#include "DaziruClutter/UniformType.h"
#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/EventStream.h"
#include "DaziruPlatform/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace daziru::clutter {

namespace {

constexpr std::array<std::string_view, 4> kReasonNames = {"sharpest", "highestResolution", "largestFile",
                                                          "bestOverall"};

bool isImageName(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const UniformType type = TypeRegistry::typeForExtension(name.substr(dot + 1), TypeTrait::image);
    return !type.isDynamic && type.conforms(TypeTrait::image);
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The sorted names of a folder's entries, "." and ".." left out; empty when it cannot be read.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, DirCloser> dir(platform::openFolderLeavingAccessTime(folder));
    if (!dir) return names;
    while (const dirent* entry = readdir(dir.get())) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Quality estimates this close count as one quality: the estimate rounds, and a camera's own
// tables only come near the scaled standard ones.
constexpr int kQualityMargin = 2;
// The most that a copy's miniature may differ from its original's in any cell; saving again
// moves a cell's mean by about one step, a shot taken again moves some cells by far more.
constexpr int kMiniatureTolerance = 3;

// Whether `copy` is `original` saved again with less of it kept (a messenger's or a web page's
// copy): the same pixel count, the same picture cell by cell, not taken at another moment by the
// camera's dates, and a lower estimated JPEG quality or, where the qualities do not tell, fewer
// bytes. Shots of one burst keep their burst's ranking by bytes; only a lower quality marks one
// of them a copy.
bool isLesserCopy(const SimilarPhoto& copy, const SimilarPhoto& original) {
    if (copy.pixelCount() == 0 || copy.pixelCount() != original.pixelCount()) return false;
    if (copy.miniature.empty() || copy.miniature.size() != original.miniature.size()) return false;
    for (std::size_t i = 0; i < copy.miniature.size(); ++i) {
        if (std::abs(int(copy.miniature[i]) - int(original.miniature[i])) > kMiniatureTolerance) return false;
    }
    if (copy.captureDateFromImage && original.captureDateFromImage && copy.captureDate != original.captureDate) {
        return false;
    }
    if (copy.jpegQuality && original.jpegQuality &&
        std::abs(*copy.jpegQuality - *original.jpegQuality) >= kQualityMargin) {
        return *copy.jpegQuality < *original.jpegQuality;
    }
    const bool sameBurst = copy.burstIdentifier && copy.burstIdentifier == original.burstIdentifier;
    return !sameBurst && copy.fileSize < original.fileSize;
}

// The photos in score order, except that no copy comes before the photo it was saved from: each
// place goes to the highest scored photo left that is no lesser copy of another one left (the
// highest scored of all, should copies ever name each other round).
void keepOriginalsFirst(std::vector<std::pair<double, SimilarPhoto>>& ranked) {
    const std::size_t n = ranked.size();
    std::vector<std::vector<std::size_t>> copiesOf(n);
    std::vector<std::size_t> originalsLeft(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (i != j && isLesserCopy(ranked[i].second, ranked[j].second)) {
                copiesOf[j].push_back(i);
                ++originalsLeft[i];
            }
        }
    }
    if (std::all_of(originalsLeft.begin(), originalsLeft.end(), [](std::size_t left) { return left == 0; })) return;
    std::vector<bool> placed(n, false);
    std::vector<std::size_t> order;
    order.reserve(n);
    while (order.size() < n) {
        std::size_t pick = n;
        for (std::size_t i = 0; i < n && pick == n; ++i) {
            if (!placed[i] && originalsLeft[i] == 0) pick = i;
        }
        for (std::size_t i = 0; i < n && pick == n; ++i) {
            if (!placed[i]) pick = i;
        }
        placed[pick] = true;
        order.push_back(pick);
        for (std::size_t copy : copiesOf[pick]) --originalsLeft[copy];
    }
    std::vector<std::pair<double, SimilarPhoto>> reordered;
    reordered.reserve(n);
    for (std::size_t i : order) reordered.push_back(std::move(ranked[i]));
    ranked = std::move(reordered);
}

} // namespace

std::string_view rawValue(BestShotReason reason) { return platform::enumName(kReasonNames, reason); }

std::optional<BestShotReason> bestShotReasonFromRawValue(std::string_view name) {
    return platform::enumFromName<BestShotReason>(kReasonNames, name);
}

SimilarPhotoOptions::SimilarPhotoOptions(std::vector<std::string> folders, bool includePhotosLibrary,
                                         std::string photosLibrary, float distanceThreshold, double burstWindow,
                                         float burstThresholdFactor, std::int64_t minimumFileSize, int maximumAllPairs,
                                         int neighbourWindow, int concurrency)
    : folders(std::move(folders)), includePhotosLibrary(includePhotosLibrary), photosLibrary(std::move(photosLibrary)),
      distanceThreshold(distanceThreshold), burstWindow(burstWindow), burstThresholdFactor(burstThresholdFactor),
      minimumFileSize(minimumFileSize), maximumAllPairs(maximumAllPairs), neighbourWindow(neighbourWindow),
      concurrency(std::max(1, concurrency)) {}

int SimilarPhotoFinder::defaultConcurrency(int activeProcessors) {
    return activeProcessors < 4 ? 2 : activeProcessors / 2;
}

std::vector<std::string> SimilarPhotoFinder::collectImages(const std::string& folder, bool insidePhotosLibrary,
                                                           std::stop_token stop) const {
    std::vector<std::string> images;
    // Depth first, each folder's entries in name order; a folder is entered where it is met.
    std::vector<std::pair<std::string, std::vector<std::string>>> stack;
    stack.emplace_back(folder, namesIn(folder));
    std::reverse(stack.back().second.begin(), stack.back().second.end());
    while (!stack.empty()) {
        if (stop.stop_requested()) return images;
        auto& [where, names] = stack.back();
        if (names.empty()) {
            stack.pop_back();
            continue;
        }
        const std::string name = std::move(names.back());
        names.pop_back();
        if (name.starts_with('.')) continue; // hidden
        const std::string path = platform::joinPath(where, name);
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            // Packages are one item to the user; inside the Photos library they hold the photos.
            if (!insidePhotosLibrary && PackageDetector::isPackage(name)) continue;
            auto entries = namesIn(path);
            std::reverse(entries.begin(), entries.end());
            stack.emplace_back(path, std::move(entries));
            continue;
        }
        // Links are not followed: the file they name is collected where it lies, if at all.
        if (!S_ISREG(status.st_mode)) continue;
        if (static_cast<std::int64_t>(status.st_size) < options.minimumFileSize) continue;
        if (!isImageName(name)) continue;
        images.push_back(path);
    }
    return images;
}

std::vector<SimilarPhotoGroup> SimilarPhotoFinder::find(std::stop_token stop, const ProgressCallback& progress) const {
    std::vector<std::string> images;
    for (const auto& folder : options.folders) {
        auto found = collectImages(folder, false, stop);
        images.insert(images.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    if (options.includePhotosLibrary) {
        for (const char* part : {"originals", "Masters"}) {
            auto found = collectImages(platform::joinPath(options.photosLibrary, part), true, stop);
            images.insert(images.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        }
    }
    // One physical file reached twice (a folder listed twice, a folder that links to another, a
    // second hard link) is analysed once, under the first path that reached it: otherwise it
    // would group with itself and its "copy" be suggested for removal.
    std::set<std::pair<dev_t, ino_t>> seenFiles;
    std::set<std::string> seenPaths;
    std::vector<std::string> unique;
    unique.reserve(images.size());
    for (auto& path : images) {
        struct stat status {};
        const bool fresh = stat(path.c_str(), &status) == 0 ? seenFiles.emplace(status.st_dev, status.st_ino).second
                                                            : seenPaths.insert(normalizePath(path)).second;
        if (fresh) unique.push_back(std::move(path));
    }
    return group(analyse(unique, stop, progress));
}

std::vector<SimilarPhotoGroup> SimilarPhotoFinder::find(const std::vector<std::string>& images, std::stop_token stop,
                                                        const ProgressCallback& progress) const {
    return group(analyse(images, stop, progress));
}

SimilarPhotoFinder::Events SimilarPhotoFinder::events() const {
    return makeEventStream<SimilarPhotoProgress, std::vector<SimilarPhotoGroup>>(
        [finder = *this](std::stop_token stop, const ProgressCallback& progress) {
            return finder.find(stop, progress);
        });
}

std::vector<SimilarPhotoFinder::Analysed> SimilarPhotoFinder::analyse(const std::vector<std::string>& images,
                                                                      std::stop_token stop,
                                                                      const ProgressCallback& progress) const {
    std::vector<Analysed> kept;
    if (images.empty()) return kept;
    platform::throwIfStopRequested(stop);
    const std::string library = normalizePath(options.photosLibrary);
    const std::string libraryPrefix = library.ends_with('/') ? library : library + "/";
    auto inLibrary = [&](const std::string& path) {
        const std::string canonical = normalizePath(path);
        return canonical == library || canonical.starts_with(libraryPrefix) ||
               SystemPaths::isInsidePhotosLibrary(canonical);
    };

    struct Result {
        std::size_t index;
        std::optional<Analysed> analysed;
    };
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Result> results;
    int running = 0;
    std::atomic<std::size_t> next{0};
    std::stop_source workersStop;
    std::stop_callback forward(stop, [&] { workersStop.request_stop(); });
    const std::stop_token workerToken = workersStop.get_token();

    // Photos start in list order; at most `concurrency` are decoded at once.
    auto work = [&] {
        while (!workerToken.stop_requested()) {
            const std::size_t index = next.fetch_add(1);
            if (index >= images.size()) break;
            Result result{index, std::nullopt};
            try {
                if (auto photo = ImageMetrics::photo(images[index])) {
                    ImageFeature feature = features->feature(images[index]);
                    photo->isInPhotosLibrary = inLibrary(photo->url);
                    result.analysed = Analysed{std::move(*photo), std::move(feature)};
                }
            } catch (...) {
                result.analysed.reset(); // no print: the photo is left out
            }
            {
                std::lock_guard lock(mutex);
                results.push_back(std::move(result));
            }
            ready.notify_one();
        }
        {
            std::lock_guard lock(mutex);
            --running;
        }
        ready.notify_one();
    };
    const std::size_t workerCount =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(1, options.concurrency)), images.size());
    running = static_cast<int>(workerCount);
    std::vector<std::jthread> workers;
    workers.reserve(workerCount);
    for (std::size_t i = 0; i < workerCount; ++i) workers.emplace_back(work);

    SimilarPhotoProgress report{0, static_cast<std::int64_t>(images.size()), std::nullopt};
    std::unique_lock lock(mutex);
    while (true) {
        ready.wait(lock, [&] { return !results.empty() || running == 0; });
        if (results.empty()) break;
        Result result = std::move(results.front());
        results.pop_front();
        lock.unlock();
        if (!stop.stop_requested()) {
            report.analysed += 1;
            report.currentFile = result.analysed ? std::optional(images[result.index]) : std::nullopt;
            if (result.analysed) kept.push_back(std::move(*result.analysed));
            if (progress) progress(report);
        }
        lock.lock();
    }
    lock.unlock();
    workers.clear();
    platform::throwIfStopRequested(stop);
    return kept;
}

std::vector<SimilarPhotoGroup> SimilarPhotoFinder::group(std::vector<Analysed> analysed) const {
    using Date = SimilarPhoto::Date;
    std::sort(analysed.begin(), analysed.end(), [](const Analysed& a, const Analysed& b) {
        const Date left = a.photo.captureDate.value_or(Date::min());
        const Date right = b.photo.captureDate.value_or(Date::min());
        return left != right ? left < right : a.photo.url < b.photo.url;
    });
    const std::size_t n = analysed.size();
    std::vector<std::size_t> parent(n);
    for (std::size_t i = 0; i < n; ++i) parent[i] = i;
    auto root = [&](std::size_t i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };

    const std::size_t window = n <= static_cast<std::size_t>(std::max(0, options.maximumAllPairs))
                                   ? n
                                   : static_cast<std::size_t>(std::max(0, options.neighbourWindow));
    const auto burstWindow = std::chrono::duration<double>(options.burstWindow);
    for (std::size_t i = 0; i < n; ++i) {
        const Analysed& a = analysed[i];
        const std::size_t end = std::min(n, i + 1 + window);
        for (std::size_t j = i + 1; j < end; ++j) {
            const Analysed& b = analysed[j];
            const float d = a.feature.distance(b.feature);
            bool join = d <= options.distanceThreshold;
            if (!join) {
                const bool sameBurst = a.photo.burstIdentifier && b.photo.burstIdentifier &&
                                       *a.photo.burstIdentifier == *b.photo.burstIdentifier;
                bool together = sameBurst;
                // Only the camera's dates: a folder copied at once gives every file the same birth.
                if (!together && a.photo.captureDateFromImage && b.photo.captureDateFromImage && a.photo.captureDate &&
                    b.photo.captureDate) {
                    const auto apart = *a.photo.captureDate > *b.photo.captureDate
                                           ? *a.photo.captureDate - *b.photo.captureDate
                                           : *b.photo.captureDate - *a.photo.captureDate;
                    together = std::chrono::duration<double>(apart) <= burstWindow;
                }
                join = together && d <= options.distanceThreshold * options.burstThresholdFactor;
            }
            if (!join) continue;
            const std::size_t ra = root(i), rb = root(j);
            if (ra != rb) parent[rb] = ra;
        }
    }

    std::vector<std::vector<SimilarPhoto>> sets(n);
    for (std::size_t i = 0; i < n; ++i) sets[root(i)].push_back(analysed[i].photo);
    std::vector<SimilarPhotoGroup> groups;
    for (auto& members : sets) {
        if (members.size() >= 2) groups.push_back(makeGroup(std::move(members)));
    }
    std::sort(groups.begin(), groups.end(), [](const SimilarPhotoGroup& a, const SimilarPhotoGroup& b) {
        return a.photos.size() != b.photos.size() ? a.photos.size() > b.photos.size() : a.best < b.best;
    });
    return groups;
}

SimilarPhotoGroup SimilarPhotoFinder::makeGroup(std::vector<SimilarPhoto> photos) {
    double sharpest = std::numeric_limits<double>::denorm_min();
    std::int64_t mostPixels = 1, largest = 1;
    for (const auto& photo : photos) {
        sharpest = std::max(sharpest, photo.sharpness);
        mostPixels = std::max(mostPixels, photo.pixelCount());
        largest = std::max(largest, photo.fileSize);
    }
    auto score = [&](const SimilarPhoto& photo) {
        return (static_cast<double>(photo.pixelCount()) * 0.35 / static_cast<double>(mostPixels) +
                photo.sharpness * 0.5 / sharpest) +
               static_cast<double>(photo.fileSize) * 0.15 / static_cast<double>(largest);
    };
    std::vector<std::pair<double, SimilarPhoto>> ranked;
    ranked.reserve(photos.size());
    for (auto& photo : photos) {
        const double value = score(photo);
        ranked.emplace_back(value, std::move(photo));
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second.url < b.second.url;
    });
    keepOriginalsFirst(ranked);

    SimilarPhotoGroup group;
    for (auto& [value, photo] : ranked) group.photos.push_back(std::move(photo));
    const SimilarPhoto& best = group.photos.front();
    group.best = best.url;
    auto beatsAll = [&](auto better) { return std::all_of(group.photos.begin() + 1, group.photos.end(), better); };
    if (beatsAll([&](const SimilarPhoto& other) { return best.sharpness > other.sharpness; })) {
        group.bestReasons.push_back(BestShotReason::sharpest);
    }
    if (beatsAll([&](const SimilarPhoto& other) { return best.pixelCount() > other.pixelCount(); })) {
        group.bestReasons.push_back(BestShotReason::highestResolution);
    }
    if (beatsAll([&](const SimilarPhoto& other) { return best.fileSize > other.fileSize; })) {
        group.bestReasons.push_back(BestShotReason::largestFile);
    }
    if (group.bestReasons.empty()) group.bestReasons.push_back(BestShotReason::bestOverall);
    for (std::size_t i = 1; i < group.photos.size(); ++i) {
        if (!group.photos[i].isInPhotosLibrary) group.suggestedRemovals.push_back(group.photos[i].url);
    }
    return group;
}

} // namespace daziru::clutter
