#pragma once

#include <string>

namespace daziru::platform {

// The processors the calling thread may run on, as a list the way taskset writes it ("0-3,6"),
// or empty when the system does not say. Two equal lists are the same set.
std::string allowedProcessors();

} // namespace daziru::platform
