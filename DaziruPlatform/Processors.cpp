/*
 * Asks the kernel which processors the calling thread may use and how many tasks are ready to run.
 * Both functions return an empty result when the answer is missing or cannot be read.
 */
#include "DaziruPlatform/Processors.h"

#include "DaziruPlatform/KernelFiles.h"

#include <sched.h>

#include <charconv>

namespace daziru::platform {

std::string allowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) return {};
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        // Extends the run to its last processor, so 0, 1, 2, 3 and 6 give "0-3,6".
        int last = cpu;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
        if (!list.empty()) list += ',';
        list += std::to_string(cpu);
        if (last > cpu) list += '-' + std::to_string(last);
        cpu = last;
    }
    return list;
}

std::optional<int> tasksReadyToRun(const std::string& root) {
    // "0.52 0.40 0.31 2/300 4242": the fourth field is ready/all.
    auto text = readKernelFile(root + "/proc/loadavg", 256);
    if (!text) return std::nullopt;
    std::size_t at = 0;
    // Stops at the third space; in the example the number then starts at "2/300" and must end at
    // the slash.
    for (int field = 0; field < 3 && at != std::string::npos; ++field) at = text->find(' ', at == 0 ? 0 : at + 1);
    if (at == std::string::npos) return std::nullopt;
    int ready = 0;
    const char* start = text->data() + at + 1;
    auto [end, error] = std::from_chars(start, text->data() + text->size(), ready);
    if (error != std::errc() || end == start || *end != '/') return std::nullopt;
    return ready;
}

} // namespace daziru::platform
