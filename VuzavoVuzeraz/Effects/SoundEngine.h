#pragma once

#include "VuzavoVuzeraz/Effects/Synth.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace vuzavo {

class Scheduler;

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

// Builds the output that pulls its samples from the synthesiser; none when there is no output
// device.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(Synth&)>;

// The one process-wide source of the non-spoken sounds: the drone, the interface tick, the whoosh
// when a long operation starts and the impact when it ends. Used on the main thread.
class SoundEngine {
public:
    // The engine over the installed audio backend's output (none installed: no output device).
    static SoundEngine& shared();

    // `outputs` builds the audio output on the first unmute; an empty factory means no output
    // device, as on a machine without an audio backend.
    SoundEngine(Scheduler& scheduler, AudioOutputFactory outputs,
                const std::atomic<float>& speed = SoundInput::shared().speed);
    ~SoundEngine();

    // One tick, unless the last accepted tick was at most 0.07 s ago.
    void tick();
    void whoosh() { SynthCounters::raise(synth_.counters.whooshes); }
    void impact() { SynthCounters::raise(synth_.counters.impacts); }

    // Muted pauses the output (when there is one). Unmuted builds the output on first use, sets
    // its volume to volume × 0.45 and starts it unless it runs, logging "sound: engine running" or
    // "sound: engine did not start: <error>"; without an output device "sound: no output device".
    void setMuted(bool muted, float volume);

    const SynthCounters& counters() const { return synth_.counters; }
    // The synthesiser itself, for rendering without a device.
    Synth& synth() { return synth_; }
    bool hasOutput() const { return output_ != nullptr; }
    bool isRunning() const { return output_ && output_->isRunning(); }

private:
    Scheduler& scheduler_;
    AudioOutputFactory outputs_;
    Synth synth_;
    std::unique_ptr<AudioOutput> output_;
    double lastTick_;
};

} // namespace vuzavo
