#pragma once

#include "DaziruClutter/ImageDecoder.h"

#include <optional>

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

    // The share of `picture`'s coefficients at positions where `source`'s grid is clearly
    // coarser that lie on `source`'s quantised values; nothing when too few coefficients tell.
    static std::optional<double> onGridOf(const LumaBlocks& picture, const LumaBlocks& source);
    // The share of coefficients, non-zero on the coarser grid of the two at each position, that
    // both pictures quantise alike on that grid; nothing when too few are non-zero.
    static std::optional<double> agreement(const LumaBlocks& first, const LumaBlocks& second);
};

} // namespace daziru::clutter
