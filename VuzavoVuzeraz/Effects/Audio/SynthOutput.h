#pragma once

#include "VuzavoVuzeraz/Effects/SoundEngine.h"

#include <memory>

namespace vuzavo {

// The synthesiser on the default audio output: a Qt Multimedia sink in pull mode on the audio
// thread, which asks the synthesiser for every buffer. None when there is no output device or it
// takes no float samples.
std::unique_ptr<AudioOutput> makeSynthOutput(Synth& synth);

} // namespace vuzavo
