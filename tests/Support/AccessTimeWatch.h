#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace daziru::test {

// Dates every file and folder of a tree as last used two days ago and changed three days ago,
// the state in which any read moves an access time (relatime moves one older than a day or
// older than the change), and then tells which access times moved. Links are left as they are.
class AccessTimeWatch {
public:
    explicit AccessTimeWatch(std::filesystem::path root);

    // Why the tree's file system cannot show a read (it never moves access times), or empty.
    const std::string& unsupported() const { return unsupported_; }
    // The tree's items (relative paths, "." for the root) whose access time is no longer the
    // one set, in order.
    std::vector<std::string> moved() const;

private:
    std::filesystem::path root_;
    std::vector<std::filesystem::path> items_;
    std::string unsupported_;
};

} // namespace daziru::test
