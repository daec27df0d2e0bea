#include "DaziruClutter/PhotoHistory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numeric>

namespace daziru::clutter {

namespace {

// Fewer coefficients than this tell nothing either way.
constexpr std::int64_t kEnoughCoefficients = 300;
// How far a coefficient may stray from where its source put it: the rounding of the pixels (and
// of a colour conversion) between the two saves.
constexpr double kRoundingSlack = 1.5;
// On another picture's grid, measured from chance (0) to every coefficient (1): what a picture
// saved from that grid shows.
constexpr double kOnGrid = 0.7;
// Off the grid: no more than chance and a little.
constexpr double kOffGrid = 0.3;
// One picture saved twice quantises alike on the coarser grid but for values near a rounding
// edge; two frames of one scene differ in their noise and detail far more.
constexpr double kSamePicture = 0.9;

bool comparable(const LumaBlocks& a, const LumaBlocks& b) {
    return a.width == b.width && a.height == b.height && a.values.size() == b.values.size() && !a.values.empty();
}

// The quantised value of a coefficient on a grid of `step`.
long onGrid(float value, double step) { return std::lround(value / step); }

// The share of the values `picture` can hold at position k that lie within `slack` of a
// multiple of `step`: a JPEG holds multiples of its own step, so that share is counted over one
// period of both grids; a lossless picture holds any value.
double chanceNear(const LumaBlocks& picture, int k, double step, double slack) {
    if (picture.lossless) return std::min(1.0, 2 * slack / step);
    const long own = std::max<long>(1, picture.steps[k]);
    const long period = static_cast<long>(step);
    long near = 0;
    for (long m = 0; m < period; ++m) {
        const double rest = std::fmod(static_cast<double>(m * own), step);
        near += std::min(rest, step - rest) <= slack;
    }
    return static_cast<double>(near) / static_cast<double>(period);
}

// Enlargements: spectra of the bends.
// Below this frequency (cycles per pixel) a picture's own content outweighs any period.
constexpr double kLowestFrequency = 0.03;
// Bins around a peak whose median is its background, and how near a peak may lie to be the same.
constexpr int kBackgroundFrom = 4, kBackgroundTo = 28;
constexpr int kPeakWidth = 1;
// An enlargement shows a peak along each axis, on one axis at least hundreds of times the
// spectrum around it. A picture taken at its size shows none; one resized before it was saved can
// show peaks of its own resize where another ratio's fall, along one axis or weakly along both
// (up to 43 times, as the geometric mean of the two axes, against at least 60 for almost every
// enlargement measured).
constexpr double kClearPeak = 12;
constexpr double kClearPeaks = 60;
// The shortest axis read, and the smallest enlargement: below it the periods lie on the grid's.
constexpr int kShortestAxis = 96;
constexpr double kSmallestRatio = 1.1;

// A frequency (cycles per pixel) as a signal sampled once a pixel shows it: folded into 0 to 0.5.
double foldedFrequency(double frequency) {
    double f = frequency - std::floor(frequency);
    return f > 0.5 ? 1 - f : f;
}

} // namespace

std::vector<PhotoHistory::Peak> PhotoHistory::enlargementPeaks(std::span<const float> bends, double ratio) {
    // The two outermost entries hold no bend; eight more at each end keep the picture's border out.
    constexpr std::size_t kMargin = 9;
    std::vector<Peak> peaks;
    if (!(ratio >= kSmallestRatio) || bends.size() < kShortestAxis + 2 * kMargin) return peaks;
    const std::span<const float> signal = bends.subspan(kMargin, bends.size() - 2 * kMargin);
    const std::size_t n = signal.size();
    double mean = 0;
    for (float value : signal) mean += value;
    mean /= static_cast<double>(n);
    // A Hann window keeps the strong low frequencies of the content from leaking into the peaks.
    std::vector<double> windowed(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * (static_cast<double>(i) + 0.5) / static_cast<double>(n));
        windowed[i] = w * (signal[i] - mean);
    }
    // One bin of the spectrum, the phase turned by multiplying rather than by a sine per sample.
    auto power = [&](double frequency) {
        const std::complex<double> turn = std::polar(1.0, -2 * M_PI * frequency);
        std::complex<double> phase = 1, sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sum += windowed[i] * phase;
            phase *= turn;
        }
        return std::norm(sum);
    };
    const double bin = 1.0 / static_cast<double>(n);
    // Near the grid's own peaks (k / 8) nothing tells an enlargement from the picture's blocks.
    auto nearGrid = [&](double f) { return std::abs(f * 8 - std::round(f * 8)) / 8 <= (kPeakWidth + 2) * bin; };
    for (int j = 1; j <= 16; ++j) {
        const double f = foldedFrequency(j / (8 * ratio));
        if (f < kLowestFrequency || nearGrid(f)) continue;
        const bool known = std::any_of(peaks.begin(), peaks.end(),
                                       [&](const Peak& other) { return std::abs(other.frequency - f) <= 2 * bin; });
        if (!known) peaks.push_back(Peak{f, 0});
    }
    for (Peak& candidate : peaks) {
        const double f = candidate.frequency;
        double peak = 0;
        for (int k = -kPeakWidth; k <= kPeakWidth; ++k) peak = std::max(peak, power(f + k * bin));
        std::vector<double> around;
        for (int k = kBackgroundFrom; k <= kBackgroundTo; ++k) {
            for (double g : {f - k * bin, f + k * bin}) {
                const double folded = foldedFrequency(g);
                // Other peaks of the same enlargement, or the grid's, are no background.
                const bool apart = std::none_of(peaks.begin(), peaks.end(), [&](const Peak& other) {
                    return std::abs(other.frequency - folded) <= (kPeakWidth + 1) * bin;
                });
                if (folded >= kLowestFrequency / 2 && apart && !nearGrid(folded)) around.push_back(power(g));
            }
        }
        if (around.size() < 8) continue;
        std::nth_element(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2), around.end());
        const double background = around[around.size() / 2];
        if (background > 0) candidate.strength = peak / background;
    }
    return peaks;
}

bool PhotoHistory::enlargedFrom(const LumaBends& large, int smallWidth, int smallHeight) {
    if (smallWidth <= 0 || smallHeight <= 0) return false;
    const auto across = enlargementPeaks(large.columns, static_cast<double>(large.width) / smallWidth);
    const auto down = enlargementPeaks(large.rows, static_cast<double>(large.height) / smallHeight);
    auto strongest = [](const std::vector<Peak>& peaks) {
        double most = 0;
        for (const Peak& peak : peaks) most = std::max(most, peak.strength);
        return most;
    };
    const double a = strongest(across), d = strongest(down);
    return std::min(a, d) >= kClearPeak && a * d >= kClearPeaks * kClearPeaks;
}

std::optional<double> PhotoHistory::onGridOf(const LumaBlocks& picture, const LumaBlocks& source) {
    if (!comparable(picture, source) || source.lossless) return std::nullopt;
    std::int64_t counted = 0, hits = 0;
    double chance = 0;
    const std::size_t blocks = picture.values.size() / 64;
    for (int k = 0; k < 64; ++k) {
        const double slack = (picture.lossless ? 0.0 : picture.steps[k] / 2.0) + kRoundingSlack;
        const double step = source.steps[k];
        // Only where the source's grid is coarser than the picture's and coarse enough that
        // chance puts at most three quarters of the values near it.
        const double near = chanceNear(picture, k, step, slack);
        if (step <= picture.steps[k] || near > 0.75) continue;
        for (std::size_t b = 0; b < blocks; ++b) {
            const long quantised = onGrid(source.values[b * 64 + k], step);
            if (quantised == 0) continue;
            ++counted;
            chance += near;
            hits += std::abs(picture.values[b * 64 + k] - static_cast<double>(quantised) * step) <= slack;
        }
    }
    if (counted < kEnoughCoefficients) return std::nullopt;
    const double share = static_cast<double>(hits) / static_cast<double>(counted);
    // Reported against what chance gives: 1 when every value sits on the grid, 0 at chance.
    const double expected = chance / static_cast<double>(counted);
    return std::max(0.0, (share - expected) / (1 - expected));
}

std::optional<double> PhotoHistory::agreement(const LumaBlocks& first, const LumaBlocks& second) {
    if (!comparable(first, second)) return std::nullopt;
    std::int64_t counted = 0, alike = 0;
    const std::size_t blocks = first.values.size() / 64;
    for (int k = 0; k < 64; ++k) {
        const bool firstFiner = first.steps[k] <= second.steps[k];
        const LumaBlocks& fine = firstFiner ? first : second;
        const LumaBlocks& coarse = firstFiner ? second : first;
        const double step = coarse.steps[k];
        for (std::size_t b = 0; b < blocks; ++b) {
            const float value = fine.values[b * 64 + k];
            const long f = onGrid(value, step), c = onGrid(coarse.values[b * 64 + k], step);
            if (f == 0 && c == 0) continue;
            // A value this close to a rounding edge of the coarse grid goes either way when saved
            // again: it tells nothing.
            const double edge = std::abs(std::abs(value / step - std::floor(value / step)) - 0.5) * step;
            if (step > 1 && edge < kRoundingSlack) continue;
            ++counted;
            alike += f == c;
        }
    }
    if (counted < kEnoughCoefficients) return std::nullopt;
    return static_cast<double>(alike) / static_cast<double>(counted);
}

PhotoHistory::Relation PhotoHistory::relate(const LumaBlocks& first, const LumaBlocks& second) {
    const auto alike = agreement(first, second);
    if (!alike || *alike < kSamePicture) return Relation::unrelated;
    const int firstSteps = std::accumulate(first.steps.begin(), first.steps.end(), 0);
    const int secondSteps = std::accumulate(second.steps.begin(), second.steps.end(), 0);
    if (firstSteps == secondSteps && first.lossless == second.lossless) return Relation::samePicture;
    const bool firstFiner = firstSteps < secondSteps;
    const LumaBlocks& fine = firstFiner ? first : second;
    const LumaBlocks& coarse = firstFiner ? second : first;
    // The finer picture on the coarser one's grid was saved from it (a re-save at a higher
    // setting, a PNG made from the JPEG); clearly off that grid, the coarser one is the finer one
    // saved again with less kept. Too few coefficients to tell leave the order open.
    const auto fit = onGridOf(fine, coarse);
    if (!fit || (*fit > kOffGrid && *fit < kOnGrid)) return Relation::samePicture;
    const bool fineIsCopy = *fit >= kOnGrid;
    return fineIsCopy == firstFiner ? Relation::firstIsCopy : Relation::secondIsCopy;
}

} // namespace daziru::clutter
