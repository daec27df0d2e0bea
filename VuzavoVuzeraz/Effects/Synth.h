#pragma once

#include <atomic>
#include <cstdint>

namespace vuzavo {

// The request counters that the synthesiser's render thread reads without locks: main-thread code
// raises them (wrapping 32-bit), the renderer plays one sound for each change it sees.
struct SynthCounters {
    std::atomic<std::int32_t> ticks{0};
    std::atomic<std::int32_t> whooshes{0};
    std::atomic<std::int32_t> impacts{0};

    static void raise(std::atomic<std::int32_t>& counter) {
        auto next = static_cast<std::uint32_t>(counter.load(std::memory_order_relaxed)) + 1u;
        counter.store(static_cast<std::int32_t>(next), std::memory_order_relaxed);
    }
};

// The synthesiser behind every non-spoken sound: a drone whose pitch and loudness follow a speed,
// a short tick, a filtered-noise whoosh and a low impact. `render` runs on the audio thread (or
// offline, into any buffer): it takes no lock, allocates nothing and logs nothing; the counters and
// the speed are the only state other threads touch. All arithmetic is single precision.
class Synth {
public:
    // `speed` is read on every sample (the drone's input, about 0.25 at rest).
    explicit Synth(const std::atomic<float>& speed) : speed_(speed) {}

    // Writes `frames` mono samples in −1…1 at `sampleRate` into `out`, going on from where the
    // last call ended.
    void render(float* out, int frames, float sampleRate);

    SynthCounters counters;

private:
    float noise();

    const std::atomic<float>& speed_;
    std::int32_t seenTicks_ = 0;
    std::int32_t seenWhooshes_ = 0;
    std::int32_t seenImpacts_ = 0;
    float smoothSpeed_ = 0.25f;
    float phaseA_ = 0;
    float phaseB_ = 0;
    float phaseC_ = 0;
    float phaseD_ = 0;
    float lfo_ = 0;
    float tickAge_ = 1.0f;
    float tickPhase_ = 0;
    float tickPitch_ = 1400;
    float whooshAge_ = 10;
    float impactAge_ = 10;
    float impactPhase_ = 0;
    std::uint32_t noiseState_ = 0x12345678u;
    float lowpass_ = 0;
    float fadeIn_ = 0;
};

} // namespace vuzavo
