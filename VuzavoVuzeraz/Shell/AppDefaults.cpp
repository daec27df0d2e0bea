#include "VuzavoVuzeraz/Shell/AppDefaults.h"

#include "DaziruPlatform/UserDefaults.h"

namespace vuzavo {

daziru::platform::UserDefaults& appDefaults() {
    // Kept in memory until the settings file store is available to this library; switching to it
    // is this one line.
    static auto* store = new daziru::platform::MemoryDefaults;
    return *store;
}

} // namespace vuzavo
