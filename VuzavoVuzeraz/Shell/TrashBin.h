#pragma once

#include "DaziruPlatform/FileIdentity.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace vuzavo {

// The user's Trash as the monitor shows it and Disk Lens empties it: the freedesktop.org home
// Trash, or the fixture home's ".Trash" in fixture mode (its freedesktop Trash in the Linux layout).
class TrashBin {
public:
    // One entry as it was counted: what emptying may remove under that name.
    struct Entry {
        std::string name;
        daziru::platform::FileIdentity identity;
        std::int64_t changed = 0; // status change time in nanoseconds: a new item may reuse the inode
        bool operator==(const Entry&) const = default;
    };

    struct Contents {
        std::int64_t count = 0; // entries
        std::int64_t bytes = 0; // allocated bytes
        bool readable = true;   // whether the Trash folder could be listed
        std::vector<Entry> entries; // the counted entries, in listing order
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

    // Counts and measures the entries and remembers which they were; blocks, so callers run it
    // off the main thread.
    static Contents contents();

    // Deletes the counted entries permanently (with their info files in the live Trash), adding up
    // what each deleted entry occupied and counting the ones that stayed. Only what was counted
    // goes: an entry trashed since, also one under a counted name, stays. An entry already gone
    // counts neither way. A Trash that cannot be listed now, or whose folder is a link leading out
    // of the home, removes nothing and counts every counted entry as failed. In fixture mode every
    // deletion is checked against the fixture home first. Entries are deleted inside the open
    // Trash folder without following links, never leaving their device (a volume mounted inside
    // one is kept and the entry counted as failed). Writes one "clean:" line per failure and a
    // summary line. Stoppable between entries and inside one. Blocks.
    static Emptied empty(const Contents& counted, std::stop_token stop = {});
};

} // namespace vuzavo
