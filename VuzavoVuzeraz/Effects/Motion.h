#pragma once

#include <optional>

namespace vuzavo {

// How a change animates: a spring told by its response and damping fraction, or a curve with its
// duration. Models choose it; views run it.
struct Animation {
    enum class Curve { spring, easeInOut, easeOut, easeIn, linear };
    Curve curve = Curve::easeInOut;
    double duration = 0; // seconds; for a spring its response
    double damping = 1;  // damping fraction, springs only

    static constexpr Animation spring(double response, double damping) { return {Curve::spring, response, damping}; }
    static constexpr Animation easeInOut(double seconds) { return {Curve::easeInOut, seconds, 1}; }
    static constexpr Animation easeOut(double seconds) { return {Curve::easeOut, seconds, 1}; }
    static constexpr Animation easeIn(double seconds) { return {Curve::easeIn, seconds, 1}; }
    static constexpr Animation linear(double seconds) { return {Curve::linear, seconds, 1}; }

    bool operator==(const Animation&) const = default;

    // How far along an ease-in-out is at t (0...1) of its duration: the standard curve, a cubic
    // Bézier through (0.42, 0) and (0.58, 1).
    static double easeInOutAt(double t);
};

class Motion {
public:
    // DAZIRU_REDUCE_MOTION present with any value (read once per process).
    static bool forced();
    // The desktop's "enable-animations" switched off, as the settings portal answers (asked once
    // on the main thread, then followed); false where no portal answers.
    static bool desktopReduced();
    // Whether animations are shortened or left out: forced or the desktop's setting.
    static bool reduced();

    // `normal`, or the short ease callers use in its place under reduced motion.
    static Animation choose(Animation normal, Animation reducedForm = Animation::easeInOut(0.2)) {
        return reduced() ? reducedForm : normal;
    }

private:
    friend struct MotionTestAccess;
    // Forgets the variable read so the next use reads it again.
    static void forgetVariable();
    // Stands in for the desktop's answer; nullopt asks the desktop again.
    static void setDesktopReduced(std::optional<bool> reduced);
};

} // namespace vuzavo
