#pragma once

#include <cstdint>

namespace daziru::platform {

// What a scan saw of an item: which file it was (device and inode) and of which kind.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t type = 0; // the S_IFMT bits of st_mode
    bool operator==(const FileIdentity&) const = default;
};

} // namespace daziru::platform
