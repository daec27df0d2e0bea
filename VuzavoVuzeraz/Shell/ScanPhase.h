#pragma once

#include "DaziruPlatform/EnumNames.h"

#include <array>
#include <optional>
#include <string_view>

namespace vuzavo {

// The phases of a Cleanup scan. Other screens reuse them for their own swirl, the voice speaks
// them and the menu bar mirrors them, so they live apart from the scan model.
enum class ScanPhase { ready, scanning, done, cleaning, clean };

inline constexpr std::array<std::string_view, 5> scanPhaseNames{"ready", "scanning", "done", "cleaning", "clean"};

// The raw value, the word written in the "phase: " log line.
constexpr std::string_view rawValue(ScanPhase phase) { return daziru::platform::enumName(scanPhaseNames, phase); }

// Exact, case-sensitive match of a raw value.
constexpr std::optional<ScanPhase> scanPhaseFromRawValue(std::string_view text) {
    return daziru::platform::enumFromName<ScanPhase>(scanPhaseNames, text);
}

} // namespace vuzavo
