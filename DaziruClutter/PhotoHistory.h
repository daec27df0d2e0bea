#pragma once

#include "DaziruClutter/ImageDecoder.h"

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
        unrelated, // not one picture saved twice (another frame, another look, too little to tell)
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
};

} // namespace daziru::clutter
