/*
 * Gives tests a folder of their own, helpers to fill it, and a way to read what code prints to the
 * error stream. The capture builds on the rest: it points descriptor 2 at a file in a temporary
 * folder, runs the code, puts the old stream back and returns the file's contents.
 */
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace daziru::test {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& parent) {
    // mkdtemp replaces the six X in place, so the pattern must be a writable string and afterwards
    // holds the real name.
    std::string pattern = (parent / "daziru-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
    std::error_code error;
    // Tests may leave folders without permissions behind; give them back before removing.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // The rights are added while the iterator stands on the folder, before increment tries to
        // go into it. Links are left out, since permissions would follow them to targets outside
        // the tree.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
    }
    fs::remove_all(path_, error);
}

fs::path TempDir::writeFile(std::string_view relative, std::string_view contents) const {
    fs::path target = path_ / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + target.string());
    return target;
}

fs::path TempDir::makeDir(std::string_view relative) const {
    fs::path target = path_ / relative;
    fs::create_directories(target);
    return target;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string capturedErrorStream(const std::function<void()>& run) {
    TempDir folder;
    const fs::path errors = folder / "stderr";
    // Text buffered before the capture is sent to the old stream; otherwise it would turn up in
    // the file.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (saved < 0 || file < 0) throw std::runtime_error("cannot capture the error stream");
    ::dup2(file, 2);
    auto restore = [&] {
        // Flushed while descriptor 2 is still the file, so the last buffered output of run is
        // captured too.
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(file);
    };
    try {
        run();
    } catch (...) {
        // The stream is put back before the exception goes on, so the report of the failure is
        // visible.
        restore();
        throw;
    }
    restore();
    return readFile(errors);
}

} // namespace daziru::test
