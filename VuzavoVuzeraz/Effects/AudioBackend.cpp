/*
 * Keeps the process-wide audio backend in a function-local static, whose factories are both empty
 * until one is installed.
 */
#include "VuzavoVuzeraz/Effects/AudioBackend.h"

#include "VuzavoVuzeraz/Effects/VoicePlayer.h"

namespace vuzavo {

namespace {

AudioBackend& installed() {
    static AudioBackend backend;
    return backend;
}

} // namespace

void installAudioBackend(AudioBackend backend) { installed() = std::move(backend); }

const AudioBackend& audioBackend() { return installed(); }

} // namespace vuzavo
