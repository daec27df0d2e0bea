/*
 * Derives the palette's gradients, blends and contrast ratios from the constants in the header.
 * Two kinds of mixing are used: layers of opacity are blended directly on the sRGB components,
 * while lightening a tint goes through OKLab. The grounds are built by stacking such layers, and
 * legibleOn() joins the perceptual mix with the contrast measure to find a readable tint.
 */
#include "VuzavoVuzeraz/Shell/Theme.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vuzavo {

const std::vector<GradientStop>& Theme::spectrum() {
    static const std::vector<GradientStop> stops{{0.0, cyan}, {0.5, violet}, {1.0, magenta}};
    return stops;
}

const LinearGradient& Theme::spectrumLine() {
    static const LinearGradient gradient{spectrum(), 0, 0.5, 1, 0.5};
    return gradient;
}

const LinearGradient& Theme::spectrumDiagonal() {
    static const LinearGradient gradient{spectrum(), 0, 0, 1, 1};
    return gradient;
}

// Each half of the range is stretched to a full blend: t = 0.25 is halfway from magenta to violet,
// (0.78, 0.34, 0.9). At exactly 0.5 the second half begins with a weight of 0, which is violet
// itself, so the halves meet without a jump.
RGB Theme::spectrumRGB(double t) {
    // NaN compares false everywhere; treat it as the start rather than let it through.
    if (!(t > 0)) {
        t = 0;
    }
    t = std::min(t, 1.0);
    auto mix = [](const RGB& a, const RGB& b, double u) {
        return RGB{a.r + u * (b.r - a.r), a.g + u * (b.g - a.g), a.b + u * (b.b - a.b)};
    };
    if (t < 0.5) {
        return mix(magenta, violet, 2 * t);
    }
    return mix(violet, cyan, 2 * (t - 0.5));
}

// Undoes the sRGB curve, converts to OKLab through cube roots, interpolates there and runs the
// same steps backwards. `amount` is not clamped here; only the resulting channels are.
RGB Theme::mixPerceptual(const RGB& from, const RGB& to, double amount) {
    auto toLinear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    auto toSrgb = [](double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; };
    auto oklab = [&](const RGB& c) {
        const double r = toLinear(c.r), g = toLinear(c.g), b = toLinear(c.b);
        const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
        const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
        const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
        return std::array<double, 3>{0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
                                     1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
                                     0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
    };
    const auto a = oklab(from);
    const auto b = oklab(to);
    std::array<double, 3> mix{};
    for (std::size_t i = 0; i < 3; ++i) mix[i] = a[i] + (b[i] - a[i]) * amount;
    const double l = std::pow(mix[0] + 0.3963377774 * mix[1] + 0.2158037573 * mix[2], 3);
    const double m = std::pow(mix[0] - 0.1055613458 * mix[1] - 0.0638541728 * mix[2], 3);
    const double s = std::pow(mix[0] - 0.0894841775 * mix[1] - 1.2914855480 * mix[2], 3);
    // A mix of two sRGB colours in OKLab can fall slightly outside the sRGB range, so each channel
    // is brought back into 0...1.
    auto channel = [&](double v) { return std::clamp(toSrgb(v), 0.0, 1.0); };
    return {channel(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
            channel(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
            channel(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

// The inner layer is the violet wash, about (0.15, 0.11, 0.28); the hover's white on top gives
// about (0.27, 0.23, 0.38). Swapping the layers would give another colour.
RGB Theme::brightestGround() { return over(white, 0.14, over(violet, 0.16, panelFill)); }

// The swirl's brightest dashes are cyan; where they and their glow pass behind a caption they
// lighten the ground by about a third of cyan.
RGB Theme::swirlGround() { return over(cyan, 0.35, brightestGround()); }

RGB Theme::over(const RGB& colour, double opacity, const RGB& ground) {
    const double a = std::clamp(opacity, 0.0, 1.0);
    return {ground.r + a * (colour.r - ground.r), ground.g + a * (colour.g - ground.g),
            ground.b + a * (colour.b - ground.b)};
}

// Taking the lighter luminance over the darker makes the order of the arguments irrelevant, and
// the 0.05 added to both keeps black from dividing by zero.
double Theme::contrast(const RGB& a, const RGB& b) {
    auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    auto luminance = [&](const RGB& c) {
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

RGB Theme::legibleOn(const RGB& colour, const RGB& ground) {
    if (contrast(colour, ground) >= smallTextContrast) return colour;
    // The least mix that reads, to a hundredth: the hue stays as close to the tint as it can.
    for (int step = 1; step <= 100; ++step) {
        const RGB mixed = mixPerceptual(colour, white, step / 100.0);
        if (contrast(mixed, ground) >= smallTextContrast) return mixed;
    }
    // White reaches 4.5 only on a ground with a luminance of up to about 0.183 (1.05 / 0.233). On
    // a lighter ground where the colour itself falls short, white is returned without meeting the
    // ratio.
    return white;
}

} // namespace vuzavo
