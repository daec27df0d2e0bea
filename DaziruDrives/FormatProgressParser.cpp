/*
 * Buffers an erase tool's output and derives progress from finished lines and from the tail still
 * growing. feed() hands each finished line to handle() as complete and the rest as incomplete;
 * finish() flushes that rest. handle() remembers the last fraction and message between calls, so a
 * percentage carries the latest message line. FormatProgressStream puts a lock around the parser
 * and calls the callback after releasing it.
 */
#include "DaziruDrives/FormatProgressParser.h"

#include "DaziruDrives/DriveText.h"

#include <algorithm>

namespace daziru::drives {

namespace {

// Keeps the first character and the last stretch of an over-long unfinished line; the cut
// lands on a character boundary.
void shorten(std::string& pending) {
    if (pending.size() <= FormatProgressParser::pendingLimit) return;
    // Half the limit is kept as the tail: 1100 pending bytes give a cut at 1100 - 512 = 588, moved
    // forward if it falls inside a character or a number.
    std::size_t cut = pending.size() - FormatProgressParser::pendingLimit / 2;
    while (cut < pending.size() && (static_cast<unsigned char>(pending[cut]) & 0xC0) == 0x80) ++cut;
    // The first character must survive because handle() recognises a bar by its leading "[".
    std::size_t head = 1;
    while (head < pending.size() && (static_cast<unsigned char>(pending[head]) & 0xC0) == 0x80) ++head;
    // A run of digits cut in two must not become a smaller number: the cut tail starts after it.
    while (cut < pending.size() && pending[cut] >= '0' && pending[cut] <= '9') ++cut;
    pending = pending.substr(0, head) + pending.substr(cut);
}

std::optional<int> lastPercentage(std::string_view line) {
    std::optional<int> found;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] < '0' || line[at] > '9') {
            ++at;
            continue;
        }
        std::size_t start = at;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
        if (at < line.size() && line[at] == '%') {
            std::string_view digits = line.substr(start, at - start);
            while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
            // With leading zeros gone, three digits bound the value at 999, so the sum cannot
            // overflow. A number above 100 is passed over and an earlier match stands: "12% 300%"
            // gives 12.
            if (digits.size() <= 3) {
                int value = 0;
                for (char c : digits) value = value * 10 + (c - '0');
                if (value <= 100) found = value;
            }
        }
    }
    return found;
}

} // namespace

std::vector<FormatProgress> FormatProgressParser::feed(std::string_view piece) {
    std::vector<FormatProgress> reports;
    pending_.append(piece);
    std::size_t start = 0;
    while (true) {
        // A carriage return ends a line too, so "\r\n" yields an extra empty line, which handle()
        // drops.
        std::size_t brk = pending_.find_first_of("\n\r", start);
        if (brk == std::string::npos) break;
        handle(std::string_view(pending_).substr(start, brk - start), true, reports);
        start = brk + 1;
    }
    // Erased only after the loop, because the views passed to handle() point into this buffer.
    pending_.erase(0, start);
    shorten(pending_);
    if (!pending_.empty()) handle(pending_, false, reports);
    return reports;
}

std::vector<FormatProgress> FormatProgressParser::finish() {
    std::vector<FormatProgress> reports;
    if (!pending_.empty()) handle(pending_, true, reports);
    pending_.clear();
    return reports;
}

void FormatProgressParser::handle(std::string_view raw, bool complete, std::vector<FormatProgress>& reports) {
    std::string line = DriveText::trimSpacesAndTabs(raw);
    if (line.empty()) return;
    if (auto percent = lastPercentage(line)) {
        double fraction = std::clamp(*percent / 100.0, 0.0, 1.0);
        // The unfinished tail is scanned again on each feed(), so the same percentage comes back
        // many times and is reported once.
        if (lastFraction_ == fraction) return;
        lastFraction_ = fraction;
        reports.push_back({fraction, lastMessage_.empty() ? std::string("Formatting") : lastMessage_});
        return;
    }
    // An incomplete line may still grow, so it can give a percentage but not a message.
    if (!complete || line.front() == '[') return;
    lastMessage_ = line;
    if (line.starts_with("Started erase")) {
        lastFraction_ = 0.0;
        reports.push_back({0.0, line});
    } else if (line.starts_with("Finished erase")) {
        lastFraction_ = 1.0;
        reports.push_back({1.0, line});
    } else {
        // Forgetting the fraction lets the next percentage through even if it equals the one
        // before this message.
        lastFraction_.reset();
        reports.push_back({std::nullopt, line});
    }
}

void FormatProgressStream::feed(std::string_view piece) {
    std::vector<FormatProgress> reports;
    {
        std::lock_guard guard(lock_);
        reports = parser_.feed(piece);
    }
    // The lock is released by now, so a callback that calls feed() again does not deadlock.
    deliver(reports);
}

void FormatProgressStream::finish() {
    std::vector<FormatProgress> reports;
    {
        std::lock_guard guard(lock_);
        reports = parser_.finish();
    }
    deliver(reports);
}

void FormatProgressStream::deliver(const std::vector<FormatProgress>& reports) {
    if (!progress_) return;
    for (const auto& report : reports) progress_(report);
}

} // namespace daziru::drives
