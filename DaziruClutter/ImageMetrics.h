#pragma once

#include "DaziruClutter/ImageDecoder.h"
#include "DaziruClutter/SimilarPhoto.h"

#include <optional>
#include <string>
#include <string_view>

namespace daziru::clutter {

// Measures single photos for the similar photo finder. Free of state; safe from several threads.
struct ImageMetrics {
    // Longest side of the picture that sharpness is measured on.
    static constexpr int thumbnailSide = 512;

    // The measured photo: stored pixel size, capture date (the EXIF original date, else the
    // file's birth time), the camera's burst identifier, file size and sharpness. Nothing when the
    // file is not a readable image.
    static std::optional<SimilarPhoto> photo(const std::string& path);

    // "yyyy:MM:dd HH:mm:ss" read in the local time zone; nothing for any other text.
    static std::optional<SimilarPhoto::Date> exifDate(std::string_view text);

    // The variance of the image's Laplacian (3 × 3, border pixels repeated outward); larger is
    // sharper. Nothing when a side is shorter than 3 pixels.
    static std::optional<double> sharpness(const GreyImage& image);
};

} // namespace daziru::clutter
