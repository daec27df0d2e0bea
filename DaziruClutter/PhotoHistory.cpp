#include "DaziruClutter/PhotoHistory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <numeric>
#include <vector>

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
// Rounded half away from zero, as std::lround, without its library call: every coefficient of
// every pair of a group passes here.
long onGrid(float value, double step) {
    const double q = value / step;
    long whole = static_cast<long>(q);
    const double rest = q - static_cast<double>(whole); // exact: q less its integer part
    if (rest >= 0.5)
        ++whole;
    else if (rest <= -0.5)
        --whole;
    return whole;
}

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
// A slight enlargement (110 to 125 %) spreads its trace over many harmonics, none of them that
// strong along the shorter axis: it shows at least two peaks along each axis, the two strongest
// along one axis at least this many times the background (as their geometric mean) and along the
// other at least `kSeveralWeakPeaks`. A picture resized before it was saved shows at most one
// strong peak along an axis and nothing much beside it (below 20 as such a mean).
constexpr double kSeveralPeaks = 25;
constexpr double kSeveralWeakPeaks = 8;
// An enlargement's peaks also lie in phase with the source's block edges, or in opposite phase
// (the sign of a harmonic of the edges' bends): the cosine of the phase difference, as a magnitude,
// at least `kAligned` for almost every peak of an enlargement, at random for a picture resized
// before it was saved. Summed as the logarithms of the aligned peaks' strengths (at least
// `kLockedPeak`) over both axes: slight enlargements reach 14 and more (most far more), pictures
// resized before they were saved at most 10.4 (and the several peaks of one of them, 2.8). The
// several peaks need some of it; with twice the most such pictures reach, it tells on its own.
constexpr double kAligned = 0.9;
constexpr double kLockedPeak = 3;
constexpr double kSomewhatLocked = 7;
constexpr double kLocked = 20;
constexpr double kSlightEnlargement = 1.3;
// The shortest axis read, and the smallest enlargement: below it the periods lie on the grid's.
constexpr int kShortestAxis = 96;
constexpr double kSmallestRatio = 1.1;

// Saved again at one setting: the copy's blocks change on a further save at most this share of
// what the original's do, of which at least this many coefficients change (fewer are chance).
constexpr double kSettled = 0.5;
constexpr double kSettledCount = 24;

// Full colour saved from halved colour: how near a rounding edge of the copy's colour step a
// coefficient tells nothing (as a share of the step), and the share of the others that must lie
// where the halved picture's colour puts them (such copies hold 0.9 and more, pictures whose
// colour is their own at most 0.5).
constexpr double kColourEdge = 0.1;
constexpr double kColourSaved = 0.8;

// Crops: at its place a crop differs from its source by the rounding of its save (in grey levels,
// root mean square) and stands out this many times from the places one pixel beside.
constexpr double kCropMisfit = 6;
constexpr double kCropStandsOut = 2;
// Enlargements read by phase: the longest period folded, and how far (an F ratio) the phases must
// stand apart along each axis.
constexpr int kLongestFold = 40;
constexpr int kLongestGridFold = 64;
constexpr int kNeighbourLines = 6;
constexpr double kPhaseSpread = 0.25;
constexpr double kResampledPhases = 6;
// Sharpened copies: the sharpening filter leaves at most this share of the plain difference, and at
// most this many times what the filter undoing it leaves (a blur, undone, leaves three times more);
// pictures closer than this (grey levels, root mean square) are one picture saved again.
constexpr double kFilterExplains = 0.8;
constexpr double kSharpeningUndone = 2;
constexpr double kLeastEdit = 0.5;
// A sharpened picture's source keeps at least this share of its finest detail (about the inverse of
// the sharpening's gain there: 0.3 to 0.5 for usual settings); a frame blurred by 1 px or more, 0.05.
constexpr double kFinestBandKept = 0.15;

// A frequency (cycles per pixel) as a signal sampled once a pixel shows it: folded into 0 to 0.5.
double foldedFrequency(double frequency) {
    double f = frequency - std::floor(frequency);
    return f > 0.5 ? 1 - f : f;
}

// Re-saves: JPEG's orthonormal 8-point DCT basis, basis[u][x] = C(u) / 2 · cos((2x + 1)uπ / 16).
const std::array<std::array<double, 8>, 8>& recodingBasis() {
    static const auto basis = [] {
        std::array<std::array<double, 8>, 8> rows{};
        for (int u = 0; u < 8; ++u) {
            for (int x = 0; x < 8; ++x)
                rows[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) / 2 * std::cos((2 * x + 1) * u * M_PI / 16);
        }
        return rows;
    }();
    return basis;
}

// Crops: the sum of squared differences of reduced `small` laid at (dx, dy) on reduced `large`.
// The sum only grows, so a place is given up (infinity) as soon as it passes `giveUp`, a little
// above the sum at a place already seen: most places are left after a few rows.
double coarseCropSum(const PhotoHistory::ReducedPlane& small, const PhotoHistory::ReducedPlane& large, int dx, int dy,
                     double giveUp) {
    double sum = 0;
    for (int y = 0; y < small.height; ++y) {
        const float* a = small.values.data() + static_cast<std::size_t>(y) * small.width;
        const float* b = large.values.data() + static_cast<std::size_t>(y + dy) * large.width + dx;
        for (int x = 0; x < small.width; ++x) {
            const double d = a[x] - b[x];
            sum += d * d;
        }
        if (sum > giveUp) return std::numeric_limits<double>::infinity();
    }
    return sum;
}

// Mean squared difference of `small` laid at (dx, dy) on `large`, over every `stride`-th pixel;
// infinity as soon as it is sure to end clearly above `giveUp`.
double cropMisfit(const GreyImage& small, const GreyImage& large, int dx, int dy, int stride,
                  double giveUp = std::numeric_limits<double>::infinity()) {
    const std::int64_t samples =
        static_cast<std::int64_t>((small.height + stride - 1) / stride) * ((small.width + stride - 1) / stride);
    const double giveUpSum = giveUp * static_cast<double>(samples) * (1 + 1e-9);
    double sum = 0;
    std::int64_t count = 0;
    for (int y = 0; y < small.height; y += stride) {
        const std::uint8_t* a = small.pixels.data() + static_cast<std::size_t>(y) * small.width;
        const std::uint8_t* b = large.pixels.data() + static_cast<std::size_t>(y + dy) * large.width + dx;
        for (int x = 0; x < small.width; x += stride) {
            const double d = static_cast<float>(a[x]) - static_cast<float>(b[x]);
            sum += d * d;
        }
        count += (small.width + stride - 1) / stride;
        if (sum > giveUpSum) return std::numeric_limits<double>::infinity();
    }
    return count > 0 ? sum / static_cast<double>(count) : 0;
}

// Filtered copies: the rings of a 5 × 5 neighbourhood that a symmetric filter weighs alike, and a
// constant.
constexpr int kRings = 6;
constexpr int kTerms = kRings + 1;
const std::vector<std::array<int, 3>>& filterRings() {
    static const auto offsets = [] {
        std::vector<std::array<int, 3>> list; // dx, dy, ring
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const int a = std::abs(dx), b = std::abs(dy);
                const int lo = std::min(a, b), hi = std::max(a, b);
                const int ring = hi == 0 ? 0 : hi == 1 ? (lo == 0 ? 1 : 2) : (lo == 0 ? 3 : lo == 1 ? 4 : 5);
                list.push_back({dx, dy, ring});
            }
        }
        return list;
    }();
    return offsets;
}

// The mean squared Laplacian of a plane, over a sample of pixels: how much fine detail it holds.
double laplacianEnergy(const GreyImage& plane) {
    const int width = plane.width, height = plane.height;
    double sum = 0;
    std::int64_t count = 0;
    for (int y = 1; y + 1 < height; y += 3) {
        for (int x = 1; x + 1 < width; x += 3) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            const double l = plane.pixels[at - 1] + plane.pixels[at + 1] + plane.pixels[at - width] +
                             plane.pixels[at + width] - 4.0 * plane.pixels[at];
            sum += l * l;
            ++count;
        }
    }
    return count > 0 ? sum / static_cast<double>(count) : 0;
}

// How much of `sharp`'s finest detail `soft` keeps: the least-squares gain from the one to the
// other in the finest diagonal band ([1 −2 1] across and down). A sharpening lifts that band by a
// bounded factor, so the picture it was made from keeps no less than its inverse; a frame blurred
// by motion or focus has all but lost it. Nothing when `sharp` holds no such detail.
std::optional<double> finestBandGain(const GreyImage& sharp, const GreyImage& soft) {
    const int width = sharp.width, height = sharp.height;
    auto band = [width](const GreyImage& plane, int x, int y) {
        const std::uint8_t* p = plane.pixels.data() + static_cast<std::size_t>(y) * width + x;
        auto row = [&](const std::uint8_t* r) { return r[-1] - 2.0 * r[0] + r[1]; };
        return row(p - width) - 2 * row(p) + row(p + width);
    };
    const std::int64_t interior = static_cast<std::int64_t>(width - 2) * (height - 2);
    int stride = 1;
    while (interior / (static_cast<std::int64_t>(stride) * stride) > 200'000) ++stride;
    double cross = 0, own = 0;
    std::int64_t count = 0;
    for (int y = 1; y + 1 < height; y += stride) {
        for (int x = 1; x + 1 < width; x += stride) {
            const double a = band(sharp, x, y), b = band(soft, x, y);
            cross += a * b;
            own += a * a;
            ++count;
        }
    }
    if (count < 1000 || own / static_cast<double>(count) < 1) return std::nullopt;
    return cross / own;
}

// The root mean square of what the best symmetric 5 × 5 filter of `source` leaves of `target`,
// over a sample of interior pixels; and, alongside, that of the plain difference.
struct FilterFit {
    double filtered = 0;
    double plain = 0;
};

// Every how many pixels, across and down, the filter fit samples a plane of this size.
int filterStride(int width, int height) {
    const std::int64_t interior = static_cast<std::int64_t>(width - 4) * (height - 4);
    int stride = 1;
    while (interior / (static_cast<std::int64_t>(stride) * stride) > 120'000) ++stride;
    return stride;
}

FilterFit fitSymmetricFilter(const PhotoHistory::FilterPrint& source, const PhotoHistory::FilterPrint& target) {
    std::array<double, kTerms> right{};
    double plainSquares = 0;
    const std::int64_t count = static_cast<std::int64_t>(source.rings.size());
    for (std::size_t s = 0; s < source.rings.size(); ++s) {
        const auto& rings = source.rings[s];
        const double t = target.rings[s][0];
        for (int i = 0; i < kRings; ++i) right[i] += rings[i] * t;
        right[kRings] += t;
        const double d = t - rings[0];
        plainSquares += d * d;
    }
    const auto& normal = source.normal;
    const double targetSquares = target.squares;
    if (count < 1000) return {};
    // Solve the normal equations by elimination with partial pivoting.
    std::array<double, kTerms> weights = right;
    auto m = normal;
    for (int c = 0; c < kTerms; ++c) {
        int pivot = c;
        for (int r = c + 1; r < kTerms; ++r) {
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        }
        if (std::abs(m[pivot][c]) < 1e-9) return {};
        std::swap(m[c], m[pivot]);
        std::swap(weights[c], weights[pivot]);
        for (int r = 0; r < kTerms; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < kTerms; ++k) m[r][k] -= f * m[c][k];
            weights[r] -= f * weights[c];
        }
    }
    for (int c = 0; c < kTerms; ++c) weights[c] /= m[c][c];
    // What is left: |t|² − 2 w·(Aᵀt) + wᵀ(AᵀA)w.
    double left = targetSquares;
    for (int i = 0; i < kTerms; ++i) {
        left -= 2 * weights[i] * right[i];
        for (int j = 0; j < kTerms; ++j) left += weights[i] * normal[i][j] * weights[j];
    }
    const double n = static_cast<double>(count);
    return {std::sqrt(std::max(0.0, left) / n), std::sqrt(plainSquares / n)};
}

// The agreement of two pictures' blocks. With `onlyIfSame`, nothing as soon as what is left can no
// longer lift it to kSamePicture: two frames of a burst part after a few positions.
std::optional<double> agreementOf(const LumaBlocks& first, const LumaBlocks& second, bool onlyIfSame) {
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
            const double q = value / step;
            double below = static_cast<double>(static_cast<long>(q)); // std::floor, without its call
            if (below > q) below -= 1;
            const double edge = std::abs(std::abs(q - below) - 0.5) * step;
            if (step > 1 && edge < kRoundingSlack) continue;
            ++counted;
            alike += f == c;
        }
        if (onlyIfSame) {
            // Were every position left counted and alike, the share would still fall short.
            const auto left = static_cast<std::int64_t>(blocks) * (63 - k);
            if (10 * (alike + left) < 9 * (counted + left)) return std::nullopt;
        }
    }
    if (counted < kEnoughCoefficients) return std::nullopt;
    return static_cast<double>(alike) / static_cast<double>(counted);
}

} // namespace

std::vector<PhotoHistory::Peak> PhotoHistory::enlargementPeaks(std::span<const float> bends, double ratio) {
    // The two outermost entries hold no bend; eight more at each end keep the picture's border out.
    constexpr std::size_t kMargin = 9;
    std::vector<Peak> peaks;
    // A side enlarged by the smallest ratio is rounded to whole pixels, which may leave it a little short.
    const double smallest = kSmallestRatio - 1.0 / static_cast<double>(std::max<std::size_t>(1, bends.size()));
    if (!(ratio >= smallest) || bends.size() < kShortestAxis + 2 * kMargin) return peaks;
    const std::span<const float> signal = bends.subspan(kMargin, bends.size() - 2 * kMargin);
    const std::size_t n = signal.size();
    // Around its mean and under a Hann window, which keeps the strong low frequencies of the
    // content from leaking into the peaks.
    auto window = [n](std::vector<double>& values) {
        double mean = 0;
        for (double value : values) mean += value;
        mean /= static_cast<double>(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * (static_cast<double>(i) + 0.5) / static_cast<double>(n));
            values[i] = w * (values[i] - mean);
        }
    };
    std::vector<double> windowed(signal.begin(), signal.end());
    window(windowed);
    // One bin of the spectrum, the phase turned by multiplying rather than by a sine per sample.
    auto spectrumAt = [](const std::vector<double>& values, double frequency) {
        const std::complex<double> turn = std::polar(1.0, -2 * M_PI * frequency);
        std::complex<double> phase = 1, sum = 0;
        for (double value : values) {
            sum += value * phase;
            phase *= turn;
        }
        return sum;
    };
    auto power = [&](double frequency) { return std::norm(spectrumAt(windowed, frequency)); };
    // Where the source's block edges fall once enlarged: the edge before source pixel 8k lies
    // 8k × `ratio` pixels in, between the two pixels that straddle it, which bend there.
    std::vector<double> edges(n, 0.0);
    for (int k = 1;; ++k) {
        const double at = 8 * k * ratio - 0.5 - static_cast<double>(kMargin);
        if (at + 1 >= static_cast<double>(n)) break;
        if (at < 0) continue;
        const auto i = static_cast<std::size_t>(at);
        edges[i] += 1;
        edges[i + 1] += 1;
    }
    window(edges);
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
        const std::complex<double> seen = spectrumAt(windowed, f), expected = spectrumAt(edges, f);
        if (std::abs(seen) > 0 && std::abs(expected) > 0) {
            candidate.alignment = std::abs(std::cos(std::arg(seen) - std::arg(expected)));
        }
    }
    return peaks;
}

bool PhotoHistory::enlargedFrom(const LumaBends& large, int smallWidth, int smallHeight) {
    if (smallWidth <= 0 || smallHeight <= 0) return false;
    const auto across = enlargementPeaks(large.columns, static_cast<double>(large.width) / smallWidth);
    const auto down = enlargementPeaks(large.rows, static_cast<double>(large.height) / smallHeight);
    // The strongest peak and the geometric mean of the two strongest.
    auto strongest = [](const std::vector<Peak>& peaks) {
        double first = 0, second = 0;
        for (const Peak& peak : peaks) {
            if (peak.strength > first) {
                second = first;
                first = peak.strength;
            } else {
                second = std::max(second, peak.strength);
            }
        }
        return std::pair(first, std::sqrt(first * second));
    };
    const auto [a, twoA] = strongest(across);
    const auto [d, twoD] = strongest(down);
    if (std::min(a, d) >= kClearPeak && a * d >= kClearPeaks * kClearPeaks) return true;
    // How far the peaks along both axes lie where the source's block edges put them.
    auto locked = [](const std::vector<Peak>& peaks) {
        double sum = 0;
        for (const Peak& peak : peaks) {
            if (peak.strength >= kLockedPeak && peak.alignment >= kAligned) sum += std::log(peak.strength);
        }
        return sum;
    };
    const double lock = locked(across) + locked(down);
    const bool several = std::max(twoA, twoD) >= kSeveralPeaks && std::min(twoA, twoD) >= kSeveralWeakPeaks;
    // Only a slight enlargement is held to its phases: enlargers that map pixel corners rather than
    // centres move a larger one's samples by up to a pixel, and its peaks stand out anyway.
    const double ratio =
        std::max(static_cast<double>(large.width) / smallWidth, static_cast<double>(large.height) / smallHeight);
    if (ratio > kSlightEnlargement) return several;
    return (several && lock >= kSomewhatLocked) || lock >= kLocked;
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
    return agreementOf(first, second, false);
}

PhotoHistory::Relation PhotoHistory::relate(const LumaBlocks& first, const LumaBlocks& second) {
    const auto alike = agreementOf(first, second, true);
    if (!alike || *alike < kSamePicture) return Relation::unrelated;
    const int firstSteps = std::accumulate(first.steps.begin(), first.steps.end(), 0);
    const int secondSteps = std::accumulate(second.steps.begin(), second.steps.end(), 0);
    if (firstSteps == secondSteps && first.lossless == second.lossless) {
        // Saved again at the same setting: the second save settles what the first left moving.
        if (!first.lossless && first.steps == second.steps) {
            const auto a = recompressionChange(first), b = recompressionChange(second);
            const double moving = std::max(a.value_or(0), b.value_or(0)) * static_cast<double>(first.values.size());
            if (a && b && moving >= kSettledCount && std::min(*a, *b) <= kSettled * std::max(*a, *b)) {
                return *a < *b ? Relation::firstIsCopy : Relation::secondIsCopy;
            }
        }
        return Relation::samePicture;
    }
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

std::optional<double> PhotoHistory::colourOnGridOf(const LumaBlocks& full,
                                                   const std::array<GreyImage, 2>& halvedColour) {
    const int width = full.width, height = full.height;
    const int across = width / 8, down = height / 8;
    const int stride = LumaBlocks::stride(width, height);
    std::size_t sampled = 0;
    for (int by = 0; by < down; by += stride) {
        for (int bx = 0; bx < across; bx += stride) ++sampled;
    }
    if (full.chromaValues.size() != sampled * 128 || sampled == 0) return std::nullopt;
    for (const GreyImage& plane : halvedColour) {
        if (plane.width != width || plane.height != height ||
            plane.pixels.size() != static_cast<std::size_t>(width) * height) {
            return std::nullopt;
        }
    }
    const auto& basis = recodingBasis();
    std::int64_t counted = 0, alike = 0;
    std::size_t at = 0;
    for (int by = 0; by < down; by += stride) {
        for (int bx = 0; bx < across; bx += stride) {
            for (int c = 0; c < 2; ++c, at += 64) {
                const GreyImage& plane = halvedColour[static_cast<std::size_t>(c)];
                // The block's DCT, as an encoder computes it from the upsampled plane.
                double rows[8][8];
                for (int y = 0; y < 8; ++y) {
                    const std::uint8_t* line =
                        plane.pixels.data() + static_cast<std::size_t>(by * 8 + y) * width + bx * 8;
                    for (int u = 0; u < 8; ++u) {
                        double sum = 0;
                        for (int x = 0; x < 8; ++x) sum += basis[u][x] * (line[x] - 128.0);
                        rows[y][u] = sum;
                    }
                }
                for (int k = 1; k < 64; ++k) {
                    const int u = k % 8, v = k / 8;
                    double value = 0;
                    for (int y = 0; y < 8; ++y) value += basis[v][y] * rows[y][u];
                    const double step = std::max<std::uint16_t>(1, full.chromaSteps[static_cast<std::size_t>(c)][k]);
                    const long expected = std::lround(value / step);
                    const long stored = std::lround(full.chromaValues[at + k] / step);
                    if (expected == 0 && stored == 0) continue;
                    // Near a rounding edge the colour conversion's rounding decides: it tells nothing.
                    const double rest = value / step - std::floor(value / step);
                    if (std::abs(rest - 0.5) < kColourEdge) continue;
                    ++counted;
                    alike += expected == stored;
                }
            }
        }
    }
    if (counted < kEnoughCoefficients) return std::nullopt;
    return static_cast<double>(alike) / static_cast<double>(counted);
}

bool PhotoHistory::colourSavedFrom(const LumaBlocks& full, const std::array<GreyImage, 2>& halvedColour) {
    const auto share = colourOnGridOf(full, halvedColour);
    return share && *share >= kColourSaved;
}

std::optional<double> PhotoHistory::recompressionChange(const LumaBlocks& blocks) {
    if (blocks.lossless || blocks.values.empty()) return std::nullopt;
    const auto& basis = recodingBasis();
    std::int64_t counted = 0, changed = 0;
    for (std::size_t b = 0; b + 64 <= blocks.values.size(); b += 64) {
        const float* coefficients = blocks.values.data() + b;
        // Decoded to whole grey levels, as a decoder hands the picture on.
        double half[8][8]{}; // [v][x]: the rows' frequencies turned back into columns' pixels
        for (int v = 0; v < 8; ++v) {
            for (int x = 0; x < 8; ++x) {
                double sum = 0;
                for (int u = 0; u < 8; ++u) sum += basis[u][x] * coefficients[v * 8 + u];
                half[v][x] = sum;
            }
        }
        double pixels[8][8];
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                double sum = 128;
                for (int v = 0; v < 8; ++v) sum += basis[v][y] * half[v][x];
                pixels[y][x] = std::clamp(std::round(sum), 0.0, 255.0) - 128;
            }
        }
        // Coded again with the same steps.
        double rows[8][8];
        for (int y = 0; y < 8; ++y) {
            for (int u = 0; u < 8; ++u) {
                double sum = 0;
                for (int x = 0; x < 8; ++x) sum += basis[u][x] * pixels[y][x];
                rows[y][u] = sum;
            }
        }
        for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 8; ++u) {
                double sum = 0;
                for (int y = 0; y < 8; ++y) sum += basis[v][y] * rows[y][u];
                const int k = v * 8 + u;
                const double step = std::max<std::uint16_t>(1, blocks.steps[k]);
                const long before = std::lround(coefficients[k] / step);
                ++counted;
                changed += std::lround(sum / step) != before;
            }
        }
    }
    if (counted < 64 * 20) return std::nullopt;
    return static_cast<double>(changed) / static_cast<double>(counted);
}

PhotoHistory::Relation PhotoHistory::resavedOrder(const ImageDecoder::Resave& first,
                                                  const ImageDecoder::Resave& second) {
    if (first.coefficients != second.coefficients || first.coefficients <= 0) return Relation::samePicture;
    // Read from the luma and from all planes together. An encoder whose transform is not ours (the
    // fast integer one ImageMagick saves with) leaves a picture it saved nearer to what its own
    // save keeps than to what ours does, and clipped colours keep changing whoever saves them: the
    // luma alone may then differ by little, while the colour planes, coarser, still settle clearly.
    // Either may tell with a margin, provided the other does not lean the other way.
    const std::int64_t firstAll = first.changed + first.colourChanged;
    const std::int64_t secondAll = second.changed + second.colourChanged;
    auto clear = [](std::int64_t a, std::int64_t b) {
        const auto fewer = static_cast<double>(std::min(a, b)), more = static_cast<double>(std::max(a, b));
        return more >= kSettledCount && fewer <= kSettled * more;
    };
    if (!clear(first.changed, second.changed) && !clear(firstAll, secondAll)) return Relation::samePicture;
    if (first.changed <= second.changed && firstAll <= secondAll) return Relation::firstIsCopy;
    if (second.changed <= first.changed && secondAll <= firstAll) return Relation::secondIsCopy;
    return Relation::samePicture;
}

namespace {

// Whether `small` can be a crop of `large` by its sizes: smaller, and keeping at least a quarter of
// each side (below that too little is left to tell).
bool mayBeCropOf(const GreyImage& small, const GreyImage& large) {
    if (small.width > large.width || small.height > large.height) return false;
    if (small.width == large.width && small.height == large.height) return false;
    if (small.width * 4 < large.width || small.height * 4 < large.height) return false;
    if (small.width < kShortestAxis || small.height < kShortestAxis) return false;
    return small.pixels.size() == static_cast<std::size_t>(small.width) * small.height &&
           large.pixels.size() == static_cast<std::size_t>(large.width) * large.height;
}

} // namespace

bool PhotoHistory::croppedFrom(const GreyImage& small, const GreyImage& large) {
    if (!mayBeCropOf(small, large)) return false;
    const int factor = cropFactor(large.width, large.height);
    return croppedFrom(small, large, reduced(small, factor), reduced(large, factor));
}

int PhotoHistory::cropFactor(int largeWidth, int largeHeight) {
    return std::max(1, std::max(largeWidth, largeHeight) / 160);
}

PhotoHistory::ReducedPlane PhotoHistory::reduced(const GreyImage& image, int factor) {
    ReducedPlane plane{image.width / factor, image.height / factor, {}};
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) return {};
    plane.values.assign(static_cast<std::size_t>(plane.width) * plane.height, 0.0f);
    const float share = 1.0f / static_cast<float>(factor * factor);
    for (int y = 0; y < plane.height * factor; ++y) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        float* out = plane.values.data() + static_cast<std::size_t>(y / factor) * plane.width;
        for (int x = 0; x < plane.width * factor; ++x) out[x / factor] += row[x] * share;
    }
    return plane;
}

bool PhotoHistory::croppedFrom(const GreyImage& small, const GreyImage& large, const ReducedPlane& coarseSmall,
                               const ReducedPlane& coarseLarge) {
    if (!mayBeCropOf(small, large)) return false;
    const int factor = cropFactor(large.width, large.height);
    if (coarseSmall.width != small.width / factor || coarseSmall.height != small.height / factor ||
        coarseLarge.width != large.width / factor || coarseLarge.height != large.height / factor ||
        coarseSmall.values.size() != static_cast<std::size_t>(coarseSmall.width) * coarseSmall.height ||
        coarseLarge.values.size() != static_cast<std::size_t>(coarseLarge.width) * coarseLarge.height) {
        return false;
    }
    // Where: every place on both reduced by one whole factor, then the places around it at full size.
    const double places = static_cast<double>(coarseSmall.width) * coarseSmall.height;
    const int lastX = coarseLarge.width - coarseSmall.width, lastY = coarseLarge.height - coarseSmall.height;
    // A place whose sum lies this far above one seen cannot be the first best by its mean either.
    constexpr double kClearlyAbove = 1 + 1e-9;
    // A place's sum is at least what its rows' sums alone tell (the square of a row's difference
    // over its length), which running sums of the large plane's rows give in one step a row: most
    // places are ruled out by it. Kept a little low against the roundings of the two ways of adding.
    const std::size_t wide = static_cast<std::size_t>(coarseLarge.width) + 1;
    std::vector<double> running(wide * static_cast<std::size_t>(std::max(0, coarseLarge.height)), 0.0);
    for (int y = 0; y < coarseLarge.height; ++y) {
        for (int x = 0; x < coarseLarge.width; ++x) {
            running[y * wide + x + 1] =
                running[y * wide + x] + coarseLarge.values[static_cast<std::size_t>(y) * coarseLarge.width + x];
        }
    }
    std::vector<double> smallRows(static_cast<std::size_t>(std::max(0, coarseSmall.height)), 0.0);
    for (int y = 0; y < coarseSmall.height; ++y) {
        for (int x = 0; x < coarseSmall.width; ++x)
            smallRows[y] += coarseSmall.values[static_cast<std::size_t>(y) * coarseSmall.width + x];
    }
    auto ruledOut = [&](int dx, int dy, double giveUp) {
        if (!std::isfinite(giveUp) || coarseSmall.width == 0) return false;
        const double limit = giveUp * (1 + 1e-6) + 1e-3;
        double bound = 0;
        for (int y = 0; y < coarseSmall.height; ++y) {
            const double* row = running.data() + static_cast<std::size_t>(y + dy) * wide;
            const double d = smallRows[y] - (row[dx + coarseSmall.width] - row[dx]);
            bound += d * d / coarseSmall.width;
            if (bound > limit) return true;
        }
        return false;
    };
    auto sumAt = [&](int dx, int dy, double giveUp) {
        return ruledOut(dx, dy, giveUp) ? std::numeric_limits<double>::infinity()
                                        : coarseCropSum(coarseSmall, coarseLarge, dx, dy, giveUp);
    };
    // First every fourth place, for a sum that the full pass gives up on most places against.
    double seen = std::numeric_limits<double>::infinity();
    for (int dy = 0; dy <= lastY; dy += 4) {
        for (int dx = 0; dx <= lastX; dx += 4) seen = std::min(seen, sumAt(dx, dy, seen * kClearlyAbove));
    }
    int bestX = 0, bestY = 0;
    double best = std::numeric_limits<double>::infinity(), bestSum = best;
    for (int dy = 0; dy <= lastY; ++dy) {
        for (int dx = 0; dx <= lastX; ++dx) {
            const double sum = sumAt(dx, dy, std::min(seen, bestSum) * kClearlyAbove);
            if (!std::isfinite(sum)) continue;
            const double m = places > 0 ? sum / places : 0;
            if (m < best) best = m, bestSum = sum, bestX = dx, bestY = dy;
        }
    }
    const std::int64_t area = static_cast<std::int64_t>(small.width) * small.height;
    int stride = 1;
    while (area / (static_cast<std::int64_t>(stride) * stride) > 40'000) ++stride;
    const int reach = factor + 1;
    std::map<std::pair<int, int>, double> tried;
    // Places sure to end above `giveUp` are left part way and not kept.
    auto at = [&](int dx, int dy, double giveUp = std::numeric_limits<double>::infinity()) {
        if (dx < 0 || dy < 0 || dx + small.width > large.width || dy + small.height > large.height) {
            return std::numeric_limits<double>::infinity();
        }
        if (const auto known = tried.find({dx, dy}); known != tried.end()) return known->second;
        const double m = cropMisfit(small, large, dx, dy, stride, giveUp);
        if (std::isfinite(m)) tried.emplace(std::pair(dx, dy), m);
        return m;
    };
    int x = bestX * factor, y = bestY * factor;
    best = std::numeric_limits<double>::infinity();
    // Only a place within the rounding of a save can make a crop: others need not be finished.
    constexpr double kMostMisfit = kCropMisfit * kCropMisfit;
    for (int dy = bestY * factor - reach; dy <= bestY * factor + reach; ++dy) {
        for (int dx = bestX * factor - reach; dx <= bestX * factor + reach; ++dx) {
            const double m = at(dx, dy, std::min(best, kMostMisfit));
            if (m < best) best = m, x = dx, y = dy;
        }
    }
    if (!(best <= kMostMisfit)) return false;
    double beside = std::numeric_limits<double>::infinity();
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx != 0 || dy != 0) beside = std::min(beside, at(x + dx, y + dy));
        }
    }
    if (!std::isfinite(best) || !std::isfinite(beside)) return false;
    // The picture saved again differs by its rounding; one pixel beside, by its detail.
    return best <= kCropMisfit * kCropMisfit && best * kCropStandsOut * kCropStandsOut <= beside;
}

double PhotoHistory::foldedResampling(const GreyImage& large, bool columns, double ratio) {
    const int length = columns ? large.width : large.height, across = columns ? large.height : large.width;
    if (large.pixels.size() != static_cast<std::size_t>(large.width) * large.height || length < kShortestAxis ||
        across < 3 || !(ratio > 1)) {
        return 0;
    }
    // The enlargement as P output pixels for Q source pixels: the smallest P whose phase stays
    // within a pixel along the whole axis.
    int period = 0;
    for (int p = 2; p <= kLongestFold && period == 0; ++p) {
        const int q = static_cast<int>(std::lround(p / ratio));
        if (q < 1 || std::gcd(p, q) != 1) continue;
        if (std::abs(1 - ratio * q / p) * length <= 1) period = p;
    }
    if (period == 0) return 0;
    // The steps and the bends of each line, summed across all of the others: a repeated pixel
    // steps to its copy by nothing, an interpolated one bends less than one on a source sample.
    std::vector<double> steps(static_cast<std::size_t>(length), 0.0), bends(static_cast<std::size_t>(length), 0.0);
    const std::size_t next = columns ? 1 : static_cast<std::size_t>(large.width);
    for (int j = 0; j < across; ++j) {
        const std::uint8_t* line = large.pixels.data() + (columns ? static_cast<std::size_t>(j) * large.width : j);
        for (int i = 1; i + 1 < length; ++i) {
            const int before = line[i * next] - line[(i - 1) * next], after = line[(i + 1) * next] - line[i * next];
            steps[static_cast<std::size_t>(i)] += std::abs(after);
            bends[static_cast<std::size_t>(i)] += std::abs(after - before);
        }
    }
    // Which of `period` places between the source's samples line i falls at, read from the true
    // ratio: a side rounded to whole pixels makes P / Q only near it, and over a long axis i mod P
    // drifts by whole lines from where the enlarger put them (1216 columns enlarged to 1338 drift by
    // four of eleven), which smears the phases together. Where an enlarger puts a repeated line
    // need not fall inside one place, so the places are also read shifted by half of one. At an
    // exact ratio the places are the lines' i mod P.
    auto placeOf = [ratio](int i, int period, double shift) {
        const double at = (i + 0.5) / ratio;
        return static_cast<int>((at - std::floor(at)) * period + shift) % period;
    };
    // How far the means of the phases stand apart against the spread within each (an F ratio),
    // leaving out the lines at the picture's own block edges and its border.
    // Each line against the median of the lines around it (the block edges left out), so that the
    // picture's content, which changes over many lines, drops out.
    auto normalised = [&](const std::vector<double>& raw, auto atEdge) {
        std::vector<double> values(raw.size(), 0.0), around;
        for (int i = 1; i + 1 < length; ++i) {
            around.clear();
            for (int k = std::max(1, i - kNeighbourLines); k <= std::min(length - 2, i + kNeighbourLines); ++k) {
                if (k != i && !atEdge(k)) around.push_back(raw[static_cast<std::size_t>(k)]);
            }
            if (around.empty()) continue;
            const auto middle = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
            std::nth_element(around.begin(), middle, around.end());
            values[static_cast<std::size_t>(i)] = *middle > 0 ? raw[static_cast<std::size_t>(i)] / *middle : 1;
        }
        return values;
    };
    auto phases = [&](const std::vector<double>& values, int period, auto atEdge, auto classOf) {
        std::vector<double> sums(static_cast<std::size_t>(period), 0.0);
        std::vector<int> counts(static_cast<std::size_t>(period), 0);
        const int from = 9, to = length - 9;
        for (int i = from; i < to; ++i) {
            if (atEdge(i)) continue;
            const auto c = static_cast<std::size_t>(classOf(i));
            sums[c] += values[static_cast<std::size_t>(i)];
            ++counts[c];
        }
        double total = 0;
        int count = 0;
        for (int c = 0; c < period; ++c) {
            if (counts[static_cast<std::size_t>(c)] < 4) return 0.0;
            total += sums[static_cast<std::size_t>(c)];
            count += counts[static_cast<std::size_t>(c)];
            sums[static_cast<std::size_t>(c)] /= counts[static_cast<std::size_t>(c)];
        }
        const double mean = total / count;
        double between = 0, within = 0;
        for (int c = 0; c < period; ++c) {
            const double d = sums[static_cast<std::size_t>(c)] - mean;
            between += counts[static_cast<std::size_t>(c)] * d * d;
        }
        for (int i = from; i < to; ++i) {
            if (atEdge(i)) continue;
            const double d = values[static_cast<std::size_t>(i)] - sums[static_cast<std::size_t>(classOf(i))];
            within += d * d;
        }
        if (within <= 0) return 0.0;
        const double f = (between / (period - 1)) / (within / (count - period));
        // The phases must also differ by much, not only surely: a JPEG's lines differ a little
        // by their place in its blocks, which a period sharing a factor with 8 picks up.
        std::vector<double> means(sums.begin(), sums.end());
        std::sort(means.begin(), means.end());
        const double median = means[means.size() / 2];
        if (!(median > 0)) return 0.0;
        const double spread = std::max(1 - means.front() / median, means.back() / median - 1);
        return spread >= kPhaseSpread ? f : 0.0;
    };
    auto ownEdge = [](int i) { return i % 8 == 7 || i % 8 == 0; };
    auto stepEdge = [](int i) { return i % 8 == 7; };
    const std::vector<double> stepValues = normalised(steps, stepEdge), bendValues = normalised(bends, ownEdge);
    double stepped = 0, bent = 0;
    for (const double shift : {1e-6, 0.5}) {
        auto place = [&](int i) { return placeOf(i, period, shift); };
        stepped = std::max(stepped, phases(stepValues, period, stepEdge, place));
        bent = std::max(bent, phases(bendValues, period, ownEdge, place));
    }
    // The source's own 8-pixel blocks, enlarged, repeat every 8 × P / Q lines: a slight enlargement
    // leaves them where its phases hardly differ.
    const int sourceGrid = 8 * period / std::gcd(8 * period, static_cast<int>(std::lround(period / ratio)));
    const double grid = sourceGrid <= kLongestGridFold
                            ? phases(bendValues, sourceGrid, ownEdge, [sourceGrid](int i) { return i % sourceGrid; })
                            : 0.0;
    return std::max({stepped, bent, grid});
}

bool PhotoHistory::resampledFrom(const GreyImage& large, int smallWidth, int smallHeight) {
    if (smallWidth <= 0 || smallHeight <= 0) return false;
    const double across = foldedResampling(large, true, static_cast<double>(large.width) / smallWidth);
    const double down = foldedResampling(large, false, static_cast<double>(large.height) / smallHeight);
    return std::min(across, down) >= kResampledPhases;
}

PhotoHistory::FilterPrint PhotoHistory::filterPrint(const GreyImage& plane) {
    FilterPrint print;
    const int width = plane.width, height = plane.height;
    if (width < 16 || height < 16 || plane.pixels.size() != static_cast<std::size_t>(width) * height) return print;
    print.width = width;
    print.height = height;
    const int stride = filterStride(width, height);
    print.rings.reserve(static_cast<std::size_t>((width - 4 + stride - 1) / stride) *
                        static_cast<std::size_t>((height - 4 + stride - 1) / stride));
    const auto& offsets = filterRings();
    for (int y = 2; y < height - 2; y += stride) {
        for (int x = 2; x < width - 2; x += stride) {
            std::array<std::uint16_t, kRings> rings{};
            std::array<double, kTerms> terms{};
            for (const auto& [dx, dy, ring] : offsets) {
                rings[ring] = static_cast<std::uint16_t>(
                    rings[ring] + plane.pixels[static_cast<std::size_t>(y + dy) * width + x + dx]);
            }
            for (int i = 0; i < kRings; ++i) terms[i] = rings[i];
            terms[kRings] = 1;
            for (int i = 0; i < kTerms; ++i) {
                for (int j = 0; j < kTerms; ++j) print.normal[i][j] += terms[i] * terms[j];
            }
            const double t = rings[0];
            print.squares += t * t;
            print.rings.push_back(rings);
        }
    }
    print.detail = laplacianEnergy(plane);
    return print;
}

PhotoHistory::Relation PhotoHistory::filterCandidate(const FilterPrint& first, const FilterPrint& second) {
    if (first.width != second.width || first.height != second.height || first.rings.empty() ||
        first.rings.size() != second.rings.size()) {
        return Relation::unrelated;
    }
    const FilterFit forward = fitSymmetricFilter(first, second), backward = fitSymmetricFilter(second, first);
    const double plain = forward.plain;
    // Too alike to be an edit: a picture saved again, which its JPEG data tell.
    if (plain < kLeastEdit) return Relation::unrelated;
    const bool secondSharper = second.detail > first.detail;
    // The filter that makes the sharper picture from the softer, and the one that makes the softer
    // from the sharper. A sharpening can be undone by a small filter, and undone nearly as well as
    // it is done; a blur takes what no small filter brings back, and grain is not predicted at all.
    const double sharpening = secondSharper ? forward.filtered : backward.filtered;
    const double softening = secondSharper ? backward.filtered : forward.filtered;
    if (sharpening > kFilterExplains * plain || sharpening > kSharpeningUndone * softening) return Relation::unrelated;
    return secondSharper ? Relation::secondIsCopy : Relation::firstIsCopy;
}

PhotoHistory::Relation PhotoHistory::editConfirmed(Relation candidate, const GreyImage& first,
                                                   const GreyImage& second) {
    if (candidate != Relation::firstIsCopy && candidate != Relation::secondIsCopy) return Relation::unrelated;
    // The copy is the sharper of the two.
    const bool secondIsCopy = candidate == Relation::secondIsCopy;
    const GreyImage& sharp = secondIsCopy ? second : first;
    const GreyImage& soft = secondIsCopy ? first : second;
    if (sharp.width != soft.width || sharp.height != soft.height || sharp.width < 3 || sharp.height < 3 ||
        sharp.pixels.size() != static_cast<std::size_t>(sharp.width) * sharp.height ||
        soft.pixels.size() != sharp.pixels.size()) {
        return Relation::unrelated;
    }
    // A soft scene has little detail for a blur to take, so a blurred frame may pass the filter
    // fit: it keeps almost nothing of the sharp frame's finest detail, which a sharpened picture's
    // source does.
    const auto kept = finestBandGain(sharp, soft);
    return kept && *kept >= kFinestBandKept ? candidate : Relation::unrelated;
}

} // namespace daziru::clutter
