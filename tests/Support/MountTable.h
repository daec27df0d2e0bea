#pragma once

#include "DaziruPlatform/Volumes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace daziru::test {

// One mountinfo line: a file system of its own at the point, read-only or not.
inline std::string mountLine(int id, const std::string& point, bool readOnly) {
    const std::string options = readOnly ? "ro,relatime" : "rw,relatime";
    return std::to_string(id) + " 1 8:" + std::to_string(id) + " / " + point + " " + options + " - ext4 /dev/sdb" +
           std::to_string(id) + " " + (readOnly ? "ro" : "rw") + "\n";
}

// A mount table of the test's own in place of the machine's for as long as it lives (by default
// one writable root), and how often it was read meanwhile.
class MountTable {
public:
    explicit MountTable(const std::string& text = mountLine(1, "/", false))
        : start_(platform::mountTableReadsForTesting()) {
        platform::setMountInfoForTesting(text);
    }
    ~MountTable() { platform::setMountInfoForTesting(std::nullopt); }
    MountTable(const MountTable&) = delete;
    MountTable& operator=(const MountTable&) = delete;

    std::int64_t reads() const { return platform::mountTableReadsForTesting() - start_; }

private:
    std::int64_t start_;
};

} // namespace daziru::test
