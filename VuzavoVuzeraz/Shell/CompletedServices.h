#pragma once

#include <utility>

namespace vuzavo {

// A module's services with every listed entry that was left empty (a null pointer, an empty
// function) taken from `Services::live()`: tests fill in what they fake, the rest stays real.
// The live services are only made when something is missing.
template <typename Services, typename... Entries>
Services completedServices(Services services, Entries Services::*... entries) {
    if ((static_cast<bool>(services.*entries) && ...)) return services;
    Services live = Services::live();
    ((services.*entries ? void() : void(services.*entries = std::move(live.*entries))), ...);
    return services;
}

} // namespace vuzavo
