#pragma once

// Internal helper of the engine's value types: one table per enumeration for its raw values.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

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

} // namespace daziru::uninstall::detail
