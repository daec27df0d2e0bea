#pragma once

#include <utility>

namespace vuzavo {

// A module's services with every listed entry that was left empty (a null pointer, an empty
// function) taken from `Services::live()`: tests fill in what they fake, the rest stays real.
template <typename Services, typename... Entries>
Services completedServices(Services services, Entries Services::*... entries) {
    Services live = Services::live();
    ((services.*entries ? void() : void(services.*entries = std::move(live.*entries))), ...);
    return services;
}

} // namespace vuzavo
