#pragma once

namespace daziru::platform {
class UserDefaults;
}

namespace vuzavo {

// The user settings store that the process-wide objects (navigation, voice, monitor) read and
// write. Objects take the store by reference, so tests hand them their own.
daziru::platform::UserDefaults& appDefaults();

} // namespace vuzavo
