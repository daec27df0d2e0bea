#include "DaziruClutter/ImageFeature.h"

#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace daziru::clutter {

namespace {

constexpr int kSide = 32;       // the luminance square
constexpr int kFrequencies = 7; // lowest frequencies kept per direction
constexpr int kCells = 4;       // colour layout cells per direction
// How much each half of the print weighs. Calibrated on real photos and their copies (see the
// calibration test): copies then lie below 0.29 and different photos beyond 0.54, around the
// finder's threshold of 0.3 and its burst threshold of 0.45. Copies are pushed close to 0.3 on
// purpose: photos dated by their files often count as taken together, and then only the margin
// above 0.45 keeps look-alike pictures apart.
constexpr float kLumaWeight = 0.58f;
constexpr float kColourWeight = 0.84f;

// Cosine table of the orthonormal DCT-II over kSide samples, frequencies below kFrequencies.
const std::array<std::array<double, kSide>, kFrequencies>& cosines() {
    static const auto table = [] {
        std::array<std::array<double, kSide>, kFrequencies> rows{};
        for (int u = 0; u < kFrequencies; ++u) {
            const double scale = u == 0 ? std::sqrt(1.0 / kSide) : std::sqrt(2.0 / kSide);
            for (int x = 0; x < kSide; ++x) {
                rows[u][x] = scale * std::cos(M_PI * (2.0 * x + 1.0) * u / (2.0 * kSide));
            }
        }
        return rows;
    }();
    return table;
}

} // namespace

float ImageFeature::distance(const ImageFeature& other) const {
    if (vector.empty() || other.vector.empty() || vector.size() != other.vector.size()) {
        return std::numeric_limits<float>::infinity();
    }
    float sum = 0;
    for (std::size_t i = 0; i < vector.size(); ++i) {
        const float d = vector[i] - other.vector[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}

bool ImageFeature::operator==(const ImageFeature& other) const { return vector == other.vector; }

std::size_t ImageFeatureHash::operator()(const ImageFeature& feature) const {
    std::size_t seed = feature.vector.size();
    for (float value : feature.vector) {
        // 0 and -0 are equal, so they hash alike.
        const float canonical = value == 0.0f ? 0.0f : value;
        seed ^= std::hash<float>()(canonical) + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

const char* ImageFeatureError::what() const noexcept {
    return code_ == ImageFeatureErrorCode::noObservation ? "no feature print for the image"
                                                         : "unsupported feature print element type";
}

ImageFeature PerceptualFeatureProvider::feature(const std::string& path) const {
    auto decoded = ImageDecoder::decode(path, thumbnailSide);
    if (!decoded || decoded->thumbnail.pixels.empty()) throw ImageFeatureError(ImageFeatureErrorCode::noObservation);
    return print(decoded->thumbnail);
}

ImageFeature PerceptualFeatureProvider::print(const RGBImage& image) {
    const RGBImage square = resized(image, kSide, kSide);
    if (square.pixels.empty()) return {};
    std::array<double, kSide * kSide> luma{};
    std::array<double, kCells * kCells * 2> colour{};
    constexpr int cell = kSide / kCells;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const std::uint8_t* p = &square.pixels[(static_cast<std::size_t>(y) * kSide + x) * 3];
            const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
            const double yy = 0.299 * r + 0.587 * g + 0.114 * b;
            luma[y * kSide + x] = yy;
            const int at = ((y / cell) * kCells + x / cell) * 2;
            colour[at] += 0.564 * (b - yy);
            colour[at + 1] += 0.713 * (r - yy);
        }
    }

    // The low-frequency block of the 2D DCT, without the mean: the layout of light and dark.
    const auto& c = cosines();
    std::array<double, kFrequencies * kSide> rows{}; // DCT along x for each row
    for (int y = 0; y < kSide; ++y) {
        for (int u = 0; u < kFrequencies; ++u) {
            double sum = 0;
            for (int x = 0; x < kSide; ++x) sum += c[u][x] * luma[y * kSide + x];
            rows[u * kSide + y] = sum;
        }
    }
    std::vector<double> coefficients;
    coefficients.reserve(kFrequencies * kFrequencies - 1);
    for (int v = 0; v < kFrequencies; ++v) {
        for (int u = 0; u < kFrequencies; ++u) {
            if (u == 0 && v == 0) continue;
            double sum = 0;
            for (int y = 0; y < kSide; ++y) sum += c[v][y] * rows[u * kSide + y];
            coefficients.push_back(sum);
        }
    }
    // Only the pattern counts, not its contrast: a brighter or darker copy keeps its direction.
    double norm = 0;
    for (double value : coefficients) norm += value * value;
    norm = std::sqrt(norm);

    ImageFeature feature;
    feature.vector.reserve(coefficients.size() + colour.size());
    for (double value : coefficients) {
        feature.vector.push_back(norm > 1e-9 ? static_cast<float>(kLumaWeight * value / norm) : 0.0f);
    }
    for (double value : colour) {
        feature.vector.push_back(static_cast<float>(kColourWeight * value / (cell * cell)));
    }
    return feature;
}

} // namespace daziru::clutter
