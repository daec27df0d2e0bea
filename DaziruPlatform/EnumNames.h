#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace daziru::platform {

// The one table form for an enumeration's raw values: a constexpr std::array of the names in the
// enumeration's declaration order (its values 0, 1, 2, ...), one table per enumeration, looked up
// both ways by these two functions instead of a switch per use.
//
//     enum class Phase { ready, scanning };
//     constexpr std::array<std::string_view, 2> phaseNames = {"ready", "scanning"};
//     enumName(phaseNames, Phase::scanning)      // "scanning"
//     enumFromName<Phase>(phaseNames, "ready")   // Phase::ready

// The raw value; empty for a value outside the table.
template <class Enum, std::size_t N>
constexpr std::string_view enumName(const std::array<std::string_view, N>& names, Enum value) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : std::string_view{};
}

// Exact, case-sensitive match of a raw value.
template <class Enum, std::size_t N>
constexpr std::optional<Enum> enumFromName(const std::array<std::string_view, N>& names, std::string_view raw) {
    for (std::size_t index = 0; index < N; ++index) {
        if (names[index] == raw) return static_cast<Enum>(index);
    }
    return std::nullopt;
}

} // namespace daziru::platform
