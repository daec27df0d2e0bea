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

    // The grounds text is drawn on besides `night`: a sheet's card and a screen's side panel.
    static constexpr RGB sheetFill{0.06, 0.055, 0.13};
    static constexpr RGB panelFill{0.07, 0.06, 0.14};
    // Text under 18 points reads at 4.5 : 1 against its ground or better. Secondary text (paths,
    // counts, notes, captions of lesser weight) is white at this opacity, which reaches that on
    // every ground the screens use, a hovered card on the side panel included.
    static constexpr double secondaryText = 0.62;
    static constexpr double smallTextContrast = 4.5;
    // The lightest ground small text sits on: a hovered card (white 0.14) on the side panel's
    // violet wash (0.16).
    static RGB brightestGround();
    // Text that may be drawn below its size (a fitted line shrinks) or where a glow may lighten
    // its ground: a little brighter than secondary text.
    static constexpr double detailText = 0.72;
    // A row left out of a selection is drawn at `dimmedRow`; its texts take `dimmedRowText`
    // within it, so together they still read as secondary text does.
    static constexpr double dimmedRow = 0.68;
    static constexpr double dimmedRowText = 0.92;
    // The brightest the swirl's dashes and glow make the side panel behind a caption near it.
    static RGB swirlGround();
    // A caption that may cross the swirl stands on the panel's fill at this opacity; with nothing
    // to count it is drawn white at `idleCaption`.
    static constexpr double captionBacking = 0.85;
    static constexpr double idleCaption = 0.62;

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

    // `colour` at `opacity` laid over an opaque `ground`, as the screen shows it.
    static RGB over(const RGB& colour, double opacity, const RGB& ground);
    // The contrast ratio of two opaque colours by the WCAG definition: 1 (none) to 21.
    static double contrast(const RGB& a, const RGB& b);
    // `colour` (opaque) lightened toward white only as far as small text on `ground` needs to
    // reach smallTextContrast; unchanged when it already does.
    static RGB legibleOn(const RGB& colour, const RGB& ground);
};

} // namespace vuzavo
