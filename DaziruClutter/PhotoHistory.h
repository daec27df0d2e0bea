#pragma once

#include "DaziruClutter/ImageDecoder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace daziru::clutter {

// What a picture went through, read from its data rather than its settings: whether it was
// saved from another picture's JPEG data (a re-save at any setting, a PNG made from a JPEG).
// Free of state; safe from several threads.
struct PhotoHistory {
    // How two pictures of one stored size relate.
    enum class Relation {
        unrelated,   // not one picture saved twice (another frame, another look, too little to tell)
        samePicture, // one saved from the other, and nothing tells which came first
        firstIsCopy, // the first was saved from the second's data
        secondIsCopy,
    };

    // Compares the sampled luma blocks of two pictures of one stored size. One picture saved
    // from the other requantises to the other's coefficients; a picture saved from a coarser
    // JPEG keeps every coefficient on that JPEG's grid (the traces forensic tools read), which no
    // picture saved first and then coarsened can show. So the copy is the one on the other's
    // grid; failing that, the coarser one, which lost what the other holds. Equal steps leave
    // the order open.
    static Relation relate(const LumaBlocks& first, const LumaBlocks& second);

    // Where bends along one axis of a picture repeat as an enlargement by `ratio` (its length over
    // the source's) repeats them: the source's samples fall every `ratio` pixels and its 8-pixel
    // JPEG blocks every 8 × `ratio`, so the bends' spectrum peaks at multiples of 1 / (8 × `ratio`).
    // One entry for each such frequency apart from the picture's own 8-pixel grid, with how many
    // times the spectrum around it the spectrum stands there. Empty when the axis is too short.
    struct Peak {
        double frequency = 0; // cycles per pixel, 0 to 0.5
        double strength = 0;
        double alignment = 0; // |cos| of its phase against that of the source's block edges there
    };
    static std::vector<Peak> enlargementPeaks(std::span<const float> bends, double ratio);
    // Whether `large` is an enlargement of a picture of `smallWidth` × `smallHeight`: peaks along
    // both axes, each where its own ratio puts them. When unsure, not.
    static bool enlargedFrom(const LumaBends& large, int smallWidth, int smallHeight);

    // The share of `picture`'s coefficients at positions where `source`'s grid is clearly
    // coarser that lie on `source`'s quantised values; nothing when too few coefficients tell.
    static std::optional<double> onGridOf(const LumaBlocks& picture, const LumaBlocks& source);
    // The share of coefficients, non-zero on the coarser grid of the two at each position, that
    // both pictures quantise alike on that grid; nothing when too few are non-zero.
    static std::optional<double> agreement(const LumaBlocks& first, const LumaBlocks& second);

    // The share of a JPEG's sampled luma coefficients that change when its blocks are decoded to
    // whole grey levels and quantised again with its own steps. Each save at one setting brings a
    // picture nearer to what that setting keeps, so a picture saved twice changes less than the one
    // it was saved from. Nothing for a lossless picture.
    static std::optional<double> recompressionChange(const LumaBlocks& blocks);
    // The same read from the two files saved again as an editor saves them (ImageDecoder::
    // resaveChange): the one that changes clearly less, in its luma or in all its planes, and not
    // more in the other, is the copy; `samePicture` when neither does.
    static Relation resavedOrder(const ImageDecoder::Resave& first, const ImageDecoder::Resave& second);

    // The share of a full-colour (4:4:4) picture's colour coefficients that lie where saving
    // `halvedColour` would put them: the colour planes of a picture of one size that stores its
    // colour at half resolution (4:2:0), as its decoder upsamples them. A picture saved from that
    // one holds them all but for a rounding; one whose colour was its own, far fewer (its colour
    // is finer than the halved picture's, and upsampling does not bring that back). Nothing when
    // too few coefficients tell or `full` holds no full-resolution colour.
    static std::optional<double> colourOnGridOf(const LumaBlocks& full, const std::array<GreyImage, 2>& halvedColour);
    // Whether `full` was saved from the picture whose upsampled colour planes are `halvedColour`:
    // its colour lies there far beyond what a picture's own colour does.
    static bool colourSavedFrom(const LumaBlocks& full, const std::array<GreyImage, 2>& halvedColour);

    // Whether all of `small` lies, pixel for pixel, inside `large` (both stored luma planes): a crop
    // of it. Found where the two differ least, which must stand out clearly from the places one
    // pixel beside it; a picture at another scale or of another moment has no such place.
    static bool croppedFrom(const GreyImage& small, const GreyImage& large);
    // A plane reduced by a whole factor (the mean of each factor × factor square), which the crop
    // search first runs on; a group's comparison keeps one per picture and factor.
    struct ReducedPlane {
        int width = 0, height = 0;
        std::vector<float> values;
    };
    static int cropFactor(int largeWidth, int largeHeight);
    static ReducedPlane reduced(const GreyImage& plane, int factor);
    // The same with both planes already reduced by cropFactor(large).
    static bool croppedFrom(const GreyImage& small, const GreyImage& large, const ReducedPlane& coarseSmall,
                            const ReducedPlane& coarseLarge);
    // Whether `large` is an enlargement of a picture of `smallWidth` × `smallHeight` as read from the
    // phase of each line: an enlargement by P pixels for every Q puts each output line at one of P
    // places between the source's samples, so how sharply lines bend repeats every P lines (a
    // repeated pixel bends like its neighbour, an interpolated one less than one on a sample).
    static bool resampledFrom(const GreyImage& large, int smallWidth, int smallHeight);
    // The F ratio of that repetition along one axis enlarged by `ratio`; 0 when it cannot be read.
    static double foldedResampling(const GreyImage& large, bool columns, double ratio);
    // What the filter fit needs of one plane, the same whichever picture it meets: at each sampled
    // pixel the sums of its 5 × 5 neighbourhood's rings, their products summed over the samples, and
    // how much fine detail it holds. A group's comparison makes one per picture, not one per pair.
    struct FilterPrint {
        int width = 0, height = 0;
        std::vector<std::array<std::uint16_t, 6>> rings; // ring 0 is the pixel itself
        std::array<std::array<double, 7>, 7> normal{};
        double squares = 0; // of the sampled pixels
        double detail = 0;  // mean squared Laplacian
    };
    static FilterPrint filterPrint(const GreyImage& plane);
    // Of two planes of one size, the one that is the other passed through a small filter (sharpened,
    // unsharp-masked, blurred), read from their prints: the filter predicts it far better than the
    // pictures match as they are, and far better than any filter predicts the other way.
    // `unrelated` when neither; else a candidate that editConfirmed holds to the planes.
    static Relation filterCandidate(const FilterPrint& first, const FilterPrint& second);
    // The candidate when the softer plane keeps enough of the sharper's finest detail to be the
    // picture it was sharpened from (a blurred frame keeps almost none); else `unrelated`.
    static Relation editConfirmed(Relation candidate, const GreyImage& first, const GreyImage& second);
};

} // namespace daziru::clutter
