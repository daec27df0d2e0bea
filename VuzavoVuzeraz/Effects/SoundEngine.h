#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vuzavo {

class Scheduler;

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

// The drone's speed input: written on the main thread (by the main swirl clock), read by the
// synthesiser's render thread on every sample without a lock.
class SoundInput {
public:
    static SoundInput& shared();

    std::atomic<float> speed{0.25f};
};

// Where the synthesised samples go: an audio output that can start, pause and set its volume.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // False with a description of the error when the output does not start.
    virtual bool start(std::string& error) = 0;
    virtual void pause() = 0;
    virtual bool isRunning() const = 0;
    virtual void setVolume(float volume) = 0;
};

// Builds the output for the synthesiser's counters; none when there is no output device.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(SynthCounters&)>;

// The one process-wide source of the non-spoken sounds: the interface tick, the whoosh when a
// long operation starts and the impact when it ends. Used on the main thread.
class SoundEngine {
public:
    static SoundEngine& shared();

    // `outputs` builds the audio output on the first unmute; an empty factory means no output
    // device, as on a machine without an audio backend.
    SoundEngine(Scheduler& scheduler, AudioOutputFactory outputs);
    ~SoundEngine();

    // One tick, unless the last accepted tick was at most 0.07 s ago.
    void tick();
    void whoosh() { SynthCounters::raise(counters_.whooshes); }
    void impact() { SynthCounters::raise(counters_.impacts); }

    // Muted pauses the output (when there is one). Unmuted builds the output on first use, sets
    // its volume to volume × 0.45 and starts it unless it runs, logging "sound: engine running" or
    // "sound: engine did not start: <error>"; without an output device "sound: no output device".
    void setMuted(bool muted, float volume);

    const SynthCounters& counters() const { return counters_; }
    bool hasOutput() const { return output_ != nullptr; }
    bool isRunning() const { return output_ && output_->isRunning(); }

private:
    Scheduler& scheduler_;
    AudioOutputFactory outputs_;
    SynthCounters counters_;
    std::unique_ptr<AudioOutput> output_;
    double lastTick_;
};

} // namespace vuzavo
