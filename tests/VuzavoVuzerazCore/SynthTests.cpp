#include "VuzavoVuzeraz/Effects/Synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace vuzavo;

namespace {

constexpr float rate = 48000;

// Renders `seconds` in buffers of 512 frames, as an audio device would ask for them.
std::vector<float> render(Synth& synth, double seconds) {
    std::vector<float> out(std::size_t(seconds * rate));
    for (std::size_t at = 0; at < out.size(); at += 512) {
        synth.render(out.data() + at, int(std::min<std::size_t>(512, out.size() - at)), rate);
    }
    return out;
}

// Past the fade-in, so what follows sounds at full level.
template <class... Synths>
void pastFadeIn(Synths&... synths) {
    (render(synths, 1.6), ...);
}

// The magnitude of a Hann-windowed DFT bin (bins are 1/duration Hz apart).
double magnitude(const std::vector<float>& samples, double bin) {
    const double n = double(samples.size());
    double re = 0, im = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / n);
        double angle = 2 * M_PI * bin * double(i) / n;
        re += w * samples[i] * std::cos(angle);
        im -= w * samples[i] * std::sin(angle);
    }
    return std::hypot(re, im);
}

// The frequency of the strongest bin within `span` Hz of `around`, for a window of `seconds`.
double peakNear(const std::vector<float>& samples, double around, double span, double seconds) {
    double best = 0, bestFrequency = 0;
    for (double f = std::floor((around - span) * seconds); f <= (around + span) * seconds; f += 1) {
        double m = magnitude(samples, f);
        if (m > best) best = m, bestFrequency = f / seconds;
    }
    return bestFrequency;
}

// The dominant frequency of a short stretch, by counting zero crossings.
double crossingFrequency(const float* samples, std::size_t count) {
    int crossings = 0;
    for (std::size_t i = 1; i < count; ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings / 2.0 / (double(count) / rate);
}

} // namespace

TEST(Synth, AtRestTheDroneHasItsFourPartials) {
    std::atomic<float> speed{0.25f};
    Synth synth(speed);
    auto warmUp = render(synth, 1.5);
    auto window = render(synth, 2.0);
    // Bins are 0.5 Hz apart: each partial lies within one bin of the strongest bin near it, and
    // the fundamental is far stronger than anything between the partials.
    for (double partial : {59.5, 89.131, 119.238, 179.095}) {
        EXPECT_NEAR(peakNear(window, partial, 4, 2.0), partial, 0.5) << partial;
    }
    EXPECT_GT(magnitude(window, 59.5 * 2), 20 * magnitude(window, 75 * 2));
    auto [low, high] = std::minmax_element(window.begin(), window.end());
    EXPECT_GT(*high, 0.06f); // about 0.12 at its peak, wobbling by a fifth
    EXPECT_LT(*high, 0.15f);
    EXPECT_GT(*low, -0.15f);
}

TEST(Synth, FadesInOverTheFirstSecondAndAHalf) {
    std::atomic<float> speed{0.25f};
    Synth synth(speed);
    auto out = render(synth, 1.6);
    auto peak = [&](double from, double to) {
        float best = 0;
        for (std::size_t i = std::size_t(from * rate); i < std::size_t(to * rate); ++i) best = std::max(best, std::fabs(out[i]));
        return best;
    };
    EXPECT_LT(peak(0, 0.1), 0.01f);
    EXPECT_LT(peak(0.3, 0.45), peak(1.2, 1.35));
}

TEST(Synth, ATickIsAShortPingInItsPitchRange) {
    std::atomic<float> speed{0.25f};
    Synth silent(speed), ticking(speed);
    pastFadeIn(silent, ticking);
    SynthCounters::raise(ticking.counters.ticks);
    auto plain = render(silent, 0.1);
    auto ping = render(ticking, 0.1);
    std::vector<float> difference(ping.size());
    for (std::size_t i = 0; i < ping.size(); ++i) difference[i] = ping[i] - plain[i];
    // It sounds for 30 ms, at 1250 to 1750 Hz, and is gone afterwards.
    const std::size_t end = std::size_t(0.03 * rate);
    EXPECT_GT(*std::max_element(difference.begin(), difference.begin() + 200), 0.04f);
    double pitch = crossingFrequency(difference.data(), end);
    EXPECT_GE(pitch, 1200);
    EXPECT_LE(pitch, 1800);
    for (std::size_t i = end + 2; i < difference.size(); ++i) ASSERT_NEAR(difference[i], 0, 1e-4) << i;
}

TEST(Synth, ManyRequestsInOneBufferRestartASoundOnceAndWrappedCountersStillCount) {
    std::atomic<float> speed{0.25f};
    Synth once(speed), thrice(speed);
    pastFadeIn(once, thrice);
    SynthCounters::raise(once.counters.whooshes);
    for (int i = 0; i < 3; ++i) SynthCounters::raise(thrice.counters.whooshes);
    EXPECT_EQ(render(once, 0.5), render(thrice, 0.5));

    // A counter that wraps from the largest value to the smallest still differs from the one seen.
    Synth wrapped(speed), calm(speed);
    wrapped.counters.impacts = std::numeric_limits<std::int32_t>::max();
    calm.counters.impacts = std::numeric_limits<std::int32_t>::max();
    render(wrapped, 2.0); // both play the first value out
    render(calm, 2.0);
    SynthCounters::raise(wrapped.counters.impacts);
    ASSERT_EQ(wrapped.counters.impacts, std::numeric_limits<std::int32_t>::min());
    EXPECT_NE(render(wrapped, 0.2), render(calm, 0.2));
}

TEST(Synth, EverySoundAtOnceStaysWithinFullScale) {
    std::atomic<float> speed{40.0f};
    Synth synth(speed);
    float lowest = 0, highest = 0;
    for (int round = 0; round < 6; ++round) {
        SynthCounters::raise(synth.counters.ticks);
        SynthCounters::raise(synth.counters.whooshes);
        SynthCounters::raise(synth.counters.impacts);
        for (float sample : render(synth, 0.5)) {
            ASSERT_TRUE(std::isfinite(sample));
            lowest = std::min(lowest, sample);
            highest = std::max(highest, sample);
        }
    }
    EXPECT_GE(lowest, -1.0f);
    EXPECT_LE(highest, 1.0f);
    EXPECT_GT(highest, 0.5f); // the impact is loud
}

TEST(Synth, SpeedRaisesThePitchButItsLoudnessStopsGrowing) {
    auto settled = [](float value) {
        std::atomic<float> speed{value};
        Synth synth(speed);
        render(synth, 1.0); // the speed eases in with a time constant of 4000 samples
        return render(synth, 2.0);
    };
    auto fast = settled(4.0f), faster = settled(8.0f);
    EXPECT_NEAR(peakNear(fast, 52 + 30 * 4.0, 6, 2.0), 172, 0.5);
    EXPECT_NEAR(peakNear(faster, 52 + 30 * 8.0, 6, 2.0), 292, 0.5);
    auto peak = [](const std::vector<float>& v) { return *std::max_element(v.begin(), v.end()); };
    EXPECT_NEAR(peak(fast), peak(faster), 0.02f); // both at 0.1 + 0.07 × 3.2
}
