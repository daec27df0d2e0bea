#pragma once

#include "VuzavoVuzeraz/Effects/AudioBackend.h"

namespace vuzavo {

// The audio of the running application: the synthesiser and the clips through Qt Multimedia on the
// default output device.
AudioBackend liveAudioBackend();

} // namespace vuzavo
