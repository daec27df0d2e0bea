#pragma once

#include <cstdint>
#include <string>

namespace daziru::platform {

// What a scan saw of an item: which file it was (device and inode) and of which kind.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t type = 0; // the S_IFMT bits of st_mode
    bool operator==(const FileIdentity&) const = default;
};

// What a scan saw of an item that a later step acts on: the folder it was found below and the
// item itself, each with its identity. Every engine that acts on what it scanned keeps one of
// these per item and reaches the item again only through reachScanned() (PinnedFolder.h).
struct ScannedItem {
    std::string root;          // the folder the scan looked into (links on the way followed)
    FileIdentity rootIdentity; // what that folder was
    std::string path;          // the item, strictly below the root
    FileIdentity identity;     // what lay at the path, a link as the link itself
    bool operator==(const ScannedItem&) const = default;
};

} // namespace daziru::platform
