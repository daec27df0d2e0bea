#pragma once

#include "DaziruUninstall/LinuxPlaces.h"

#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

namespace daziru::uninstall {

// The symbolic links anywhere in the home, at any depth, for finding those that lead into a
// program that goes ("~/links/nexo-current -> ../progs/nexo-4.0"). A lived-in home holds
// millions of files, so the walk reads only folder listings (no file is opened or looked at but a
// link) and leaves out the trees that machines fill and nothing of the user's points from: the
// caches, the Trash, Flatpak's and snap's folders, version-control stores, node_modules and the
// package stores of language tools. It stays on the home's file system and stops after `limit`
// entries, or when asked to.
struct HomeLinks {
    std::vector<std::string> links; // absolute paths below the home, links not followed
    std::size_t entries = 0;        // the entries looked at
    bool complete = true;           // false when the walk stopped at the limit

    static constexpr std::size_t usualLimit = 2'000'000;
    static HomeLinks find(const LinuxPlaces& places, std::stop_token stop = {}, std::size_t limit = usualLimit);
};

} // namespace daziru::uninstall
