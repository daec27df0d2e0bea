/*
 * Renders one mono buffer by adding three one-shot sounds to a continuous drone. Each call first
 * compares the request counters with the values last seen; a change sets that sound's age to zero,
 * and the age then drives its envelope until its length is over. Phases, ages, filter and noise
 * state stay in members between calls, so consecutive buffers join without a step and calls must
 * not overlap.
 */
#include "VuzavoVuzeraz/Effects/Synth.h"

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

constexpr float twoPi = 6.283185f;
constexpr float droneTwoPi = 2 * 3.1415925f;

// Phases count turns, not radians; subtracting one turn is enough while a step stays below a full
// turn.
float wrap(float phase) { return phase > 1 ? phase - 1 : phase; }

} // namespace

// A linear congruential step; the value is uniform in −1 (inclusive) to 1 (exclusive).
float Synth::noise() {
    noiseState_ = noiseState_ * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly; divided by 2^23 they run from 0 to just under 2.
    return static_cast<float>(noiseState_ >> 8) / 8388608.0f - 1.0f;
}

void Synth::render(float* out, int frames, float sampleRate) {
    // Any number of requests since the last call restarts each sound once.
    const std::int32_t ticks = counters.ticks.load(std::memory_order_relaxed);
    if (ticks != seenTicks_) {
        seenTicks_ = ticks;
        tickAge_ = 0;
        tickPhase_ = 0;
        tickPitch_ = 1250 + 500 * std::fabs(noise());
    }
    const std::int32_t whooshes = counters.whooshes.load(std::memory_order_relaxed);
    if (whooshes != seenWhooshes_) {
        seenWhooshes_ = whooshes;
        whooshAge_ = 0;
    }
    const std::int32_t impacts = counters.impacts.load(std::memory_order_relaxed);
    if (impacts != seenImpacts_) {
        seenImpacts_ = impacts;
        impactAge_ = 0;
        impactPhase_ = 0;
    }

    const float dt = 1 / sampleRate;
    for (int i = 0; i < frames; ++i) {
        // Closes 1/4000 of the gap per sample, so a jump in speed glides in over roughly 0.08 s at
        // 48000 Hz.
        smoothSpeed_ += (speed_.load(std::memory_order_relaxed) - smoothSpeed_) * 0.00025f;
        fadeIn_ = std::min(fadeIn_ + dt / 1.5f, 1.0f);

        const float f = 52 + 30 * smoothSpeed_;
        phaseA_ = wrap(phaseA_ + f * dt);
        phaseB_ = wrap(phaseB_ + 1.498f * f * dt);
        phaseC_ = wrap(phaseC_ + 2.004f * f * dt);
        phaseD_ = wrap(phaseD_ + 3.01f * f * dt);
        const float drone = 0.5f * std::sin(droneTwoPi * phaseA_) + 0.26f * std::sin(droneTwoPi * phaseB_) +
                            0.16f * std::sin(droneTwoPi * phaseC_) + 0.07f * std::sin(droneTwoPi * phaseD_);
        lfo_ = wrap(lfo_ + 0.23f * dt);
        float mix = drone * (0.1f + 0.07f * std::min(smoothSpeed_, 3.2f)) * (0.82f + 0.18f * std::sin(twoPi * lfo_));

        if (tickAge_ < 0.03f) {
            tickPhase_ += tickPitch_ * dt;
            mix += 0.1f * std::exp(-160 * tickAge_) * std::sin(twoPi * tickPhase_);
            tickAge_ += dt;
        }
        if (whooshAge_ < 2.4f) {
            const float a = std::min(whooshAge_ / 0.55f, 1.0f);
            const float decay = std::exp(-2.2f * std::max(whooshAge_ - 0.55f, 0.0f));
            const float n = noise();
            // The filter opens with the swell, from 0.02 to 0.24, so the noise brightens as it
            // grows.
            lowpass_ += (0.02f + 0.22f * a) * (n - lowpass_);
            mix += a * a * decay * lowpass_ * 0.55f;
            whooshAge_ += dt;
        }
        if (impactAge_ < 1.6f) {
            // The pitch falls from 121 Hz towards 36 Hz.
            impactPhase_ += (36 + 85 * std::exp(-9 * impactAge_)) * dt;
            mix += 0.85f * std::exp(-3 * impactAge_) * std::sin(twoPi * impactPhase_);
            if (impactAge_ < 0.07f) mix += 0.25f * (1 - impactAge_ / 0.07f) * noise();
            impactAge_ += dt;
        }
        // Keeps the sum within −1…1 when sounds overlap.
        out[i] = std::tanh(fadeIn_ * mix);
    }
}

} // namespace vuzavo
