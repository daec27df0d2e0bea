#pragma once

// Internal: the raw values of the engine's enumerations, one table of names per enumeration in
// declaration order.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace daziru::privacy::detail {

template <class Enum, std::size_t N>
std::string_view rawName(const std::array<std::string_view, N>& names, Enum value) {
    return names[static_cast<std::size_t>(value)];
}

template <class Enum, std::size_t N>
std::optional<Enum> fromRawName(const std::array<std::string_view, N>& names, std::string_view raw) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == raw) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

} // namespace daziru::privacy::detail
