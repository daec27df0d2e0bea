#include "DaziruClutter/SimilarPhotoFinder.h"

#include "DaziruClutter/ImageMetrics.h"
#include "DaziruClutter/PackageDetector.h"
#include "DaziruClutter/PhotoHistory.h"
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
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace daziru::clutter {

namespace {

constexpr std::array<std::string_view, 7> kReasonNames = {
    "original", "sharpest", "highestResolution", "largestFile", "bestOverall", "takenFirst", "createdFirst"};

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

// Grain adds to every edge's gradient, so it raises the sharpness measure: by about this much
// for each squared grey level of grain beyond the group's cleanest photo (soft pictures feel it
// most). A photo clearly grainier than the cleanest (by this many levels, and twice as much) also
// has its sharpness taken down by the most grain was seen to add on top, so that a clean frame is
// not outranked by the same frame with grain, while a sharp frame keeps its lead over a blurred one.
constexpr double kGrainPerSquaredLevel = 4;
constexpr double kClearlyGrainier = 3;
constexpr double kGrainAllowance = 1.15;

// How often the comparison of a group's members reports that it goes on.
constexpr auto kComparingReports = std::chrono::milliseconds(500);

// Whole luma planes a group's comparison holds at once (bytes), before it lets them go.
constexpr std::int64_t kPlanesHeld = 160'000'000;

// Between two photos that are one picture saved twice, where the data do not tell which came
// first: the one whose EXIF names the camera over one without, then the one taken (or, with the
// same capture time, created) first. True when `first` is the later copy; false when nothing tells.
bool laterCopy(const SimilarPhoto& first, const SimilarPhoto& second) {
    if (first.namesCamera != second.namesCamera) return second.namesCamera;
    if (first.captureDateFromImage != second.captureDateFromImage) return second.captureDateFromImage;
    if (first.captureDate && second.captureDate && *first.captureDate != *second.captureDate) {
        return *first.captureDate > *second.captureDate;
    }
    if (first.fileCreated && second.fileCreated && *first.fileCreated != *second.fileCreated) {
        return *first.fileCreated > *second.fileCreated;
    }
    return false;
}

// Whether one of two pictures could be the other enlarged: larger along both axes by about the same
// ratio, as a resize that keeps the shape makes it. True when the first is the larger, false when
// the second is; nothing when neither.
std::optional<bool> enlargement(const SimilarPhoto& first, const SimilarPhoto& second) {
    if (first.pixelCount() == 0 || second.pixelCount() == 0) return std::nullopt;
    const bool firstLarger = first.pixelWidth > second.pixelWidth;
    const SimilarPhoto& large = firstLarger ? first : second;
    const SimilarPhoto& small = firstLarger ? second : first;
    if (large.pixelWidth <= small.pixelWidth || large.pixelHeight <= small.pixelHeight) return std::nullopt;
    const double across = static_cast<double>(large.pixelWidth) / small.pixelWidth;
    const double down = static_cast<double>(large.pixelHeight) / small.pixelHeight;
    // Each side is rounded to whole pixels.
    const double slack = across / small.pixelWidth + down / small.pixelHeight + 0.01 * across;
    if (std::abs(across - down) > slack) return std::nullopt;
    return firstLarger;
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
    return find(unique, stop, progress);
}

std::vector<SimilarPhotoGroup> SimilarPhotoFinder::find(const std::vector<std::string>& images, std::stop_token stop,
                                                        const ProgressCallback& progress) const {
    auto analysed = analyse(images, stop, progress);
    // Comparing a large group's members takes a while after the last photo is analysed: the
    // search tells it is still at work, with the member in hand, now and then.
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    const auto total = static_cast<std::int64_t>(images.size());
    auto compared = [&](const SimilarPhoto& photo) {
        if (!progress || Clock::now() - last < kComparingReports) return;
        last = Clock::now();
        progress(SimilarPhotoProgress{total, total, photo.url});
    };
    return group(std::move(analysed), stop, compared);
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

std::vector<SimilarPhotoGroup>
SimilarPhotoFinder::group(std::vector<Analysed> analysed, std::stop_token stop,
                          const std::function<void(const SimilarPhoto&)>& compared) const {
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
        if (members.size() < 2) continue;
        markCopies(members, stop, compared);
        groups.push_back(makeGroup(std::move(members)));
    }
    std::sort(groups.begin(), groups.end(), [](const SimilarPhotoGroup& a, const SimilarPhotoGroup& b) {
        return a.photos.size() != b.photos.size() ? a.photos.size() > b.photos.size() : a.best < b.best;
    });
    return groups;
}

void SimilarPhotoFinder::markCopies(std::vector<SimilarPhoto>& photos, std::stop_token stop,
                                    const std::function<void(const SimilarPhoto&)>& compared) {
    // Only photos of one stored size share a block grid; their data are read once each, and only
    // for groups that hold such a pair.
    std::vector<std::optional<std::optional<LumaBlocks>>> blocks(photos.size());
    auto blocksOf = [&](std::size_t i) -> const std::optional<LumaBlocks>& {
        if (!blocks[i]) blocks[i] = ImageDecoder::lumaBlocks(photos[i].url);
        return *blocks[i];
    };
    std::vector<std::optional<std::optional<LumaBends>>> bends(photos.size());
    auto bendsOf = [&](std::size_t i) -> const std::optional<LumaBends>& {
        if (!bends[i]) bends[i] = ImageDecoder::lumaBends(photos[i].url);
        return *bends[i];
    };
    // Whole luma planes, for the pairs that their blocks and bends leave open; a large group's are
    // let go rather than all held at once.
    std::vector<std::optional<std::optional<GreyImage>>> planes(photos.size());
    std::int64_t held = 0;
    auto planeOf = [&](std::size_t i, std::size_t keep) -> const std::optional<GreyImage>& {
        if (!planes[i]) {
            if (held > kPlanesHeld) {
                for (std::size_t k = 0; k < planes.size(); ++k) {
                    if (k != keep && planes[k]) planes[k].reset();
                }
                held = planes[keep] && *planes[keep] ? static_cast<std::int64_t>((*planes[keep])->pixels.size()) : 0;
            }
            planes[i] = ImageDecoder::luma(photos[i].url);
            if (*planes[i]) held += static_cast<std::int64_t>((*planes[i])->pixels.size());
        }
        return *planes[i];
    };
    auto bothPlanes = [&](std::size_t a, std::size_t b) {
        const auto& first = planeOf(a, a);
        const auto& second = planeOf(b, a);
        return std::pair<const std::optional<GreyImage>*, const std::optional<GreyImage>*>(&first, &second);
    };
    // What each pairwise check needs of one picture is made once per picture, not once per pair:
    // a large group (a burst, a folder of near-identical shots) meets every picture many times.
    std::vector<std::optional<PhotoHistory::FilterPrint>> filterPrints(photos.size());
    auto filterPrintOf = [&](std::size_t i, std::size_t keep) -> const PhotoHistory::FilterPrint& {
        if (!filterPrints[i]) {
            const auto& plane = planeOf(i, keep);
            filterPrints[i] = plane ? PhotoHistory::filterPrint(*plane) : PhotoHistory::FilterPrint{};
        }
        return *filterPrints[i];
    };
    std::vector<std::map<int, PhotoHistory::ReducedPlane>> reducedPlanes(photos.size());
    auto reducedOf = [&](std::size_t i, int factor, const GreyImage& plane) -> const PhotoHistory::ReducedPlane& {
        auto [where, fresh] = reducedPlanes[i].try_emplace(factor);
        if (fresh) where->second = PhotoHistory::reduced(plane, factor);
        return where->second;
    };
    // Each picture saved again as an editor saves it, for pairs of one setting that nothing else orders.
    std::vector<std::optional<std::optional<ImageDecoder::Resave>>> resaves(photos.size());
    auto resaveOf = [&](std::size_t i) -> const std::optional<ImageDecoder::Resave>& {
        if (!resaves[i]) resaves[i] = ImageDecoder::resaveChange(photos[i].url);
        return *resaves[i];
    };
    int sameData = 0;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        platform::throwIfStopRequested(stop);
        for (std::size_t j = i + 1; j < photos.size(); ++j) {
            if ((j & 15) == 0) platform::throwIfStopRequested(stop);
            if (photos[i].pixelCount() == 0 || photos[j].pixelCount() == 0) continue;
            const bool sameSize =
                photos[i].pixelWidth == photos[j].pixelWidth && photos[i].pixelHeight == photos[j].pixelHeight;
            if (!sameSize) {
                // A picture whose whole content lies inside another's was cut from it: pixel for
                // pixel, which no trace an enlargement leaves can outweigh.
                const bool iSmaller =
                    photos[i].pixelWidth <= photos[j].pixelWidth && photos[i].pixelHeight <= photos[j].pixelHeight;
                const bool jSmaller =
                    photos[j].pixelWidth <= photos[i].pixelWidth && photos[j].pixelHeight <= photos[i].pixelHeight;
                if (iSmaller || jSmaller) {
                    const std::size_t small = iSmaller ? i : j, large = iSmaller ? j : i;
                    const auto [smallPlane, largePlane] = bothPlanes(small, large);
                    if (*smallPlane && *largePlane) {
                        const GreyImage& sp = **smallPlane;
                        const GreyImage& lp = **largePlane;
                        const int factor = PhotoHistory::cropFactor(lp.width, lp.height);
                        if (PhotoHistory::croppedFrom(sp, lp, reducedOf(small, factor, sp),
                                                      reducedOf(large, factor, lp))) {
                            photos[small].savedFromAnother = true;
                            continue;
                        }
                    }
                }
                if (const auto larger = enlargement(photos[i], photos[j])) {
                    const std::size_t large = *larger ? i : j, small = *larger ? j : i;
                    if (!photos[large].savedFromAnother) {
                        const auto& read = bendsOf(large);
                        const int w = photos[small].pixelWidth, h = photos[small].pixelHeight;
                        if ((read && PhotoHistory::enlargedFrom(*read, w, h)) ||
                            (planeOf(large, large) && PhotoHistory::resampledFrom(*planeOf(large, large), w, h))) {
                            photos[large].savedFromAnother = true;
                        }
                    }
                }
                continue;
            }
            const auto& a = blocksOf(i);
            const auto& b = blocksOf(j);
            PhotoHistory::Relation relation = a && b ? PhotoHistory::relate(*a, *b) : PhotoHistory::Relation::unrelated;
            if (relation == PhotoHistory::Relation::unrelated) {
                // Not one picture saved twice: perhaps one sharpened, unsharp-masked or blurred from
                // the other, which its detail would otherwise put first.
                // The fit of the two prints settles almost every pair; only a likely edit reads both
                // planes for its finest detail.
                relation = PhotoHistory::filterCandidate(filterPrintOf(i, i), filterPrintOf(j, i));
                if (relation != PhotoHistory::Relation::unrelated) {
                    const auto [first, second] = bothPlanes(i, j);
                    relation = *first && *second ? PhotoHistory::editConfirmed(relation, **first, **second)
                                                 : PhotoHistory::Relation::unrelated;
                }
            }
            switch (relation) {
            case PhotoHistory::Relation::unrelated:
                break;
            case PhotoHistory::Relation::firstIsCopy:
                photos[i].savedFromAnother = true;
                break;
            case PhotoHistory::Relation::secondIsCopy:
                photos[j].savedFromAnother = true;
                break;
            case PhotoHistory::Relation::samePicture:
                if (a && b && a->chromaHalved != b->chromaHalved) {
                    // One stores its colour at half resolution, the other at full: a full-colour
                    // save of the other holds exactly its colour upsampled, which the luma, saved
                    // at one setting, cannot tell.
                    const std::size_t halved = a->chromaHalved ? i : j, full = a->chromaHalved ? j : i;
                    const auto& fullBlocks = a->chromaHalved ? b : a;
                    if (!fullBlocks->chromaValues.empty()) {
                        const auto colour = ImageDecoder::chroma(photos[halved].url);
                        if (colour && PhotoHistory::colourSavedFrom(*fullBlocks, *colour)) {
                            photos[full].savedFromAnother = true;
                            break;
                        }
                    }
                }
                // Compared once: the coefficients of two pictures can be long.
                const bool sameSteps = a && b && a->steps == b->steps;
                const bool sameValues = sameSteps && a->values == b->values;
                if (sameSteps && !sameValues && !a->lossless && !b->lossless && a->chromaHalved == b->chromaHalved) {
                    // One picture saved twice at one setting, which its sampled blocks left open: the
                    // whole pictures saved once more tell which is nearer to what that setting keeps.
                    const auto& first = resaveOf(i);
                    const auto& second = resaveOf(j);
                    const auto order = first && second ? PhotoHistory::resavedOrder(*first, *second)
                                                       : PhotoHistory::Relation::samePicture;
                    if (order != PhotoHistory::Relation::samePicture) {
                        photos[order == PhotoHistory::Relation::firstIsCopy ? i : j].savedFromAnother = true;
                        break;
                    }
                }
                if (sameValues && a->lossless == b->lossless) {
                    // The same data: neither was saved from the other, so neither is the original.
                    const int mark = photos[i].sameDataAs != 0   ? photos[i].sameDataAs
                                     : photos[j].sameDataAs != 0 ? photos[j].sameDataAs
                                                                 : ++sameData;
                    photos[i].sameDataAs = photos[j].sameDataAs = mark;
                } else if (laterCopy(photos[i], photos[j])) {
                    photos[i].savedFromAnother = true;
                } else if (laterCopy(photos[j], photos[i])) {
                    photos[j].savedFromAnother = true;
                }
                break;
            }
        }
        // Every pair with this picture is settled: what was kept of it is let go.
        blocks[i].reset();
        bends[i].reset();
        resaves[i].reset();
        filterPrints[i].reset();
        reducedPlanes[i].clear();
        if (planes[i]) {
            if (*planes[i]) held -= static_cast<std::int64_t>((*planes[i])->pixels.size());
            planes[i].reset();
        }
        if (compared) compared(photos[i]);
    }
}

SimilarPhotoGroup SimilarPhotoFinder::makeGroup(std::vector<SimilarPhoto> photos) {
    double cleanest = std::numeric_limits<double>::infinity();
    for (const auto& photo : photos) cleanest = std::min(cleanest, photo.noise);
    auto detail = [&](const SimilarPhoto& photo) {
        const double grain = kGrainPerSquaredLevel * (photo.noise * photo.noise - cleanest * cleanest);
        const double sharpness = std::max(0.0, photo.sharpness - grain);
        const bool grainier = photo.noise >= cleanest + kClearlyGrainier && photo.noise >= 2 * cleanest;
        return grainier ? sharpness / kGrainAllowance : sharpness;
    };
    double sharpest = std::numeric_limits<double>::denorm_min();
    std::int64_t mostPixels = 1;
    for (const auto& photo : photos) {
        sharpest = std::max(sharpest, detail(photo));
        mostPixels = std::max(mostPixels, photo.pixelCount());
    }
    // The size of the file says how it was saved, not what it shows: a frame saved at a higher
    // setting, or with grain, takes more bytes. Resolution and detail decide.
    auto score = [&](const SimilarPhoto& photo) {
        return static_cast<double>(photo.pixelCount()) * 0.35 / static_cast<double>(mostPixels) +
               detail(photo) * 0.65 / sharpest;
    };
    std::vector<std::pair<double, SimilarPhoto>> ranked;
    ranked.reserve(photos.size());
    for (auto& photo : photos) {
        const double value = score(photo);
        ranked.emplace_back(value, std::move(photo));
    }
    // A photo saved from another one of the group is never its best shot.
    // Of photos holding the same data, the one that names the camera, then the one taken, then the
    // one created first.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.second.savedFromAnother != b.second.savedFromAnother) return !a.second.savedFromAnother;
        if (a.second.sameDataAs != 0 && a.second.sameDataAs == b.second.sameDataAs) {
            if (laterCopy(b.second, a.second)) return true;
            if (laterCopy(a.second, b.second)) return false;
        }
        return a.first != b.first ? a.first > b.first : a.second.url < b.second.url;
    });

    SimilarPhotoGroup group;
    for (auto& [value, photo] : ranked) group.photos.push_back(std::move(photo));
    const SimilarPhoto& best = group.photos.front();
    group.best = best.url;
    auto beatsAll = [&](auto better) { return std::all_of(group.photos.begin() + 1, group.photos.end(), better); };
    const bool copiesOfIt =
        !best.savedFromAnother && std::any_of(group.photos.begin() + 1, group.photos.end(),
                                              [](const SimilarPhoto& other) { return other.savedFromAnother; });
    if (copiesOfIt) group.bestReasons.push_back(BestShotReason::original);
    // Where others hold the same data, only their times tell them apart.
    std::vector<const SimilarPhoto*> twins;
    for (auto other = group.photos.begin() + 1; other != group.photos.end(); ++other) {
        if (best.sameDataAs != 0 && other->sameDataAs == best.sameDataAs) twins.push_back(&*other);
    }
    auto earlier = [&](auto time) {
        return !twins.empty() && std::all_of(twins.begin(), twins.end(), [&](const SimilarPhoto* twin) {
            return time(best) && time(*twin) && *time(best) < *time(*twin);
        });
    };
    if (earlier([](const SimilarPhoto& p) { return p.captureDateFromImage ? p.captureDate : std::nullopt; })) {
        group.bestReasons.push_back(BestShotReason::takenFirst);
    } else if (earlier([](const SimilarPhoto& p) { return p.fileCreated; })) {
        group.bestReasons.push_back(BestShotReason::createdFirst);
    }
    if (beatsAll([&](const SimilarPhoto& other) { return detail(best) > detail(other); })) {
        group.bestReasons.push_back(BestShotReason::sharpest);
    }
    if (beatsAll([&](const SimilarPhoto& other) { return best.pixelCount() > other.pixelCount(); })) {
        group.bestReasons.push_back(BestShotReason::highestResolution);
    }
    // A copy saved at a higher setting is larger than its original; that is no reason.
    // Nor are the bytes of metadata that set one file of the same data above another.
    if (!copiesOfIt && twins.empty() &&
        beatsAll([&](const SimilarPhoto& other) { return best.fileSize > other.fileSize; })) {
        group.bestReasons.push_back(BestShotReason::largestFile);
    }
    if (group.bestReasons.empty()) group.bestReasons.push_back(BestShotReason::bestOverall);
    for (std::size_t i = 1; i < group.photos.size(); ++i) {
        if (!group.photos[i].isInPhotosLibrary) group.suggestedRemovals.push_back(group.photos[i].url);
    }
    return group;
}

} // namespace daziru::clutter
