#pragma once

// Internal helpers of the engine's value types: one table per enumeration for its raw values,
// and the field-by-field hash mixing of the records.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace daziru::uninstall::detail {

template <class Enum, std::size_t N>
struct RawTable {
    std::array<std::pair<Enum, std::string_view>, N> rows;

    std::string_view name(Enum value) const {
        for (const auto& [e, raw] : rows) {
            if (e == value) return raw;
        }
        return {};
    }
    std::optional<Enum> find(std::string_view raw) const {
        for (const auto& [e, r] : rows) {
            if (r == raw) return e;
        }
        return std::nullopt;
    }
};

// Boost-style combination; the order of the fields matters, as it should.
inline void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
void combineValue(std::size_t& seed, const T& value) {
    combine(seed, std::hash<T>{}(value));
}

template <class T>
void combineValue(std::size_t& seed, const std::optional<T>& value) {
    combine(seed, value.has_value() ? 1 : 0);
    if (value) combineValue(seed, *value);
}

template <class T>
void combineValue(std::size_t& seed, const std::vector<T>& values) {
    combine(seed, values.size());
    for (const auto& value : values) combineValue(seed, value);
}

} // namespace daziru::uninstall::detail
