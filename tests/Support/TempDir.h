#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace daziru::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
// The path is canonical (links resolved), as the code under test compares resolved paths.
class TempDir {
public:
    TempDir();
    // A folder inside `parent` instead of the system's temporary folder.
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

    // Writes a file (creating parent folders) and returns its path.
    std::filesystem::path writeFile(std::string_view relative, std::string_view contents = {}) const;
    // Creates a folder with its parents and returns its path.
    std::filesystem::path makeDir(std::string_view relative) const;

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);

// What `run` writes to the error stream (file descriptor 2), which meanwhile shows nothing of it.
std::string capturedErrorStream(const std::function<void()>& run);

} // namespace daziru::test
