#pragma once

#include "DaziruUninstall/Models.h"
#include "DaziruUninstall/SearchRoots.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace daziru::uninstall {

// What holds an item back from the Trash, as far as it can be read before trying: the person
// is told before confirming rather than after a failed move.
struct MoveBlock {
    enum class Cause {
        outsideHome, // it leads through a link to a place outside the home: not ours to move
        immutable,   // it, or the folder that holds it, carries the immutable flag (chattr +i)
        appendOnly,  // it, or the folder that holds it, carries the append-only flag (chattr +a)
        readOnly,    // the user's own folder that holds it (or the item) has its write permission off: the
                     // user can turn it back on, no administrator is needed
        notWritable, // the folder that holds it (or the item, when a folder) may not be written
    };
    Cause cause = Cause::notWritable;
    std::string path; // what holds it back: the folder or file, or the place outside the home

    // The first cause that holds the item back, in the order above; nothing when the move may
    // be tried. Links above the item are followed, the item itself is taken as itself for the
    // flags and the folder checks. The place outside the home is looked for only when a home
    // is given (a bundle of a fixture's application folder lies outside it by design).
    static std::optional<MoveBlock> of(const std::string& item, const std::string& home = {});
    // The same for an application itself: a program that lives in the home (not a bundle of a
    // fixture's application folder) is held to the home of the Linux places searched.
    static std::optional<MoveBlock> ofApp(const InstalledApp& app, const SearchRoots& roots);

    bool operator==(const MoveBlock&) const = default;
};
inline constexpr std::array<MoveBlock::Cause, 5> kAllMoveBlockCauses = {
    MoveBlock::Cause::outsideHome, MoveBlock::Cause::immutable, MoveBlock::Cause::appendOnly,
    MoveBlock::Cause::readOnly, MoveBlock::Cause::notWritable};
// "outsideHome", "immutable", "appendOnly", "readOnly", "notWritable".
std::string_view rawValue(MoveBlock::Cause cause);

} // namespace daziru::uninstall
