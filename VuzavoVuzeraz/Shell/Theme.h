#pragma once

#include <vector>

namespace vuzavo {

// A colour as plain numbers, sRGB components in 0...1, for drawing code that computes with it.
struct RGB {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const RGB&) const = default;
};

// One colour stop of a gradient; opacity multiplies the colour's alpha (colours are opaque).
struct GradientStop {
    double position = 0;
    RGB colour;
    double opacity = 1;
    bool operator==(const GradientStop&) const = default;
};

// A linear gradient between two points given as fractions of the filled rectangle
// (0,0 top-leading corner, 1,1 bottom-trailing corner).
struct LinearGradient {
    std::vector<GradientStop> stops;
    double startX = 0;
    double startY = 0;
    double endX = 1;
    double endY = 0;
    bool operator==(const LinearGradient&) const = default;
};

// The palette every screen draws with. No instances: static constants only.
struct Theme {
    static constexpr RGB night{0.015, 0.02, 0.06};
    static constexpr RGB cyan{0.22, 0.92, 1.0};
    static constexpr RGB violet{0.56, 0.36, 1.0};
    static constexpr RGB magenta{1.0, 0.32, 0.8};
    static constexpr RGB amber{1.0, 0.72, 0.3};
    static constexpr RGB mint{0.35, 1.0, 0.66};
    static constexpr RGB blue{0.36, 0.6, 1.0};
    static constexpr RGB white{1.0, 1.0, 1.0};

    // cyan, violet, magenta at 0, 0.5 and 1.
    static const std::vector<GradientStop>& spectrum();
    // The spectrum from the leading to the trailing edge.
    static const LinearGradient& spectrumLine();
    // The spectrum from the top-leading to the bottom-trailing corner.
    static const LinearGradient& spectrumDiagonal();

    // The spectrum's colour at t, running magenta (0) through violet (0.5) to cyan (1), the
    // reverse of the gradient's order; t is clamped to 0...1.
    static RGB spectrumRGB(double t);

    // `from` moved `amount` (0...1) of the way to `to` in a perceptual space (OKLab), so a tint
    // lightened toward white keeps its hue as the eye sees it.
    static RGB mixPerceptual(const RGB& from, const RGB& to, double amount);
};

} // namespace vuzavo
