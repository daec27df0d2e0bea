/*
 * Turns ticks and mute changes into work for the synthesiser and its output. A tick only raises a
 * counter in the synthesiser, whether or not an output exists. The output is made at the first
 * unmute and then kept, paused while muted.
 */
#include "VuzavoVuzeraz/Effects/SoundEngine.h"

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Effects/AudioBackend.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <limits>

namespace vuzavo {

using daziru::platform::logLine;

namespace {

constexpr double tickSpacing = 0.07;
constexpr float volumeScale = 0.45f;

} // namespace

SoundInput& SoundInput::shared() {
    static SoundInput input;
    return input;
}

SoundEngine& SoundEngine::shared() {
    // Never deleted, so no destructor runs at exit. The backend's factory is copied at the first
    // call, so one installed later has no effect here.
    static auto* engine = new SoundEngine(Scheduler::main(), audioBackend().sound);
    return *engine;
}

SoundEngine::SoundEngine(Scheduler& scheduler, AudioOutputFactory outputs, const std::atomic<float>& speed)
    : scheduler_(scheduler), outputs_(std::move(outputs)), synth_(speed),
      lastTick_(-std::numeric_limits<double>::infinity()) {}

SoundEngine::~SoundEngine() = default;

void SoundEngine::tick() {
    double now = scheduler_.now();
    // The first tick passes because the last one starts at minus infinity.
    if (!(now - lastTick_ > tickSpacing)) return;
    lastTick_ = now;
    SynthCounters::raise(synth_.counters.ticks);
}

void SoundEngine::setMuted(bool muted, float volume) {
    if (muted) {
        if (output_) output_->pause();
        return;
    }
    if (!output_) {
        // Without a device the output stays empty, so the next unmute tries again.
        if (outputs_) output_ = outputs_(synth_);
        if (!output_) {
            logLine("sound", "no output device");
            return;
        }
    }
    output_->setVolume(volume * volumeScale);
    if (output_->isRunning()) return;
    std::string error;
    if (output_->start(error)) {
        logLine("sound", "engine running");
    } else {
        logLine("sound", "engine did not start: " + error);
    }
}

} // namespace vuzavo
