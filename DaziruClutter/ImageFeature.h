#pragma once

#include "DaziruClutter/ImageDecoder.h"

#include <exception>
#include <string>
#include <vector>

namespace daziru::clutter {

// One feature print: photos that look alike have prints close in Euclidean distance.
struct ImageFeature {
    std::vector<float> vector;

    // +infinity when either print is empty or their lengths differ.
    float distance(const ImageFeature& other) const;
    bool operator==(const ImageFeature& other) const;
};

struct ImageFeatureHash {
    std::size_t operator()(const ImageFeature& feature) const;
};

enum class ImageFeatureErrorCode { noObservation, unsupportedElementType };

class ImageFeatureError : public std::exception {
public:
    explicit ImageFeatureError(ImageFeatureErrorCode code) : code_(code) {}
    ImageFeatureErrorCode code() const { return code_; }
    const char* what() const noexcept override;

private:
    ImageFeatureErrorCode code_;
};

// Where the photo finder gets its prints from; called from several threads at once.
class ImageFeatureProviding {
public:
    virtual ~ImageFeatureProviding() = default;
    // Throws when no print can be made for the file.
    virtual ImageFeature feature(const std::string& path) const = 0;
};

// Our own perceptual print of a photo: the low frequencies of its 32 × 32 luminance (their
// pattern, not their strength, so exposure changes little) and a coarse layout of its colours.
// Scaled so that re-encoded, resized, slightly cropped or re-exposed copies stay within 0.3 of
// each other while different photos lie beyond 0.45.
class PerceptualFeatureProvider : public ImageFeatureProviding {
public:
    // Longest side of the picture the print is made from: the one the metrics measure, so the
    // finder's second read of a photo comes from the decoder's last picture.
    static constexpr int thumbnailSide = 512;

    // Throws ImageFeatureError noObservation when the file is not a readable image.
    ImageFeature feature(const std::string& path) const override;

    // The print of a decoded picture (any size; it is squeezed to a square like the file's).
    static ImageFeature print(const RGBImage& image);
};

} // namespace daziru::clutter
