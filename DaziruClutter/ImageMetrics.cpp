#include "DaziruClutter/ImageMetrics.h"

#include "DaziruPlatform/FileTime.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <vector>

namespace daziru::clutter {

std::optional<SimilarPhoto> ImageMetrics::photo(const std::string& path) {
    auto decoded = ImageDecoder::decode(path, thumbnailSide);
    if (!decoded) return std::nullopt;
    SimilarPhoto photo;
    photo.url = path;
    photo.pixelWidth = decoded->pixelWidth;
    photo.pixelHeight = decoded->pixelHeight;
    if (decoded->dateTimeOriginal) photo.captureDate = exifDate(*decoded->dateTimeOriginal);
    photo.captureDateFromImage = photo.captureDate.has_value();

    struct statx status {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_SIZE | STATX_BTIME, &status) == 0) {
        if (status.stx_mask & STATX_SIZE) photo.fileSize = static_cast<std::int64_t>(status.stx_size);
        if (!photo.captureDate && (status.stx_mask & STATX_BTIME)) {
            photo.captureDate = platform::fileTime(status.stx_btime);
        }
    }
    photo.burstIdentifier = std::move(decoded->burstIdentifier);
    photo.sharpness = sharpness(greyOf(decoded->thumbnail)).value_or(0);
    return photo;
}

std::optional<SimilarPhoto::Date> ImageMetrics::exifDate(std::string_view text) {
    // Exactly "yyyy:MM:dd HH:mm:ss".
    static constexpr std::string_view layout = "dddd:dd:dd dd:dd:dd";
    if (text.size() != layout.size()) return std::nullopt;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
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
    parts.tm_isdst = -1;
    if (parts.tm_mon < 0 || parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 ||
        parts.tm_min > 59 || parts.tm_sec > 60) {
        return std::nullopt;
    }
    const std::tm asked = parts;
    const std::time_t seconds = std::mktime(&parts);
    // A day that the month does not have (30 February) rolls over; such text is no date.
    if (seconds == static_cast<std::time_t>(-1) || parts.tm_mday != asked.tm_mday || parts.tm_mon != asked.tm_mon) {
        return std::nullopt;
    }
    return std::chrono::system_clock::from_time_t(seconds);
}

std::optional<double> ImageMetrics::sharpness(const GreyImage& image) {
    const int w = image.width, h = image.height;
    if (w < 3 || h < 3 || image.pixels.size() != static_cast<std::size_t>(w) * h) return std::nullopt;
    // The Laplacian of 8-bit pixels is a small integer, so integer sums are exact and quick; the
    // edges repeat their outermost pixels.
    std::int64_t sum = 0, squares = 0;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* up = image.pixels.data() + static_cast<std::size_t>(y > 0 ? y - 1 : 0) * w;
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * w;
        const std::uint8_t* down = image.pixels.data() + static_cast<std::size_t>(y + 1 < h ? y + 1 : h - 1) * w;
        auto add = [&](int x, int left, int right) {
            const std::int64_t value = up[x] + row[left] - 4 * row[x] + row[right] + down[x];
            sum += value;
            squares += value * value;
        };
        add(0, 0, 1);
        for (int x = 1; x < w - 1; ++x) add(x, x - 1, x + 1);
        add(w - 1, w - 2, w - 1);
    }
    const double count = static_cast<double>(w) * h;
    const double mean = static_cast<double>(sum) / count;
    const double variance = std::max(0.0, static_cast<double>(squares) / count - mean * mean);
    return static_cast<double>(static_cast<float>(variance));
}

} // namespace daziru::clutter
