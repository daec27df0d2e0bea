/*
 * Measures how far apart the feature prints of photos lie and holds copies and different photos to
 * separate bounds. The test gathers photo paths, decodes each photo, writes nine altered copies of
 * it into a temporary folder and takes ten prints per photo, the original file's included. It then
 * compares each pair of prints once and puts the distance into one of two spreads: copies of one
 * photo, or different photos. The bounds are checked on each distance as it is computed; the
 * spreads only feed the summary printed at the end.
 */
#include "DaziruClutter/ImageFeature.h"
#include "tests/DaziruClutter/ImageWriter.h"
#include "tests/Support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>

// Calibrates the feature print on real photos: the nature photos of Debian's mate-backgrounds
// package and one more, each with the copies a person would call the same photo (re-encoded,
// resized, cropped, re-exposed, converted). Copies must stay within the finder's threshold of 0.3;
// different photos must lie beyond 0.45, where even photos taken together stay apart.

namespace daziru::clutter {
namespace {

const std::filesystem::path kBackgrounds = "/usr/share/backgrounds/mate";

// Passing the error code keeps a missing folder from throwing: the iterator then equals the end
// and the list stays empty, which the test turns into a skip. Directory order is unspecified, so
// the sort keeps groups and messages in the same order from run to run.
std::vector<std::filesystem::path> calibrationPhotos() {
    std::vector<std::filesystem::path> photos;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kBackgrounds / "nature", error)) {
        if (entry.path().extension() == ".jpg") photos.push_back(entry.path());
    }
    if (std::filesystem::exists(kBackgrounds / "abstract/Elephants.jpg"))
        photos.push_back(kBackgrounds / "abstract/Elephants.jpg");
    std::sort(photos.begin(), photos.end());
    return photos;
}

// One stop is a doubling of light; sRGB values are roughly light to the power 1/2.2.
RGBImage exposed(const RGBImage& image, double stops) {
    RGBImage out = image;
    const double factor = std::pow(2.0, stops);
    for (auto& value : out.pixels) {
        // Works in light, not in stored values, so a stop has its photographic meaning. With a
        // third of a stop the factor is about 1.26, and a value of 128 becomes 142. Light above
        // 1.0 is capped, so 255 stays 255 instead of overflowing the byte.
        const double light = std::pow(value / 255.0, 2.2) * factor;
        value = static_cast<std::uint8_t>(std::lround(255.0 * std::pow(std::min(1.0, light), 1 / 2.2)));
    }
    return out;
}

// The four numbers are the fractions to cut from each side, not coordinates. At a width of 640,
// left 0.05 and right 0 give x0 = 32 and x1 = 640, so 608 columns remain.
RGBImage cropped(const RGBImage& image, double left, double top, double right, double bottom) {
    const int x0 = static_cast<int>(image.width * left), y0 = static_cast<int>(image.height * top);
    const int x1 = image.width - static_cast<int>(image.width * right);
    const int y1 = image.height - static_cast<int>(image.height * bottom);
    RGBImage out{x1 - x0, y1 - y0, {}};
    for (int y = y0; y < y1; ++y) {
        // Rows are packed with three bytes per pixel and no padding, so the offset is counted in
        // pixels first and then multiplied by 3. The cast comes before the product to keep it out
        // of int range.
        const auto* row = &image.pixels[(static_cast<std::size_t>(y) * image.width + x0) * 3];
        out.pixels.insert(out.pixels.end(), row, row + static_cast<std::size_t>(out.width) * 3);
    }
    return out;
}

struct Spread {
    float minimum = INFINITY, maximum = 0;
    std::vector<float> values;
    void add(float value) {
        values.push_back(value);
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
    }
    // Sorts the values in place and needs at least one, because size() - 1 would wrap around on an
    // empty list. The position is cut down to a whole index: for 45 values, p95 is 0.95 * 44 =
    // 41.8, so index 41.
    std::string describe() {
        std::sort(values.begin(), values.end());
        auto at = [&](double q) { return values[static_cast<std::size_t>(q * (values.size() - 1))]; };
        return std::to_string(values.size()) + " pairs: min " + std::to_string(minimum) + ", p5 " +
               std::to_string(at(0.05)) + ", median " + std::to_string(at(0.5)) + ", p95 " + std::to_string(at(0.95)) +
               ", max " + std::to_string(maximum);
    }
};

TEST(FeatureCalibration, CopiesStayWithinThresholdAndDifferentPhotosApart) {
    const auto photos = calibrationPhotos();
    if (photos.size() < 5) GTEST_SKIP() << "mate-backgrounds is not installed (scripts/bootstrap installs it)";
    test::TempDir dir;
    const PerceptualFeatureProvider provider;
    std::vector<std::vector<ImageFeature>> groups;
    std::vector<std::string> names;
    for (const auto& photo : photos) {
        auto source = ImageDecoder::decode(photo.string(), 640);
        ASSERT_TRUE(source) << photo;
        // Copies are made from this reduced image, while the first entry in the file list is the
        // untouched original. Each group therefore also compares a full photo with versions made
        // from its thumbnail.
        const RGBImage& image = source->thumbnail;
        const std::string stem = (dir / photo.stem().string()).string();
        std::vector<std::string> files = {photo.string()};
        auto add = [&](const std::string& suffix, auto write) {
            files.push_back(stem + suffix);
            write(files.back());
        };
        add("-q60.jpg", [&](const std::string& path) { test::writeJpeg(path, image, 60); });
        add("-q90.jpg", [&](const std::string& path) { test::writeJpeg(path, image, 90); });
        add("-half.jpg", [&](const std::string& path) {
            test::writeJpeg(path, resized(image, image.width / 2, image.height / 2), 85);
        });
        add("-crop-corner.jpg",
            [&](const std::string& path) { test::writeJpeg(path, cropped(image, 0.05, 0.05, 0, 0), 85); });
        add("-crop-edges.jpg",
            [&](const std::string& path) { test::writeJpeg(path, cropped(image, 0.025, 0.025, 0.025, 0.025), 85); });
        add("-brighter.jpg", [&](const std::string& path) { test::writeJpeg(path, exposed(image, 1.0 / 3), 85); });
        add("-darker.jpg", [&](const std::string& path) { test::writeJpeg(path, exposed(image, -1.0 / 3), 85); });
        add(".png", [&](const std::string& path) { test::writePng(path, image); });
        add(".webp", [&](const std::string& path) { test::writeWebp(path, image, 80); });
        std::vector<ImageFeature> prints;
        for (const auto& file : files) prints.push_back(provider.feature(file));
        groups.push_back(std::move(prints));
        names.push_back(photo.stem().string());
    }

    Spread same, different;
    // Starting j after i and h after g counts each pair once and never compares a print with
    // itself. Ten prints give 45 pairs within a photo and 100 between two photos.
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t i = 0; i < groups[g].size(); ++i) {
            for (std::size_t j = i + 1; j < groups[g].size(); ++j) {
                const float d = groups[g][i].distance(groups[g][j]);
                same.add(d);
                EXPECT_LE(d, 0.3f) << names[g] << " copies " << i << " and " << j;
            }
            for (std::size_t h = g + 1; h < groups.size(); ++h) {
                for (const auto& other : groups[h]) {
                    const float d = groups[g][i].distance(other);
                    different.add(d);
                    EXPECT_GT(d, 0.45f) << names[g] << " and " << names[h];
                }
            }
        }
    }
    std::cout << "copies of one photo, " << same.describe() << "\ndifferent photos, " << different.describe() << "\n";
}

} // namespace
} // namespace daziru::clutter
