#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

namespace vuzavo {

// What each row of a virtual list showed when it was last painted, so that a change of the model
// repaints only the rows whose item or look moved instead of every row in view.
class PaintedRows {
public:
    struct Look {
        std::uint64_t item = 0;  // what the row shows: its item and figures (see key())
        std::uint32_t state = 0; // how: selected, locked and the like
        bool operator==(const Look&) const = default;
    };

    // A key of an item's text and up to two figures.
    static std::uint64_t key(std::string_view text, std::int64_t first, std::int64_t second = 0) {
        std::uint64_t hash = std::hash<std::string_view>{}(text);
        hash ^= std::uint64_t(first) * 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
        hash ^= std::uint64_t(second) * 0xC2B2AE3D27D4EB4FULL + (hash << 6) + (hash >> 2);
        return hash;
    }

    // Forgets everything painted.
    void clear() { rows_.clear(); }
    void painted(int row, Look look) { rows_[row] = look; }

    // The rows from `first` to `last` whose look differs from what was painted. Rows not painted
    // yet are left out (they paint when they come into view) and records outside the range dropped.
    std::vector<int> changed(int first, int last, const std::function<Look(int)>& lookOf) {
        std::vector<int> rows;
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (it->first < first || it->first > last) {
                it = rows_.erase(it);
                continue;
            }
            if (lookOf(it->first) != it->second) rows.push_back(it->first);
            ++it;
        }
        return rows;
    }

private:
    std::map<int, Look> rows_;
};

} // namespace vuzavo
