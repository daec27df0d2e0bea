#pragma once

#include <QPointF>

#include <optional>

namespace vuzavo {

// The shader library of the distortion effects. Linux builds ship none, so the shader effects are
// off: the first question writes "shaders: DaziruShaders.metallib not found, effects off" once.
class ShaderLibrary {
public:
    static bool available();
};

// The ring that runs out from `center` for 1.5 s after `start` (monotonic seconds) and distorts
// the content under it. Without the shader library the content is drawn unchanged.
struct ShockRipple {
    std::optional<double> start;
    QPointF center;
    double reach = 0;

    static constexpr double duration = 1.5;

    // The shader's arguments at a moment: the ring's radius and width and its strength.
    struct Arguments {
        double radius = 0;
        double ringWidth = 0;
        double strength = 0;
    };
    // 0 before and without a start, 1 from 1.5 s on.
    double progress(double now) const;
    Arguments arguments(double now) const;
    // Whether the ripple distorts anything at that moment (never without the shader library).
    bool isRunning(double now) const;
};

} // namespace vuzavo
