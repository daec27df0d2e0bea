#pragma once

#include <cstddef>

namespace vuzavo {

// How the categories of a clean leave their place, for the texts that must say so truly: all to
// the Trash, some deleted for good, or all deleted for good.
enum class RemovalMix { trash, mixed, permanent };

// From the number of categories removed other than to the Trash among all of them.
inline RemovalMix removalMix(std::size_t permanent, std::size_t total) {
    if (permanent == 0) return RemovalMix::trash;
    return permanent == total ? RemovalMix::permanent : RemovalMix::mixed;
}

} // namespace vuzavo
