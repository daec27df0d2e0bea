#pragma once

#include "DaziruDrives/DriveTypes.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::drives {

// Turns an erase tool's output, as it arrives in pieces, into progress reports: message lines,
// "Started erase"/"Finished erase", and percentages also from a bar that grows without a break.
class FormatProgressParser {
public:
    std::vector<FormatProgress> feed(std::string_view piece);
    // The last unfinished line counts as complete.
    std::vector<FormatProgress> finish();

    // An unfinished line longer than this keeps only its head character and its tail, so each
    // piece costs at most this much however long a bar grows without a line break.
    static constexpr std::size_t pendingLimit = 1024;

private:
    void handle(std::string_view line, bool complete, std::vector<FormatProgress>& reports);

    std::string pending_;
    std::string lastMessage_;
    std::optional<double> lastFraction_;
};

// The parser shared between the erase and the runner's reader threads: reports are handed on
// outside the lock, in order.
class FormatProgressStream {
public:
    explicit FormatProgressStream(std::function<void(const FormatProgress&)> progress)
        : progress_(std::move(progress)) {}
    void feed(std::string_view piece);
    void finish();

private:
    void deliver(const std::vector<FormatProgress>& reports);

    std::mutex lock_;
    FormatProgressParser parser_;
    std::function<void(const FormatProgress&)> progress_;
};

} // namespace daziru::drives
