#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace vuzavo {

// The user's Trash as the monitor shows it and Disk Lens empties it: the freedesktop.org home
// Trash, or the fixture home's ".Trash" in fixture mode (its freedesktop Trash in the Linux layout).
class TrashBin {
public:
    struct Contents {
        std::int64_t count = 0; // entries
        std::int64_t bytes = 0; // allocated bytes
        bool readable = true;   // whether the Trash folder could be listed
        bool operator==(const Contents&) const = default;
    };

    struct Emptied {
        std::int64_t freed = 0;
        std::int64_t failed = 0;
        bool operator==(const Emptied&) const = default;
    };

    // The folder that holds the entries themselves.
    static std::string folder();

    // The entries' paths in listing order, without ".DS_Store"; none when the folder does not
    // exist. Throws std::system_error when it cannot be listed.
    static std::vector<std::string> entries();

    // Counts and measures the entries; blocks, so callers run it off the main thread.
    static Contents contents();

    // Deletes every entry permanently (with its info file in the live Trash), adding up what each
    // deleted entry occupied and counting the ones that stayed; (0, 0) when the Trash cannot be
    // listed. In fixture mode every deletion is checked against the fixture home first. Entries
    // are deleted inside the open Trash folder, never leaving their device (a volume mounted
    // inside one is kept and the entry counted as failed). Stoppable between entries and inside
    // one. Blocks.
    static Emptied empty(std::stop_token stop = {});
};

} // namespace vuzavo
