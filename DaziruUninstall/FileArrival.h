#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

struct statx;

namespace daziru::uninstall {

// The times a file system keeps of a file, by which an install's folder is judged: which of its
// files came with the install and which someone put there on their own.
struct FileArrival {
    using Time = std::chrono::system_clock::time_point;
    // Set by the kernel whenever the file is made, written, moved or renamed, or its permissions,
    // owner or links change; nothing sets it back.
    Time changed{};
    // When the file was made at its place, where the file system keeps it: a move within the disk
    // keeps it, a copy (`cp -p` too) or an unpacking makes a new one, and permissions leave it.
    std::optional<Time> born;
    // When its content was last written; `cp -p`, an unpacker and `touch` set it back at will.
    Time modified{};
    bool operator==(const FileArrival&) const = default;

    // The times as statx gives them.
    static FileArrival of(const struct statx& status);
    // The same time for all three: a file made at `at` and never touched since.
    static FileArrival at(Time at) { return {at, at, at}; }
};

// The times files are judged by in place of those their file system keeps, by path: a timeline
// of minutes and hours laid out in moments.
using PlantedArrivals = std::map<std::string, FileArrival>;

} // namespace daziru::uninstall
