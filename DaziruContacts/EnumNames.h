#pragma once

// Lookups in an enumeration's one table of raw values; for the engine's own sources only.

#include <optional>
#include <string_view>
#include <utility>

namespace daziru::contacts::enumnames {

template <typename Table, typename Enum>
std::string_view nameOf(const Table& table, Enum value) {
    for (auto& [entry, name] : table)
        if (entry == value) return name;
    return table.front().second;
}

template <typename Table>
auto valueOf(const Table& table, std::string_view name) -> std::optional<typename Table::value_type::first_type> {
    for (auto& [entry, text] : table)
        if (text == name) return entry;
    return std::nullopt;
}

} // namespace daziru::contacts::enumnames
