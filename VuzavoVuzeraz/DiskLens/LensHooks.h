#pragma once

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzavo {

struct LaunchHooks;

// The DAZIRU_LENS_ launch hooks, parsed once when the frame makes the model. A value that is not
// understood is left out with one log line that names the variable.
struct LensHooks {
    // Read by the model itself (handed on in its services).
    double zoomSeconds = 0.6;     // DAZIRU_LENS_ZOOM_SECONDS: a zoom's length
    std::optional<double> replay; // DAZIRU_LENS_REPLAY: seconds between replayed scan frames

    // The scripted run of the screen's first showing.
    std::optional<std::string> volume; // DAZIRU_LENS_VOLUME: a volume's name
    bool cross = false;                // DAZIRU_LENS_CROSS: the scan crosses volumes
    bool scan = false;                 // DAZIRU_LENS_SCAN: a scan starts 0.6 s on
    bool picker = false;               // DAZIRU_LENS_PICKER: the volume picker opens

    // The scripted run after every finished scan.
    std::optional<std::string> focus;  // DAZIRU_LENS_FOCUS: a folder entered step by step
    std::optional<std::string> hover;  // DAZIRU_LENS_HOVER: a node shown hovered
    std::vector<std::string> select;   // DAZIRU_LENS_SELECT: nodes marked
    std::optional<LensPoint> pointer;  // DAZIRU_LENS_POINTER: the pretend pointer
    std::optional<LensPoint> click;    // DAZIRU_LENS_CLICK: a pretend click 0.4 s on
    std::optional<std::string> action; // DAZIRU_LENS_ACTION: "run" confirms, anything else asks

    // No launch hook: set by the tests' whole-application rig, so that the volume list is the
    // sample PC's also without a fixture home (see LensEnvironment::make).
    bool sampleVolumes = false;

    // Anything for the scripted run after a scan.
    bool afterScan() const { return focus || hover || !select.empty() || pointer || click || action; }

    // The services with what the model reads itself handed on.
    LensServices services(LensServices services = {}) const {
        services.zoomSeconds = zoomSeconds;
        services.replay = replay;
        return services;
    }

    static LensHooks parse(const LaunchHooks& hooks);
    // A zoom's length from its text: a duration in seconds, at most a minute; anything else 0.6.
    static double zoomDuration(std::optional<std::string_view> text);
    // "x,y" as a point: comma-separated pieces, empty ones dropped, unreadable ones ignored;
    // exactly two numbers make the point. Blanks around a number make it unreadable.
    static std::optional<LensPoint> offset(std::optional<std::string_view> text);

    bool operator==(const LensHooks&) const = default;
};

} // namespace vuzavo
