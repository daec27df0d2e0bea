#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vuzavo {

// Where Full Care's combined scan and run stand. The raw value is the case name, the word the
// log writes.
enum class FullCarePhase { ready, scanning, result, running, done };

inline constexpr std::array<std::pair<FullCarePhase, std::string_view>, 5> fullCarePhaseNames{{
    {FullCarePhase::ready, "ready"},
    {FullCarePhase::scanning, "scanning"},
    {FullCarePhase::result, "result"},
    {FullCarePhase::running, "running"},
    {FullCarePhase::done, "done"},
}};

constexpr std::string_view rawValue(FullCarePhase phase) {
    for (const auto& [value, name] : fullCarePhaseNames) {
        if (value == phase) return name;
    }
    return {};
}

// Exactly one of the five words.
constexpr std::optional<FullCarePhase> fullCarePhaseFromRawValue(std::string_view name) {
    for (const auto& [value, word] : fullCarePhaseNames) {
        if (word == name) return value;
    }
    return std::nullopt;
}

} // namespace vuzavo
