#pragma once

#include <optional>
#include <string>

namespace daziru::platform {

// The processors the calling thread may run on, as a list the way taskset writes it ("0-3,6"),
// or empty when the system does not say. Two equal lists are the same set.
std::string allowedProcessors();

// How many tasks of the machine are ready to run now, the caller's own among them (the kernel's
// count in <root>/proc/loadavg, "" for the real one); nothing when it does not say.
std::optional<int> tasksReadyToRun(const std::string& root = "");

} // namespace daziru::platform
