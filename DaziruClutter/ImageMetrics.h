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
    // file's birth time), the camera's burst identifier, file size, sharpness, grain, a JPEG's
    // estimated quality and whether its EXIF names a camera. Nothing when the file is not a
    // readable image.
    static std::optional<SimilarPhoto> photo(const std::string& path);

    // "yyyy:MM:dd HH:mm:ss" read in the local time zone; nothing for any other text.
    static std::optional<SimilarPhoto::Date> exifDate(std::string_view text);

    // How strong the image's strongest edges are: the mean of the largest 1 % (at least one) of
    // the squared Sobel gradients inside the border, taken after a 3 × 3 median (border pixels
    // kept). Larger is sharper; a blur lowers it, while the ringing and block noise that saving
    // again at a lower JPEG quality adds (which raises a Laplacian's variance) is what the
    // median takes out and the strongest edges hardly feel. Nothing when a side is shorter than
    // 3 pixels.
    static std::optional<double> sharpness(const GreyImage& image);

    // The grain of a picture: the median size of its finest detail (a 3 × 3 kernel that cancels
    // flat areas, ramps and most of an edge's step), which grain raises everywhere and a picture's
    // own edges only where they lie. Nothing when a side is shorter than 3 pixels.
    static std::optional<double> noise(const GreyImage& image);
};

} // namespace daziru::clutter
