/*
 * Turns one image path into a filled SimilarPhoto and computes the figures that go into it. photo
 * decodes the file first and gives up if that fails; it then adds what statx reports about the
 * file and derives two figures from the grey thumbnail. The grain is read from that thumbnail as
 * it is, while sharpness gets a version brought to a common scale by atThumbnailScale. No state is
 * shared: the measuring functions leave their input unchanged and return nothing for pictures too
 * small to measure.
 */
#include "DaziruClutter/ImageMetrics.h"

#include "DaziruPlatform/FileTime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace daziru::clutter {

namespace {
GreyImage atThumbnailScale(const GreyImage& image);
} // namespace

std::optional<SimilarPhoto> ImageMetrics::photo(const std::string& path) {
    auto decoded = ImageDecoder::decode(path, thumbnailSide);
    if (!decoded) return std::nullopt;
    SimilarPhoto photo;
    photo.url = path;
    photo.pixelWidth = decoded->pixelWidth;
    photo.pixelHeight = decoded->pixelHeight;
    if (decoded->dateTimeOriginal) photo.captureDate = exifDate(*decoded->dateTimeOriginal);
    // Must be set before the file's birth time can fill captureDate below; after that, a date from
    // the image and one from the file could not be told apart.
    photo.captureDateFromImage = photo.captureDate.has_value();

    struct statx status {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_SIZE | STATX_BTIME | STATX_INO | STATX_TYPE | STATX_CTIME, &status) ==
        0) {
        // statx can succeed without supplying every field asked for, so a field counts only when
        // its bit is set in stx_mask. Some file systems, for example, report no birth time.
        if (status.stx_mask & STATX_SIZE) photo.fileSize = static_cast<std::int64_t>(status.stx_size);
        if (status.stx_mask & STATX_BTIME) photo.fileCreated = platform::fileTime(status.stx_btime);
        if ((status.stx_mask & (STATX_INO | STATX_TYPE | STATX_CTIME | STATX_SIZE)) ==
                (STATX_INO | STATX_TYPE | STATX_CTIME | STATX_SIZE) &&
            S_ISREG(status.stx_mode)) {
            // Device, inode and change time are set together or not at all. The flags of 0 above
            // make statx follow a symbolic link, so they describe its target.
            photo.device = makedev(status.stx_dev_major, status.stx_dev_minor);
            photo.fileID = status.stx_ino;
            // Seconds and nanoseconds joined in one 64-bit count: 2 s and 5 ns become
            // 2,000,000,005.
            photo.changeTime =
                static_cast<std::int64_t>(status.stx_ctime.tv_sec) * 1'000'000'000 + status.stx_ctime.tv_nsec;
        }
        if (!photo.captureDate) photo.captureDate = photo.fileCreated;
    }
    photo.burstIdentifier = std::move(decoded->burstIdentifier);
    photo.jpegQuality = decoded->jpegQuality;
    photo.namesCamera = decoded->namesCamera;
    const GreyImage grey = greyOf(decoded->thumbnail);
    // Sharpness is read at one scale for every picture: a small picture read at its own size
    // would show each edge steeper than the larger picture it was made from.
    photo.sharpness = sharpness(atThumbnailScale(grey)).value_or(0);
    // Read at the thumbnail's own size, since interpolated pixels lie between their neighbours and
    // would lower the grain. A 3 x 2 picture therefore gets 0 here, yet still has a measurable
    // sharpness because enlarging makes it 512 x 341.
    photo.noise = noise(grey).value_or(0);
    return photo;
}

std::optional<SimilarPhoto::Date> ImageMetrics::exifDate(std::string_view text) {
    // Exactly "yyyy:MM:dd HH:mm:ss".
    static constexpr std::string_view layout = "dddd:dd:dd dd:dd:dd";
    // The loop and the fixed offsets below index text without further checks, so they rely on this
    // length test.
    if (text.size() != layout.size()) return std::nullopt;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        // A 'd' in the layout stands for any digit, every other character for itself.
        if (layout[i] == 'd' ? !digit : text[i] != layout[i]) return std::nullopt;
    }
    auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    std::tm parts{};
    parts.tm_year = number(0, 4) - 1900;
    parts.tm_mon = number(5, 2) - 1;
    parts.tm_mday = number(8, 2);
    parts.tm_hour = number(11, 2);
    parts.tm_min = number(14, 2);
    parts.tm_sec = number(17, 2);
    // Leaves it to mktime to find out whether daylight saving time applied; 0 would read summer
    // times as standard time.
    parts.tm_isdst = -1;
    // Only month and day need a lower bound: fields built from digits are never negative, but
    // month "00" gives -1 and day "00" gives 0.
    if (parts.tm_mon < 0 || parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 ||
        parts.tm_min > 59 || parts.tm_sec > 60) {
        return std::nullopt;
    }
    // mktime normalises parts in place, so the requested values are kept for comparison: 30
    // February 2023 comes back as 2 March.
    const std::tm asked = parts;
    const std::time_t seconds = std::mktime(&parts);
    // A day that the month does not have (30 February) rolls over; such text is no date.
    if (seconds == static_cast<std::time_t>(-1) || parts.tm_mday != asked.tm_mday || parts.tm_mon != asked.tm_mon) {
        return std::nullopt;
    }
    return std::chrono::system_clock::from_time_t(seconds);
}

namespace {

// The picture enlarged (bilinear) so that its longest side is the thumbnail's; as it is when
// already that large.
GreyImage atThumbnailScale(const GreyImage& image) {
    const int side = std::max(image.width, image.height);
    // The side test also keeps an empty picture from causing a division by zero below. A picture
    // whose pixel count does not match its sides is handed back as it is, and sharpness then
    // refuses it by the same test.
    if (side >= ImageMetrics::thumbnailSide || side < 2 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
        return image;
    }
    // Both sides grow by the same factor: 256 x 192 becomes 512 x 384.
    const int width =
        std::max(image.width, static_cast<int>(std::lround(double(image.width) * ImageMetrics::thumbnailSide / side)));
    const int height = std::max(
        image.height, static_cast<int>(std::lround(double(image.height) * ImageMetrics::thumbnailSide / side)));
    // Maps the centre of a target pixel to a source coordinate. From 256 to 512, target 1 gives
    // 1.5 / 2 - 0.5 = 0.25, while target 0 gives -0.25 and is clamped to 0 so that the index stays
    // valid.
    auto source = [&](int at, int from, int to) {
        return std::clamp((at + 0.5) * from / to - 0.5, 0.0, double(from - 1));
    };
    GreyImage result{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        const double sy = source(y, image.height, height);
        // The second row is capped at the last one, so the bottom edge repeats itself instead of
        // reading past the pixels; x1 does the same for columns.
        const int y0 = static_cast<int>(sy), y1 = std::min(image.height - 1, y0 + 1);
        const double fy = sy - y0;
        for (int x = 0; x < width; ++x) {
            const double sx = source(x, image.width, width);
            const int x0 = static_cast<int>(sx), x1 = std::min(image.width - 1, x0 + 1);
            const double fx = sx - x0;
            auto at = [&](int px, int py) {
                return double(image.pixels[static_cast<std::size_t>(py) * image.width + px]);
            };
            const double top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
            const double bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
            result.pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>(std::lround(top + (bottom - top) * fy));
        }
    }
    return result;
}

std::uint8_t medianOfThree(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    // For 5, 9 and 7 this is max(5, min(9, 7)) = 7.
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

} // namespace

std::optional<double> ImageMetrics::sharpness(const GreyImage& image) {
    const int w = image.width, h = image.height;
    if (w < 3 || h < 3 || image.pixels.size() != static_cast<std::size_t>(w) * h) return std::nullopt;
    auto at = [&](const std::vector<std::uint8_t>& pixels, int x, int y) -> int {
        return pixels[static_cast<std::size_t>(y) * w + x];
    };
    // The median of a 3 x 3 window is the median of three figures of its sorted columns: the
    // largest of their smallest values, the median of their medians and the smallest of their
    // largest. Each column is sorted once for the three windows it belongs to.
    std::vector<std::uint8_t> median = image.pixels;
    std::vector<std::uint8_t> low(static_cast<std::size_t>(w)), middle(low.size()), high(low.size());
    for (int y = 1; y < h - 1; ++y) {
        const std::uint8_t* up = image.pixels.data() + static_cast<std::size_t>(y - 1) * w;
        const std::uint8_t* row = up + w;
        const std::uint8_t* down = row + w;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t a = up[x], b = row[x], c = down[x];
            low[x] = std::min({a, b, c});
            high[x] = std::max({a, b, c});
            middle[x] = medianOfThree(a, b, c);
        }
        // Results go to the copy while the windows read the original, so no window sees values
        // that are already filtered.
        std::uint8_t* out = median.data() + static_cast<std::size_t>(y) * w;
        for (int x = 1; x < w - 1; ++x) {
            // With sorted columns (1,2,9), (3,4,5) and (0,7,8) the three figures are 3, 4 and 5;
            // their median 4 is also the median of all nine values.
            out[x] = medianOfThree(std::max({low[x - 1], low[x], low[x + 1]}),
                                   medianOfThree(middle[x - 1], middle[x], middle[x + 1]),
                                   std::min({high[x - 1], high[x], high[x + 1]}));
        }
    }
    // Squared Sobel magnitudes of 8-bit pixels stay below 2^21, so integers hold them exactly.
    std::vector<std::uint32_t> strengths;
    strengths.reserve(static_cast<std::size_t>(w - 2) * (h - 2));
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            auto m = [&](int dx, int dy) { return at(median, x + dx, y + dy); };
            // A vertical step of 10 grey levels gives gx = 40 and gy = 0 beside it, hence a
            // strength of 1600.
            const int gx = m(1, -1) + 2 * m(1, 0) + m(1, 1) - m(-1, -1) - 2 * m(-1, 0) - m(-1, 1);
            const int gy = m(-1, 1) + 2 * m(0, 1) + m(1, 1) - m(-1, -1) - 2 * m(0, -1) - m(1, -1);
            strengths.push_back(static_cast<std::uint32_t>(gx * gx + gy * gy));
        }
    }
    // Sides of at least 3 guarantee one strength or more, so count never exceeds the list. A 512 x
    // 384 picture has 510 x 382 = 194,820 strengths, of which 1,948 are averaged.
    const std::size_t count = std::max<std::size_t>(1, strengths.size() / 100);
    // Moves the largest count values to the tail in no particular order, which is enough for a
    // mean and cheaper than a full sort.
    std::nth_element(strengths.begin(), strengths.end() - static_cast<std::ptrdiff_t>(count), strengths.end());
    std::uint64_t sum = 0;
    for (auto it = strengths.end() - static_cast<std::ptrdiff_t>(count); it != strengths.end(); ++it) sum += *it;
    return static_cast<double>(sum) / static_cast<double>(count);
}

std::optional<double> ImageMetrics::noise(const GreyImage& image) {
    const int w = image.width, h = image.height;
    if (w < 3 || h < 3 || image.pixels.size() != static_cast<std::size_t>(w) * h) return std::nullopt;
    // Counts of each response size: the median without sorting a plane of them.
    std::vector<std::uint32_t> counts(16 * 255 + 1, 0);
    for (int y = 1; y < h - 1; ++y) {
        const std::uint8_t* up = image.pixels.data() + static_cast<std::size_t>(y - 1) * w;
        const std::uint8_t* row = up + w;
        const std::uint8_t* down = row + w;
        for (int x = 1; x < w - 1; ++x) {
            // The weights sum to zero in each row and column, so a flat area or an even ramp gives
            // 0, while a single pixel raised by 1 gives 4 at its own place.
            const int response = up[x - 1] - 2 * up[x] + up[x + 1] - 2 * row[x - 1] + 4 * row[x] - 2 * row[x + 1] +
                                 down[x - 1] - 2 * down[x] + down[x + 1];
            // The positive weights add up to 8 and the negative ones to -8, so the size is at most
            // 8 x 255 = 2040 and stays inside the table.
            ++counts[static_cast<std::size_t>(std::abs(response))];
        }
    }
    const std::uint64_t total = static_cast<std::uint64_t>(w - 2) * (h - 2);
    std::uint64_t seen = 0;
    for (std::size_t size = 0; size < counts.size(); ++size) {
        seen += counts[size];
        // Stops at the first size that covers half of the responses. With an even total this is
        // the lower middle value: sizes 0, 1, 5, 9 give 1.
        if (2 * seen >= total) return static_cast<double>(size);
    }
    return std::nullopt;
}

} // namespace daziru::clutter
