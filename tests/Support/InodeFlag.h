#pragma once

#include <filesystem>

namespace daziru::test {

// Sets or clears an inode flag (FS_IMMUTABLE_FL, FS_APPEND_FL, as chattr does); false where it
// cannot be changed (not root, or a file system without the flag).
bool setInodeFlag(const std::filesystem::path& path, int flag, bool on);

// Holds an inode flag on a file or folder while it lives, so a failing test leaves nothing stuck.
struct HeldInodeFlag {
    HeldInodeFlag(std::filesystem::path path, int flag);
    ~HeldInodeFlag();
    HeldInodeFlag(const HeldInodeFlag&) = delete;
    HeldInodeFlag& operator=(const HeldInodeFlag&) = delete;

    std::filesystem::path path;
    int flag;
    bool held;
};

} // namespace daziru::test
