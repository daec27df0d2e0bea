#pragma once

#include "DaziruClutter/ClutterEvent.h"
#include "DaziruClutter/DiskScanOptions.h"
#include "DaziruClutter/DiskTree.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace daziru::clutter {

// Running totals of one folder directly under the scanned root.
struct DiskScanPartialEntry {
    std::string name;
    std::int64_t allocatedBytes = 0;
    std::int64_t fileCount = 0;
    bool operator==(const DiskScanPartialEntry&) const = default;
};

struct DiskScanProgress {
    std::int64_t filesScanned = 0;
    std::int64_t directoriesScanned = 0;
    std::int64_t allocatedBytes = 0;
    std::string currentPath;                    // the folder the reporting worker just listed
    std::vector<DiskScanPartialEntry> topLevel; // largest first
    std::chrono::nanoseconds elapsed{0};
};

// The root of a scan cannot be read at all.
class DiskScanError : public std::runtime_error {
public:
    enum class Code { rootUnavailable };

    DiskScanError(Code code, std::int32_t errorNumber);
    Code code() const { return code_; }
    std::int32_t errorNumber() const { return errorNumber_; }

private:
    Code code_;
    std::int32_t errorNumber_;
};

// Walks the folder tree under one root with a pool of worker threads into a DiskTree.
struct DiskScanner {
    using ProgressCallback = std::function<void(const DiskScanProgress&)>;
    using Events = ClutterEventStream<DiskScanProgress, DiskTree>;

    DiskScanOptions options;

    DiskScanner() : options(DiskScanOptions::defaults()) {}
    explicit DiskScanner(DiskScanOptions options) : options(std::move(options)) {}

    // Blocks until the tree is built. Throws DiskScanError when the root cannot be statused and
    // platform::CancellationError when stop is requested before the result is returned; a
    // cancelled scan leaves nothing behind. The callback runs on worker threads, at most once
    // per progress interval, and must return quickly.
    DiskTree scan(const std::string& root, std::stop_token stop = {}, const ProgressCallback& progress = {}) const;

    // The same scan as a stream: progress events, then the finished tree; stopping or dropping
    // the stream cancels the scan.
    Events events(std::string root) const;

    // The current user's home folder.
    static std::string defaultRoot();
};

} // namespace daziru::clutter
