#include "DaziruClutter/ImageMetrics.h"
#include "DaziruClutter/SimilarPhotoFinder.h"
#include "DaziruPlatform/EventStream.h"
#include "tests/DaziruClutter/ImageWriter.h"
#include "tests/Support/TempDir.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace daziru::clutter {
namespace {

using Date = SimilarPhoto::Date;
using std::chrono::seconds;
using test::TempDir;

const Date kNoon = Date(seconds(1'700'000'000));

// The group two pictures make, once listed in each order: neither order may decide it.
std::vector<SimilarPhotoGroup> groupedBothWays(const SimilarPhoto& first, const SimilarPhoto& second) {
    std::vector<SimilarPhotoGroup> groups;
    for (auto photos : {std::vector<SimilarPhoto>{first, second}, {second, first}}) {
        SimilarPhotoFinder::markCopies(photos);
        groups.push_back(SimilarPhotoFinder::makeGroup(std::move(photos)));
    }
    return groups;
}

SimilarPhotoOptions screenOptions(std::vector<std::string> folders = {},
                                  std::string library = "/nowhere.photoslibrary") {
    return SimilarPhotoOptions(std::move(folders), false, std::move(library), 0.3f, 10.0, 1.5f, 50'000, 3000, 64, 2);
}

SimilarPhotoFinder::Analysed analysed(std::string url, std::vector<float> vector,
                                      std::optional<Date> date = std::nullopt,
                                      std::optional<std::string> burst = std::nullopt, bool dateFromImage = true) {
    SimilarPhoto photo;
    photo.url = std::move(url);
    photo.captureDate = date;
    photo.captureDateFromImage = date.has_value() && dateFromImage;
    photo.burstIdentifier = std::move(burst);
    return {std::move(photo), ImageFeature{std::move(vector)}};
}

std::vector<std::vector<std::string>> membersOf(const std::vector<SimilarPhotoGroup>& groups) {
    std::vector<std::vector<std::string>> result;
    for (const auto& group : groups) {
        std::vector<std::string> urls;
        for (const auto& photo : group.photos) urls.push_back(photo.url);
        std::sort(urls.begin(), urls.end());
        result.push_back(urls);
    }
    return result;
}

TEST(SimilarPhotoFinder, JoinsByDistanceAndByBeingTakenTogether) {
    struct Case {
        const char* name;
        float distance;
        std::optional<int> secondsApart; // none: neither has a date
        std::optional<std::string> burstA, burstB;
        bool joined;
        bool datesFromFiles = false; // the dates are the files' births, not the camera's
    };
    const std::vector<Case> cases = {
        {"identical", 0.0f, std::nullopt, {}, {}, true},
        {"at the threshold", 0.3f, std::nullopt, {}, {}, true},
        {"0.4 taken 8 s apart", 0.4f, 8, {}, {}, true},
        {"0.4 taken 20 s apart", 0.4f, 20, {}, {}, false},
        {"0.4 same burst 20 s apart", 0.4f, 20, "B1", "B1", true},
        {"0.4 different bursts 20 s apart", 0.4f, 20, "B1", "B2", false},
        {"0.4 no dates, same burst", 0.4f, std::nullopt, "B1", "B1", true},
        {"0.4 no dates, no burst", 0.4f, std::nullopt, {}, {}, false},
        {"0.46 taken 8 s apart", 0.46f, 8, {}, {}, false},
        {"0.46 same burst", 0.46f, 1, "B1", "B1", false},
        // Files copied or saved together are born together, whatever they show.
        {"0.4 files born 1 s apart", 0.4f, 1, {}, {}, false, true},
        {"0.4 files born 1 s apart, same burst", 0.4f, 1, "B1", "B1", true, true},
        {"0.3 files born 1 s apart", 0.3f, 1, {}, {}, true, true},
    };
    const SimilarPhotoFinder finder(screenOptions(), nullptr);
    for (const auto& c : cases) {
        std::optional<Date> a, b;
        if (c.secondsApart) {
            a = kNoon;
            b = kNoon + seconds(*c.secondsApart);
        }
        auto groups = finder.group({analysed("/p/a.jpg", {0.0f, 0.0f}, a, c.burstA, !c.datesFromFiles),
                                    analysed("/p/b.jpg", {c.distance, 0.0f}, b, c.burstB, !c.datesFromFiles)});
        EXPECT_EQ(groups.size(), c.joined ? 1u : 0u) << c.name;
    }
    // Prints of different lengths never join, whatever else holds.
    EXPECT_TRUE(finder.group({analysed("/p/a.jpg", {0.0f}, kNoon, "B"), analysed("/p/b.jpg", {0.0f, 0.0f}, kNoon, "B")})
                    .empty());
    // Fewer than two photos: no groups.
    EXPECT_TRUE(finder.group({analysed("/p/a.jpg", {0.0f})}).empty());
    EXPECT_TRUE(finder.group({}).empty());
}

TEST(SimilarPhotoFinder, JoinsAreTransitiveAndGroupsAreOrderedBySize) {
    const SimilarPhotoFinder finder(screenOptions(), nullptr);
    auto groups = finder.group({
        analysed("/p/c.jpg", {0.5f}),
        analysed("/p/a.jpg", {0.0f}),
        analysed("/p/b.jpg", {0.25f}),
        analysed("/p/y.jpg", {5.0f}),
        analysed("/p/x.jpg", {5.1f}),
        analysed("/p/alone.jpg", {9.0f}),
    });
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(membersOf(groups)[0], (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}));
    EXPECT_EQ(membersOf(groups)[1], (std::vector<std::string>{"/p/x.jpg", "/p/y.jpg"}));
}

// Photo 0 and the last photo look the same; every other photo is far from all. With 3,000 photos
// every pair meets; with 3,001 only the 64 successors in capture order do.
TEST(SimilarPhotoFinder, ComparesAllPairsUpToTheLimitAndANeighbourWindowAbove) {
    const SimilarPhotoFinder finder(screenOptions(), nullptr);
    for (int count : {3000, 3001}) {
        std::vector<SimilarPhotoFinder::Analysed> photos;
        for (int i = 0; i < count; ++i) {
            const float value = (i == 0 || i == count - 1) ? 0.0f : 10.0f * static_cast<float>(i);
            photos.push_back(analysed("/p/" + std::to_string(i) + ".jpg", {value}, kNoon + seconds(100 * i)));
        }
        auto groups = finder.group(std::move(photos));
        EXPECT_EQ(groups.size(), count == 3000 ? 1u : 0u) << count;
    }
}

TEST(SimilarPhotoFinder, BestShotRanksByResolutionSharpnessAndSize) {
    auto photo = [](std::string url, int side, double sharpness, std::int64_t size, bool library = false) {
        SimilarPhoto p;
        p.url = std::move(url);
        p.pixelWidth = side;
        p.pixelHeight = side;
        p.sharpness = sharpness;
        p.fileSize = size;
        p.isInPhotosLibrary = library;
        return p;
    };
    // Sharpest, but another member has the larger file.
    auto sharp =
        SimilarPhotoFinder::makeGroup({photo("/p/big.jpg", 100, 10, 9000), photo("/p/sharp.jpg", 100, 50, 1000)});
    EXPECT_EQ(sharp.best, "/p/sharp.jpg");
    EXPECT_EQ(sharp.bestReasons, std::vector<BestShotReason>{BestShotReason::sharpest});
    EXPECT_EQ(sharp.suggestedRemovals, std::vector<std::string>{"/p/big.jpg"});
    // Also strictly the most pixels.
    auto both = SimilarPhotoFinder::makeGroup({photo("/p/a.jpg", 100, 10, 9000), photo("/p/b.jpg", 200, 50, 1000)});
    EXPECT_EQ(both.bestReasons,
              (std::vector<BestShotReason>{BestShotReason::sharpest, BestShotReason::highestResolution}));
    // A tie on every measure: the smaller path wins, for no particular reason.
    auto tie = SimilarPhotoFinder::makeGroup({photo("/p/z.jpg", 100, 10, 500), photo("/p/m.jpg", 100, 10, 500)});
    EXPECT_EQ(tie.best, "/p/m.jpg");
    EXPECT_EQ(tie.photos.front().url, "/p/m.jpg");
    EXPECT_EQ(tie.bestReasons, std::vector<BestShotReason>{BestShotReason::bestOverall});
    // Photos inside the Photos library are never suggested, though one may be the best.
    auto library = SimilarPhotoFinder::makeGroup(
        {photo("/p/best.jpg", 300, 90, 9000), photo("/L.photoslibrary/originals/1.jpg", 100, 10, 500, true)});
    EXPECT_TRUE(library.suggestedRemovals.empty());
    auto libraryBest = SimilarPhotoFinder::makeGroup(
        {photo("/p/worse.jpg", 100, 10, 500), photo("/L.photoslibrary/originals/1.jpg", 300, 90, 9000, true)});
    EXPECT_EQ(libraryBest.best, "/L.photoslibrary/originals/1.jpg");
    EXPECT_EQ(libraryBest.suggestedRemovals, std::vector<std::string>{"/p/worse.jpg"});
    // Nothing measured at all still gives a ranking, not a division by zero.
    auto blank = SimilarPhotoFinder::makeGroup({photo("/p/b.jpg", 0, 0, 0), photo("/p/a.jpg", 0, 0, 0)});
    EXPECT_EQ(blank.best, "/p/a.jpg");
}

// The photos measured as the finder measures them, ranked as one group.
SimilarPhotoGroup rankedGroup(const std::vector<std::string>& paths) {
    std::vector<SimilarPhoto> photos;
    for (const auto& path : paths) photos.push_back(*ImageMetrics::photo(path));
    SimilarPhotoFinder::markCopies(photos);
    return SimilarPhotoFinder::makeGroup(std::move(photos));
}

TEST(SimilarPhotoFinder, TheOriginalOutranksItsCopiesSavedAgainOrResized) {
    // Each row: an original saved at one quality and a copy of it made from its decoded pixels,
    // at a lower quality (a messenger's or a web page's copy) and or a smaller size.
    struct Row {
        int original;
        int copy;
        int copyWidth; // the original is 256 wide
    };
    TempDir dir;
    int seed = 0;
    for (const Row& row : {Row{95, 75, 256}, Row{90, 60, 256}, Row{80, 60, 256}, Row{75, 50, 256}, Row{75, 60, 256},
                           Row{90, 90, 192}, Row{75, 60, 128}}) {
        for (int picture = 0; picture < 2; ++picture, ++seed) {
            const auto original = (dir / ("original" + std::to_string(seed) + ".jpg")).string();
            const auto copy = (dir / ("copy" + std::to_string(seed) + ".jpg")).string();
            test::writeJpeg(original, test::photoLikeImage(256, 192, seed), row.original);
            const RGBImage pixels = ImageDecoder::decode(original, 256)->thumbnail;
            test::writeJpeg(copy, resized(pixels, row.copyWidth, row.copyWidth * 3 / 4), row.copy);
            auto group = rankedGroup({copy, original});
            const std::string label = std::to_string(row.original) + " against " + std::to_string(row.copy) + " at " +
                                      std::to_string(row.copyWidth) + ", picture " + std::to_string(picture);
            EXPECT_EQ(group.best, original) << label;
            EXPECT_EQ(group.suggestedRemovals, std::vector<std::string>{copy}) << label;
        }
    }
}

// Sets made as people make them from a photograph: the original (or the sharp, clean frame of a
// burst) is the best shot whatever the other's setting, colour sampling, size in bytes or second.
TEST(SimilarPhotoFinder, TheBestShotIsTheOriginalThenTheSharpCleanFrame) {
    enum class Make { savedAgain, savedAgainFullColour, convertedToPng, blurredFrame, grainyFrame };
    struct Row {
        const char* name;
        int quality;      // the original's, or the sharp and clean frame's
        int otherQuality; // the copy's, or the other frame's
        Make make;
        bool originalExif, otherExif;
    };
    const std::vector<Row> rows = {
        {"saved again at a higher setting", 75, 95, Make::savedAgain, true, true},
        {"saved again at a higher setting, without EXIF", 75, 95, Make::savedAgain, true, false},
        {"saved again at a higher setting, neither with EXIF", 75, 95, Make::savedAgain, false, false},
        {"saved again at a lower setting", 92, 70, Make::savedAgain, true, false},
        {"saved again at the same setting", 75, 75, Make::savedAgain, false, false},
        {"saved again at the same setting with EXIF", 80, 80, Make::savedAgain, true, true},
        {"the same setting in full colour (4:4:4)", 75, 75, Make::savedAgainFullColour, true, true},
        {"converted to PNG", 85, 0, Make::convertedToPng, false, false},
        {"converted to PNG, the JPEG with EXIF", 75, 0, Make::convertedToPng, true, false},
        {"a burst's blurred frame saved at a higher setting", 80, 95, Make::blurredFrame, true, true},
        {"a burst's grainy frame", 85, 85, Make::grainyFrame, true, true},
        {"a burst's grainy frame saved at a higher setting", 80, 95, Make::grainyFrame, true, true},
    };
    TempDir dir;
    int count = 0;
    for (const Row& row : rows) {
        for (int seed = 0; seed < 2; ++seed, ++count) {
            const std::string stem = (dir / ("set" + std::to_string(count))).string();
            const std::string original = stem + "-original.jpg";
            std::string other = stem + (row.make == Make::convertedToPng ? "-copy.png" : "-other.jpg");
            const RGBImage scene = test::photoLikeImage(256, 192, 11 + seed);
            const auto exif = [](bool with) {
                return with ? test::exifBlock({.dateTimeOriginal = "2024:05:18 10:21:07", .camera = true})
                            : std::vector<unsigned char>{};
            };
            test::writeJpeg(original, scene, row.quality, exif(row.originalExif));
            const RGBImage saved = ImageDecoder::decode(original, 256)->thumbnail;
            switch (row.make) {
            case Make::savedAgain:
                test::writeJpeg(other, saved, row.otherQuality, exif(row.otherExif));
                break;
            case Make::savedAgainFullColour:
                test::writeJpeg(other, saved, row.otherQuality, exif(row.otherExif), true);
                break;
            case Make::convertedToPng:
                test::writePng(other, saved);
                break;
            case Make::blurredFrame:
                test::writeJpeg(other, test::blurredOnce(scene), row.otherQuality, exif(row.otherExif));
                break;
            case Make::grainyFrame:
                test::writeJpeg(other, test::withGrain(scene, 24, static_cast<std::uint32_t>(seed)), row.otherQuality,
                                exif(row.otherExif));
                break;
            }
            const SimilarPhoto first = *ImageMetrics::photo(original), second = *ImageMetrics::photo(other);
            for (const SimilarPhotoGroup& group : groupedBothWays(first, second)) {
                EXPECT_EQ(group.best, original) << row.name << ", picture " << seed;
                const auto& reasons = group.bestReasons;
                EXPECT_TRUE(std::find(reasons.begin(), reasons.end(), BestShotReason::largestFile) == reasons.end())
                    << row.name << ", picture " << seed;
                const bool copy = row.make == Make::savedAgain || row.make == Make::savedAgainFullColour ||
                                  row.make == Make::convertedToPng;
                EXPECT_EQ(!reasons.empty() && reasons.front() == BestShotReason::original, copy)
                    << row.name << ", picture " << seed;
            }
        }
    }
}

// A picture enlarged from another holds nothing the smaller one lacks: the smaller is the original
// whatever the enlargement's ratio, filter or setting. A larger picture that the smaller one was
// made from stays the best shot, also when it was itself resized from a JPEG before it was saved
// (as downloaded pictures are), which leaves periods of its own.
TEST(SimilarPhotoFinder, AnEnlargementIsACopyOfThePictureItCameFrom) {
    using test::Resampling;
    struct Row {
        const char* name;
        int percent; // the larger picture's sides against the smaller's
        Resampling filter;
        int quality, otherQuality;  // the original's and the other's
        bool enlarged;              // the larger picture is the copy; else the smaller one is
        int smallWidth = 400;       // the smaller picture's; an enlargement by little needs more to show
        bool fullColour = false;    // the other saved with full-resolution colour
        bool resizedBefore = false; // the original resized to 62.5 % from a JPEG before it was saved
    };
    const std::vector<Row> rows = {
        {"enlarged to 125 % (bicubic)", 125, Resampling::bicubic, 90, 90, true, 720},
        {"enlarged to 150 % (bilinear) at a higher setting", 150, Resampling::bilinear, 85, 95, true},
        {"enlarged to 200 % (Lanczos)", 200, Resampling::lanczos, 80, 85, true},
        {"enlarged to 250 % (bicubic)", 250, Resampling::bicubic, 90, 90, true},
        {"enlarged to 150 % (bicubic) in full colour", 150, Resampling::bicubic, 80, 92, true, 400, true},
        {"enlarged to 250 % (Lanczos) at a lower setting", 250, Resampling::lanczos, 95, 75, true},
        {"a copy at 80 % (bilinear)", 125, Resampling::bilinear, 90, 90, false},
        {"a copy at 67 % (Lanczos)", 150, Resampling::lanczos, 85, 95, false},
        {"a copy at 50 % (bicubic)", 200, Resampling::bicubic, 90, 85, false},
        {"a copy at 40 % (Lanczos)", 250, Resampling::lanczos, 90, 90, false},
        {"a copy at 80 % of a resized picture", 125, Resampling::lanczos, 90, 90, false, 400, false, true},
        {"a copy at 40 % of a resized picture", 250, Resampling::bicubic, 90, 90, false, 400, false, true},
    };
    TempDir dir;
    int count = 0;
    for (const Row& row : rows) {
        const std::string stem = (dir / ("set" + std::to_string(count++))).string();
        const std::string original = stem + "-original.jpg", other = stem + "-other.jpg";
        const int width = row.enlarged ? row.smallWidth : row.smallWidth * row.percent / 100;
        const int height = width * 3 / 4;
        if (row.resizedBefore) {
            test::writeJpeg(original, test::photoLikeImage(width * 8 / 5, height * 8 / 5, count), 90);
            const RGBImage before = ImageDecoder::decode(original, width * 8 / 5)->thumbnail;
            test::writeJpeg(original, test::resampled(before, width, height, Resampling::lanczos), row.quality);
        } else {
            test::writeJpeg(original, test::photoLikeImage(width, height, count), row.quality);
        }
        const RGBImage saved = ImageDecoder::decode(original, width)->thumbnail;
        const int otherWidth = row.enlarged ? width * row.percent / 100 : row.smallWidth;
        test::writeJpeg(other, test::resampled(saved, otherWidth, otherWidth * 3 / 4, row.filter), row.otherQuality, {},
                        row.fullColour);
        const SimilarPhoto first = *ImageMetrics::photo(original), second = *ImageMetrics::photo(other);
        for (const SimilarPhotoGroup& group : groupedBothWays(first, second)) {
            EXPECT_EQ(group.best, original) << row.name;
            EXPECT_EQ(group.bestReasons.front() == BestShotReason::original, row.enlarged) << row.name;
        }
    }
}

// Real photographs (Debian's mate-backgrounds), each beside what people make of it: a crop, a
// sharpened or unsharp-masked re-save, enlargements that repeat pixels, a re-save at the
// same setting (also in full colour) with the EXIF kept, and a burst's frame with light grain. The
// photograph leads whichever file is older and in whichever order the group lists them. One test
// per photograph: together they took 40 % of their time-out on a loaded machine.
class WhatIsMadeFromARealPhotograph : public ::testing::TestWithParam<const char*> {};

TEST_P(WhatIsMadeFromARealPhotograph, NeverLeadsIt) {
    const auto source = std::filesystem::path("/usr/share/backgrounds/mate/nature") / GetParam();
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "mate-backgrounds is not installed (scripts/bootstrap installs it)";
    using test::Resampling;
    enum class Make {
        crop,
        unsharpMask,
        sharpen,
        enlarge,
        savedAgain,
        savedAgainFullColour,
        grainyFrame,
        blurredFrame
    };
    struct Row {
        const char* name;
        Make make;
        int quality;   // the other's
        bool madeFrom; // the other was made from the photograph (else it is another frame of it)
        int percent = 100;
        Resampling filter = Resampling::lanczos;
        double blur = 0; // a burst's blurred frame: the Gaussian's sigma (pixels) over the photograph's
        double soft = 0; // the photograph itself made softer (a hazy, smooth scene) by such a sigma
    };
    const std::vector<Row> rows = {
        {"a 92 % crop saved at 92", Make::crop, 92, true},
        {"an unsharp-masked re-save", Make::unsharpMask, 90, true},
        {"a sharpened re-save at a higher setting", Make::sharpen, 95, true},
        {"enlarged to 110 % by repeating pixels", Make::enlarge, 90, true, 110, Resampling::point},
        {"enlarged to 150 % by repeating pixels", Make::enlarge, 90, true, 150, Resampling::point},
        {"saved again at the same setting", Make::savedAgain, 90, true},
        {"saved again at the same setting in full colour (4:4:4)", Make::savedAgainFullColour, 90, true},
        {"a burst's frame with light grain", Make::grainyFrame, 90, false},
        {"a burst's soft frame and one blurred further, saved at a higher setting", Make::blurredFrame, 95, false, 100,
         Resampling::lanczos, 1.5, 1.8},
    };
    const auto exif = test::exifBlock({.dateTimeOriginal = "2024:05:18 10:21:07", .camera = true});
    TempDir dir;
    int count = 0;
    const RGBImage scene = ImageDecoder::decode(source.string(), 800)->thumbnail;
    for (const Row& row : rows) {
        const std::string stem = (dir / ("set" + std::to_string(count++))).string();
        const std::string original = stem + "-original.jpg", other = stem + "-other.jpg";
        const RGBImage shot = row.soft > 0 ? test::convolved(scene, test::gaussianKernel(row.soft)) : scene;
        test::writeJpeg(original, shot, row.make == Make::blurredFrame ? 80 : 90, exif);
        const RGBImage saved = ImageDecoder::decode(original, 800)->thumbnail;
        const int w = saved.width, h = saved.height;
        switch (row.make) {
        case Make::crop:
            test::writeJpeg(other, test::croppedTo(saved, w / 25, h / 25, w * 92 / 100, h * 92 / 100), row.quality,
                            exif);
            break;
        case Make::unsharpMask:
            test::writeJpeg(other, test::unsharpMasked(saved, 1.0, 1.0), row.quality, exif);
            break;
        case Make::sharpen:
            test::writeJpeg(other, test::unsharpMasked(saved, 0.7, 2.0), row.quality, exif);
            break;
        case Make::enlarge:
            test::writeJpeg(other, test::resampled(saved, w * row.percent / 100, h * row.percent / 100, row.filter),
                            row.quality, exif);
            break;
        case Make::savedAgain:
            test::writeJpeg(other, saved, row.quality, exif);
            break;
        case Make::savedAgainFullColour:
            test::writeJpeg(other, saved, row.quality, exif, true);
            break;
        case Make::grainyFrame:
            test::writeJpeg(other, test::withGaussianGrain(scene, 3.0, static_cast<std::uint32_t>(count)), row.quality,
                            exif);
            break;
        case Make::blurredFrame:
            test::writeJpeg(other, test::convolved(shot, test::gaussianKernel(row.blur)), row.quality, exif);
            break;
        }
        const std::string label = row.name + std::string(", ") + source.filename().string();
        SimilarPhoto first = *ImageMetrics::photo(original), second = *ImageMetrics::photo(other);
        for (const bool otherOlder : {false, true}) {
            first.fileCreated = kNoon + seconds(otherOlder ? 60 : 0);
            second.fileCreated = kNoon + seconds(otherOlder ? 0 : 60);
            for (const SimilarPhotoGroup& group : groupedBothWays(first, second)) {
                const std::string where = label + (otherOlder ? ", the other older" : ", the photograph older");
                EXPECT_EQ(group.best, original) << where;
                EXPECT_EQ(group.suggestedRemovals, std::vector<std::string>{other}) << where;
                EXPECT_EQ(group.bestReasons.front() == BestShotReason::original, row.madeFrom) << where;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Each, WhatIsMadeFromARealPhotograph, ::testing::Values("Aqua.jpg", "LadyBird.jpg", "Wood.jpg"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

namespace {

struct Enlargement {
    const char* name;
    int percent;
    test::Resampling filter;
};

// Each enlargement of the photograph `original` (read back as `saved`) stays the copy though its
// file is the older, in whichever order the group lists the two.
void expectEnlargementsNeverLead(const std::string& original, const RGBImage& saved,
                                 const std::vector<Enlargement>& rows, const std::vector<unsigned char>& exif,
                                 const TempDir& dir) {
    const SimilarPhoto photograph = *ImageMetrics::photo(original);
    int count = 0;
    for (const Enlargement& row : rows) {
        const std::string other = (dir / ("other" + std::to_string(count++) + ".jpg")).string();
        test::writeJpeg(
            other,
            test::resampled(saved, saved.width * row.percent / 100, saved.height * row.percent / 100, row.filter), 90,
            exif);
        SimilarPhoto first = photograph, second = *ImageMetrics::photo(other);
        first.fileCreated = kNoon + seconds(60);
        second.fileCreated = kNoon;
        for (const SimilarPhotoGroup& group : groupedBothWays(first, second)) {
            EXPECT_EQ(group.best, original) << row.name;
            EXPECT_EQ(group.bestReasons.front(), BestShotReason::original) << row.name;
        }
    }
}

} // namespace

// A real photograph beside enlargements of it by a little (110 and 125 %) or by 175 % repeating
// pixels, which leave only a faint trace of the resampling: each is still the copy, though its file
// is older, in whichever order the group lists them.
TEST(SimilarPhotoFinder, ASlightEnlargementOfARealPhotographNeverLeadsIt) {
    // A smooth scene of sea and sky: the least detail for a trace to show in.
    const auto source = std::filesystem::path("/usr/share/backgrounds/mate/nature/Aqua.jpg");
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "mate-backgrounds is not installed (scripts/bootstrap installs it)";
    using test::Resampling;
    const auto exif = test::exifBlock({.dateTimeOriginal = "2024:05:18 10:21:07", .camera = true});
    TempDir dir;
    const RGBImage scene = ImageDecoder::decode(source.string(), 1600)->thumbnail;
    const std::string original = (dir / "original.jpg").string();
    test::writeJpeg(original, scene, 90, exif);
    expectEnlargementsNeverLead(original, ImageDecoder::decode(original, 1600)->thumbnail,
                                {
                                    {"enlarged to 110 % (Lanczos)", 110, Resampling::lanczos},
                                    {"enlarged to 110 % (bicubic)", 110, Resampling::bicubic},
                                    {"enlarged to 110 % (bilinear)", 110, Resampling::bilinear},
                                    {"enlarged to 125 % (Lanczos)", 125, Resampling::lanczos},
                                    {"enlarged to 125 % (bicubic)", 125, Resampling::bicubic},
                                    {"enlarged to 175 % by repeating pixels", 175, Resampling::point},
                                },
                                exif, dir);
}

// A real photograph saved again at its own setting with its EXIF kept, as an editor saves it: the
// sampled blocks of these smooth or finely patterned scenes hardly move, so only the whole pictures,
// saved once more, tell the copy (nearer to what the setting keeps) from the photograph, whichever
// file is older and in whichever order the group lists them. Also when both were saved with the
// fast integer transform, as ImageMagick saves: the meadow's clipped greens then leave its luma
// hardly nearer, and its colour tells.
TEST(SimilarPhotoFinder, ASameSettingReSaveOfARealPhotographNeverLeadsIt) {
    struct Row {
        const char* source;
        int quality;
        int side;
        J_DCT_METHOD transform = JDCT_ISLOW;
    };
    const std::vector<Row> rows = {
        {"Blinds.jpg", 80, 1200},
        {"RainDrops.jpg", 80, 1200},
        {"GreenMeadow.jpg", 80, 1200},
        {"GreenMeadow.jpg", 80, 1216, JDCT_IFAST},
    };
    const auto exif = test::exifBlock({.dateTimeOriginal = "2024:05:18 10:21:07", .camera = true});
    TempDir dir;
    int count = 0;
    for (const Row& row : rows) {
        const auto source = std::filesystem::path("/usr/share/backgrounds/mate/nature") / row.source;
        if (!std::filesystem::exists(source)) GTEST_SKIP() << "mate-backgrounds is not installed";
        const std::string original = (dir / ("original" + std::to_string(count) + ".jpg")).string();
        const std::string other = (dir / ("other" + std::to_string(count++) + ".jpg")).string();
        test::writeJpeg(original, ImageDecoder::decode(source.string(), row.side)->thumbnail, row.quality, exif, false,
                        row.transform);
        test::writeJpeg(other, test::readJpegAsEditorsDo(original), row.quality, exif, false, row.transform);
        SimilarPhoto first = *ImageMetrics::photo(original), second = *ImageMetrics::photo(other);
        for (const bool otherOlder : {false, true}) {
            first.fileCreated = kNoon + seconds(otherOlder ? 60 : 0);
            second.fileCreated = kNoon + seconds(otherOlder ? 0 : 60);
            for (const SimilarPhotoGroup& group : groupedBothWays(first, second)) {
                const std::string where =
                    row.source + std::string(otherOlder ? ", the copy older" : ", the copy newer");
                EXPECT_EQ(group.best, original) << where;
                EXPECT_EQ(group.suggestedRemovals, std::vector<std::string>{other}) << where;
                EXPECT_EQ(group.bestReasons.front(), BestShotReason::original) << where;
            }
        }
    }
}

// A photograph of an odd size enlarged to 110 % with each side rounded down to whole pixels, so
// that neither side's ratio is quite 1.1: still read as an enlargement, its file older. Repeating
// pixels, the repeated line drifts by several lines along either side from where 11 lines for 10
// would put it.
TEST(SimilarPhotoFinder, ASlightEnlargementRoundedShortNeverLeads) {
    using test::Resampling;
    struct Row {
        const char* source;
        std::vector<Enlargement> enlargements;
    };
    const std::vector<Row> rows = {
        {"LadyBird.jpg", {{"bicubic", 110, Resampling::bicubic}, {"bilinear", 110, Resampling::bilinear}}},
        {"GreenMeadow.jpg", {{"repeating pixels", 110, Resampling::point}}},
    };
    const auto exif = test::exifBlock({.dateTimeOriginal = "2024:05:18 10:21:07", .camera = true});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        const auto source = std::filesystem::path("/usr/share/backgrounds/mate/nature") / row.source;
        if (!std::filesystem::exists(source)) GTEST_SKIP() << "mate-backgrounds is not installed";
        TempDir dir;
        const RGBImage scene = ImageDecoder::decode(source.string(), 1600)->thumbnail;
        ASSERT_GE(scene.width, 1216);
        ASSERT_GE(scene.height, 973);
        // 1216 × 973 enlarged by 110 % and rounded down make 1337 × 1070: ratios of 1.0995 and 1.0997.
        const std::string original = (dir / "original.jpg").string();
        test::writeJpeg(original, test::croppedTo(scene, 0, 0, 1216, 973), 90, exif);
        const RGBImage saved = ImageDecoder::decode(original, 1216)->thumbnail;
        ASSERT_EQ(saved.height, 973);
        expectEnlargementsNeverLead(original, saved, row.enlargements, exif, dir);
    }
}

// Real photographs beside a copy enlarged by 110 % with the Lanczos filter, whose trace is faint in
// these soft scenes, and beside a copy shrunk to 87 % of a photograph that was itself resized before
// it was saved (its own resize leaves peaks of its own where an enlargement's would lie): the
// photograph leads either way, also when the copy's file is the older.
TEST(SimilarPhotoFinder, ASlightEnlargementIsToldFromAPhotographResizedBeforeItWasSaved) {
    using test::Resampling;
    struct Row {
        const char* source;
        int side;     // the photograph's longest side
        int percent;  // the copy's sides against the photograph's
        bool resized; // the photograph resized to 95 % from the source before it was saved
    };
    const std::vector<Row> rows = {
        {"TwoWings.jpg", 1600, 110, false},
        {"FreshFlower.jpg", 1520, 110, false},
        {"FreshFlower.jpg", 1520, 87, true},
    };
    const auto exif = test::exifBlock({.dateTimeOriginal = "2024:05:18 10:21:07", .camera = true});
    TempDir dir;
    int count = 0;
    for (const Row& row : rows) {
        const auto source = std::filesystem::path("/usr/share/backgrounds/mate/nature") / row.source;
        if (!std::filesystem::exists(source)) GTEST_SKIP() << "mate-backgrounds is not installed";
        const std::string label = row.source + std::string(" at ") + std::to_string(row.percent) + " %";
        const std::string original = (dir / ("original" + std::to_string(count) + ".jpg")).string();
        const std::string other = (dir / ("other" + std::to_string(count++) + ".jpg")).string();
        RGBImage scene = ImageDecoder::decode(source.string(), row.side * 100 / (row.resized ? 95 : 100))->thumbnail;
        if (row.resized) {
            scene = test::resampled(scene, scene.width * 95 / 100, scene.height * 95 / 100, Resampling::lanczos);
        }
        test::writeJpeg(original, scene, 90, exif);
        const RGBImage saved = ImageDecoder::decode(original, row.side)->thumbnail;
        test::writeJpeg(other,
                        test::resampled(saved, saved.width * row.percent / 100, saved.height * row.percent / 100,
                                        Resampling::lanczos),
                        90, exif);
        SimilarPhoto first = *ImageMetrics::photo(original), second = *ImageMetrics::photo(other);
        first.fileCreated = kNoon + seconds(60);
        second.fileCreated = kNoon;
        for (const SimilarPhotoGroup& group : groupedBothWays(first, second)) {
            EXPECT_EQ(group.best, original) << label;
            EXPECT_EQ(group.suggestedRemovals, std::vector<std::string>{other}) << label;
        }
    }
}

// A real photograph stored with its colour at half resolution (4:2:0), saved again at the same
// setting in full colour (4:4:4) with its EXIF, as converters do: the copy holds the photograph's
// luma all but unchanged, so only its colour, exactly the photograph's upsampled, tells it, also
// when its file is older. A photograph stored in full colour and saved again with its colour
// halved stays the original (its colour is its own): the mend must not turn those around.
TEST(SimilarPhotoFinder, AFullColourSaveOfARealPhotographNeverLeadsIt) {
    struct Row {
        const char* name;
        const char* source;
        bool fullColourCopy; // else the photograph is in full colour and the copy halves it
        int quality;
    };
    const std::vector<Row> rows = {
        {"a full-colour copy at 75", "Aqua.jpg", true, 75},
        {"a full-colour copy at 75", "LadyBird.jpg", true, 75},
        {"a full-colour photograph saved with its colour halved", "LadyBird.jpg", false, 75},
        {"a full-colour photograph saved with its colour halved", "Wood.jpg", false, 90},
    };
    const auto exif = test::exifBlock({.dateTimeOriginal = "2024:05:18 10:21:07", .camera = true});
    TempDir dir;
    int count = 0;
    for (const Row& row : rows) {
        const auto source = std::filesystem::path("/usr/share/backgrounds/mate/nature") / row.source;
        if (!std::filesystem::exists(source)) GTEST_SKIP() << "mate-backgrounds is not installed";
        const std::string label = row.name + std::string(", ") + row.source;
        const std::string original = (dir / ("original" + std::to_string(count) + ".jpg")).string();
        const std::string other = (dir / ("other" + std::to_string(count++) + ".jpg")).string();
        const RGBImage scene = ImageDecoder::decode(source.string(), 1000)->thumbnail;
        test::writeJpeg(original, scene, row.quality, exif, !row.fullColourCopy);
        test::writeJpeg(other, test::readJpegAsEditorsDo(original), row.quality, exif, row.fullColourCopy);
        // The copy older, where only the picture data can tell; a halving copy younger, as it is.
        SimilarPhoto first = *ImageMetrics::photo(original), second = *ImageMetrics::photo(other);
        first.fileCreated = kNoon + seconds(row.fullColourCopy ? 60 : 0);
        second.fileCreated = kNoon + seconds(row.fullColourCopy ? 0 : 60);
        for (const SimilarPhotoGroup& group : groupedBothWays(first, second)) {
            EXPECT_EQ(group.best, original) << label;
            EXPECT_EQ(group.suggestedRemovals, std::vector<std::string>{other}) << label;
        }
    }
}

// Two files holding the same picture data (one copied, or only its metadata changed): neither was
// saved from the other, so neither is called the original; the earlier capture, else the earlier
// file, leads and is named as the reason.
TEST(SimilarPhotoFinder, OfIdenticalDataTheEarlierLeadsAndNeitherIsTheOriginal) {
    const auto source = std::filesystem::path("/usr/share/backgrounds/mate/nature/Garden.jpg");
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "mate-backgrounds is not installed";
    const RGBImage scene = ImageDecoder::decode(source.string(), 640)->thumbnail;
    struct Row {
        const char* name;
        const char* firstTaken; // nullptr: no EXIF
        const char* secondTaken;
        bool firstCreatedEarlier;
        bool firstLeads;
        BestShotReason reason;
    };
    using R = BestShotReason;
    const std::vector<Row> rows = {
        {"one file copied, the first created earlier", "2024:05:18 10:21:07", "2024:05:18 10:21:07", true, true,
         R::createdFirst},
        {"one file copied, the second created earlier", "2024:05:18 10:21:07", "2024:05:18 10:21:07", false, false,
         R::createdFirst},
        {"the capture time changed, the first taken earlier", "2024:05:18 10:21:07", "2024:05:18 11:00:00", false, true,
         R::takenFirst},
        {"the capture time changed, the second taken earlier", "2024:05:18 12:00:00", "2024:05:18 10:21:07", true,
         false, R::takenFirst},
    };
    TempDir dir;
    int count = 0;
    for (const Row& row : rows) {
        const std::string first = (dir / ("first" + std::to_string(count) + ".jpg")).string();
        const std::string second = (dir / ("second" + std::to_string(count++) + ".jpg")).string();
        test::writeJpeg(first, scene, 88, test::exifBlock({.dateTimeOriginal = row.firstTaken, .camera = true}));
        test::writeJpeg(second, scene, 88, test::exifBlock({.dateTimeOriginal = row.secondTaken, .camera = true}));
        SimilarPhoto a = *ImageMetrics::photo(first), b = *ImageMetrics::photo(second);
        a.fileCreated = kNoon + seconds(row.firstCreatedEarlier ? 0 : 30);
        b.fileCreated = kNoon + seconds(row.firstCreatedEarlier ? 30 : 0);
        for (auto photos : {std::vector<SimilarPhoto>{a, b}, {b, a}}) {
            SimilarPhotoFinder::markCopies(photos);
            const SimilarPhotoGroup group = SimilarPhotoFinder::makeGroup(std::move(photos));
            EXPECT_EQ(group.best, row.firstLeads ? first : second) << row.name;
            EXPECT_EQ(group.bestReasons, std::vector<BestShotReason>{row.reason}) << row.name;
        }
    }
}

TEST(SimilarPhotoFinder, CopiesNeverLeadAndGrainDoesNotCountAsDetail) {
    auto photo = [](std::string url, double sharpness, double noise, bool copy = false, int side = 400) {
        SimilarPhoto p;
        p.url = std::move(url);
        p.pixelWidth = side;
        p.pixelHeight = side;
        p.sharpness = sharpness;
        p.noise = noise;
        p.savedFromAnother = copy;
        p.fileSize = static_cast<std::int64_t>(sharpness);
        return p;
    };
    struct Case {
        const char* name;
        std::vector<SimilarPhoto> photos;
        std::string best;
        std::vector<BestShotReason> reasons;
    };
    using R = BestShotReason;
    const std::vector<Case> cases = {
        {"a sharper, bigger copy",
         {photo("/p/copy.jpg", 9000, 2, true, 800), photo("/p/original.jpg", 5000, 2)},
         "/p/original.jpg",
         {R::original}},
        {"grain adds a little sharpness",
         {photo("/p/grainy.jpg", 11000, 9), photo("/p/clean.jpg", 10000, 2)},
         "/p/clean.jpg",
         {R::sharpest}},
        {"grain adds much to a soft picture",
         {photo("/p/grainy.jpg", 1490, 8), photo("/p/clean.jpg", 1300, 2)},
         "/p/clean.jpg",
         {R::sharpest}},
        {"a clearly sharper grainy frame",
         {photo("/p/grainy.jpg", 13000, 9), photo("/p/clean.jpg", 10000, 2)},
         "/p/grainy.jpg",
         {R::sharpest, R::largestFile}},
        {"a little noisier is no grain",
         {photo("/p/sharp.jpg", 11000, 4), photo("/p/soft.jpg", 10000, 2)},
         "/p/sharp.jpg",
         {R::sharpest, R::largestFile}},
    };
    for (const Case& c : cases) {
        const SimilarPhotoGroup group = SimilarPhotoFinder::makeGroup(c.photos);
        EXPECT_EQ(group.best, c.best) << c.name;
        EXPECT_EQ(group.bestReasons, c.reasons) << c.name;
    }
}

// Prints by file name; names missing from the table fail like a print that cannot be made.
class TableFeatures : public ImageFeatureProviding {
public:
    explicit TableFeatures(std::map<std::string, std::vector<float>> table) : table_(std::move(table)) {}
    ImageFeature feature(const std::string& path) const override {
        calls.fetch_add(1);
        auto found = table_.find(std::filesystem::path(path).filename().string());
        if (found == table_.end()) throw ImageFeatureError(ImageFeatureErrorCode::noObservation);
        return ImageFeature{found->second};
    }
    mutable std::atomic<int> calls{0};

private:
    std::map<std::string, std::vector<float>> table_;
};

void writePhoto(const std::filesystem::path& path, int seed) {
    std::filesystem::create_directories(path.parent_path());
    test::writeJpeg(path.string(), test::patternImage(64, 48, seed));
}

// A burst's frames all meet one another, which takes a while: the comparison tells as each
// member's pairs are settled, in the group's order, and stops part way when asked.
TEST(SimilarPhotoFinder, AGroupsComparisonTellsAsItGoesAndStopsWhenAsked) {
    TempDir dir;
    std::vector<SimilarPhoto> photos;
    std::vector<std::string> urls;
    for (int frame = 0; frame < 5; ++frame) {
        const auto path = (dir / ("frame" + std::to_string(frame) + ".jpg")).string();
        test::writeJpeg(path, test::photoLikeImage(256, 192, 40 + frame), 85);
        photos.push_back(*ImageMetrics::photo(path));
        urls.push_back(path);
    }
    std::vector<std::string> compared;
    auto whole = photos;
    SimilarPhotoFinder::markCopies(whole, {}, [&](const SimilarPhoto& photo) { compared.push_back(photo.url); });
    EXPECT_EQ(compared, urls);

    std::stop_source stop;
    compared.clear();
    auto part = photos;
    EXPECT_THROW(SimilarPhotoFinder::markCopies(part, stop.get_token(),
                                                [&](const SimilarPhoto& photo) {
                                                    compared.push_back(photo.url);
                                                    if (compared.size() == 2) stop.request_stop();
                                                }),
                 platform::CancellationError);
    EXPECT_EQ(compared, std::vector<std::string>(urls.begin(), urls.begin() + 2));

    // Grouping stops as well, once its analysis is done.
    std::vector<SimilarPhotoFinder::Analysed> analysedPhotos;
    for (const auto& photo : photos) analysedPhotos.push_back({photo, ImageFeature{{0.0f}}});
    const SimilarPhotoFinder finder(screenOptions(), nullptr);
    compared.clear();
    EXPECT_EQ(
        finder.group(analysedPhotos, {}, [&](const SimilarPhoto& photo) { compared.push_back(photo.url); }).size(), 1u);
    EXPECT_EQ(compared.size(), urls.size());
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(finder.group(analysedPhotos, stopped.get_token()), platform::CancellationError);
}

TEST(SimilarPhotoFinder, FindImagesAnalysesEachFileAndReportsEveryOne) {
    TempDir dir;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "noprint.jpg"}) writePhoto(dir / name, name[0]);
    dir.writeFile("broken.jpg", "not an image");
    auto features = std::make_shared<TableFeatures>(std::map<std::string, std::vector<float>>{
        {"a.jpg", {0.0f}}, {"b.jpg", {0.1f}}, {"c.jpg", {7.0f}}, {"broken.jpg", {0.0f}}});
    SimilarPhotoOptions options = screenOptions({}, (dir / "Lib.photoslibrary").string());
    const SimilarPhotoFinder finder(options, features);
    std::vector<std::string> images;
    for (const char* name : {"a.jpg", "broken.jpg", "b.jpg", "noprint.jpg", "c.jpg"})
        images.push_back((dir / name).string());

    std::vector<SimilarPhotoProgress> reports;
    auto groups = finder.find(images, {}, [&](const SimilarPhotoProgress& report) { reports.push_back(report); });
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(membersOf(groups)[0], (std::vector<std::string>{(dir / "a.jpg").string(), (dir / "b.jpg").string()}));
    EXPECT_EQ(groups[0].photos[0].pixelWidth, 64);
    ASSERT_EQ(reports.size(), 5u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].analysed, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(reports[i].total, 5);
    }
    const auto finished =
        std::count_if(reports.begin(), reports.end(), [](const auto& r) { return r.currentFile.has_value(); });
    EXPECT_EQ(finished, 3); // the broken file and the one without a print give none

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(finder.find(images, stop.get_token()), platform::CancellationError);
    EXPECT_TRUE(finder.find(std::vector<std::string>{}, stop.get_token()).empty());
}

TEST(SimilarPhotoFinder, CollectsVisibleImagesOfTheMinimumSizeOutsidePackages) {
    TempDir dir;
    dir.writeFile("Pictures/small.jpg", std::string(49'999, 'x'));
    dir.writeFile("Pictures/enough.jpg", std::string(50'000, 'x'));
    dir.writeFile("Pictures/deep/er/photo.HEIC", std::string(60'000, 'x'));
    dir.writeFile("Pictures/notes.txt", std::string(60'000, 'x'));
    dir.writeFile("Pictures/.hidden.jpg", std::string(60'000, 'x'));
    dir.writeFile("Pictures/.cache/inside.jpg", std::string(60'000, 'x'));
    dir.writeFile("Pictures/Tool.app/Contents/icon.png", std::string(60'000, 'x'));
    dir.writeFile("Lib.photoslibrary/originals/A/1.jpg", std::string(60'000, 'x'));
    dir.writeFile("Lib.photoslibrary/originals/A/Edit.bundle/2.jpg", std::string(60'000, 'x'));
    const SimilarPhotoFinder finder(screenOptions(), nullptr);
    EXPECT_EQ(finder.collectImages((dir / "Pictures").string(), false),
              (std::vector<std::string>{(dir / "Pictures/deep/er/photo.HEIC").string(),
                                        (dir / "Pictures/enough.jpg").string()}));
    // Inside the library packages are entered.
    EXPECT_EQ(finder.collectImages((dir / "Lib.photoslibrary/originals").string(), true),
              (std::vector<std::string>{(dir / "Lib.photoslibrary/originals/A/1.jpg").string(),
                                        (dir / "Lib.photoslibrary/originals/A/Edit.bundle/2.jpg").string()}));
    EXPECT_TRUE(finder.collectImages((dir / "missing").string(), false).empty());
}

// Desktop is a link to Pictures and Pictures is listed twice: every photo is still analysed once,
// so no photo can group with itself and have its only copy suggested for removal.
TEST(SimilarPhotoFinder, FindAnalysesEachPhysicalFileOnceAndMarksTheLibrary) {
    TempDir dir;
    writePhoto(dir / "Pictures/a.jpg", 1);
    writePhoto(dir / "Pictures/b.jpg", 2);
    writePhoto(dir / "Lib.photoslibrary/originals/c.jpg", 3);
    std::filesystem::create_directory_symlink(dir / "Pictures", dir / "Desktop");
    std::filesystem::create_hard_link(dir / "Pictures/b.jpg", dir / "Pictures/b-link.jpg");
    auto features = std::make_shared<TableFeatures>(std::map<std::string, std::vector<float>>{
        {"a.jpg", {0.0f}}, {"b.jpg", {5.0f}}, {"b-link.jpg", {5.0f}}, {"c.jpg", {0.05f}}});
    SimilarPhotoOptions options({(dir / "Desktop").string(), (dir / "Pictures").string(), (dir / "Pictures").string()},
                                true, (dir / "Lib.photoslibrary").string(), 0.3f, 10.0, 1.5f, 0, 3000, 64, 3);
    const SimilarPhotoFinder finder(options, features);
    std::int64_t total = 0;
    auto groups = finder.find({}, [&](const SimilarPhotoProgress& report) { total = report.total; });
    EXPECT_EQ(total, 3);
    EXPECT_EQ(features->calls.load(), 3);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(membersOf(groups)[0], (std::vector<std::string>{(dir / "Desktop/a.jpg").string(),
                                                              (dir / "Lib.photoslibrary/originals/c.jpg").string()}));
    for (const auto& photo : groups[0].photos) {
        EXPECT_EQ(photo.isInPhotosLibrary, photo.url.find(".photoslibrary") != std::string::npos) << photo.url;
    }
    EXPECT_EQ(groups[0].suggestedRemovals.size(), groups[0].best == (dir / "Desktop/a.jpg").string() ? 0u : 1u);

    // The same search as a stream: progress, then the groups.
    auto events = finder.events();
    int progressEvents = 0;
    std::optional<std::vector<SimilarPhotoGroup>> result;
    while (auto event = events.next()) {
        if (event->isFinished())
            result = *event->result();
        else
            ++progressEvents;
    }
    EXPECT_EQ(progressEvents, 3);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, groups);
}

TEST(SimilarPhotoFinder, DefaultConcurrencyIsHalfTheProcessorsAtLeastTwo) {
    EXPECT_EQ(SimilarPhotoFinder::defaultConcurrency(1), 2);
    EXPECT_EQ(SimilarPhotoFinder::defaultConcurrency(3), 2);
    EXPECT_EQ(SimilarPhotoFinder::defaultConcurrency(4), 2);
    EXPECT_EQ(SimilarPhotoFinder::defaultConcurrency(8), 4);
    EXPECT_EQ(SimilarPhotoFinder::defaultConcurrency(24), 12);
    EXPECT_EQ(SimilarPhotoOptions({}, false, "", 0.3f, 10, 1.5f, 0, 1, 1, 0).concurrency, 1);
}

} // namespace
} // namespace daziru::clutter
