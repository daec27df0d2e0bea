#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace vuzavo {

// The phases of a Cleanup scan. Other screens reuse them for their own swirl, the voice speaks
// them and the menu bar mirrors them, so they live apart from the scan model.
enum class ScanPhase { ready, scanning, done, cleaning, clean };

inline constexpr std::array<std::pair<ScanPhase, std::string_view>, 5> scanPhaseNames{{
    {ScanPhase::ready, "ready"},
    {ScanPhase::scanning, "scanning"},
    {ScanPhase::done, "done"},
    {ScanPhase::cleaning, "cleaning"},
    {ScanPhase::clean, "clean"},
}};

// The raw value, the word written in the "phase: " log line.
constexpr std::string_view toString(ScanPhase phase) {
    for (const auto& [value, name] : scanPhaseNames) {
        if (value == phase) return name;
    }
    return {};
}

// Exact, case-sensitive match of a raw value.
constexpr std::optional<ScanPhase> scanPhaseFromString(std::string_view text) {
    for (const auto& [value, name] : scanPhaseNames) {
        if (name == text) return value;
    }
    return std::nullopt;
}

} // namespace vuzavo
