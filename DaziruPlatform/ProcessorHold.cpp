#include "DaziruPlatform/ProcessorHold.h"

#include <fcntl.h>
#include <unistd.h>

#include <bitset>
#include <charconv>
#include <mutex>

namespace daziru::platform {

namespace {

// The processors held by some hold of this process.
struct HeldProcessors {
    std::mutex mutex;
    std::bitset<CPU_SETSIZE> held;
};

HeldProcessors& heldProcessors() {
    static HeldProcessors processors;
    return processors;
}

// Whether the thread (0: the calling one) may run on that processor only.
bool onlyOn(int thread, int processor) {
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(thread, sizeof(set), &set) == 0 && CPU_COUNT(&set) == 1 && CPU_ISSET(processor, &set);
}

} // namespace

bool ProcessorHold::take(int preferred) {
    if (processor_ >= 0) return true;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || CPU_COUNT(&allowed) < 2) return false;
    HeldProcessors& processors = heldProcessors();
    std::lock_guard lock(processors.mutex);
    int chosen = preferred >= 0 ? preferred : ::sched_getcpu();
    if (chosen < 0 || chosen >= CPU_SETSIZE || !CPU_ISSET(chosen, &allowed) ||
        processors.held.test(static_cast<std::size_t>(chosen))) {
        chosen = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE && chosen < 0; ++cpu) {
            if (CPU_ISSET(cpu, &allowed) && !processors.held.test(static_cast<std::size_t>(cpu))) chosen = cpu;
        }
    }
    if (chosen < 0) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(chosen, &one);
    if (::sched_setaffinity(0, sizeof(one), &one) != 0) return false;
    processors.held.set(static_cast<std::size_t>(chosen));
    processor_ = chosen;
    thread_ = static_cast<int>(::gettid());
    earlier_ = allowed;
    schedule_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    looked_ = {};
    readSchedule(looked_);
    return true;
}

bool ProcessorHold::readSchedule(Schedule& schedule) const {
    // "<ns on a processor> <ns waiting to run> <times run>"
    char text[96];
    const ssize_t read = schedule_ < 0 ? -1 : ::pread(schedule_, text, sizeof(text), 0);
    if (read <= 0) return false;
    const char* end = text + read;
    auto ran = std::from_chars(text, end, schedule.ran);
    if (ran.ec != std::errc() || ran.ptr == end || *ran.ptr != ' ') return false;
    return std::from_chars(ran.ptr + 1, end, schedule.waited).ec == std::errc();
}

bool ProcessorHold::contended() {
    Schedule now;
    if (processor_ < 0 || !readSchedule(now)) return false;
    const bool waitedLonger = now.waited - looked_.waited > now.ran - looked_.ran;
    looked_ = now;
    return waitedLonger;
}

// A set is given back only over the one processor held: a set someone else gave the thread since
// (a user confining the whole application while it scans) is theirs, and stays.
void ProcessorHold::widen() const {
    if (processor_ >= 0 && onlyOn(0, processor_)) ::sched_setaffinity(0, sizeof(earlier_), &earlier_);
}

void ProcessorHold::release() {
    if (processor_ < 0) return;
    if (onlyOn(thread_, processor_)) ::sched_setaffinity(thread_, sizeof(earlier_), &earlier_);
    if (schedule_ >= 0) ::close(schedule_);
    schedule_ = -1;
    HeldProcessors& processors = heldProcessors();
    std::lock_guard lock(processors.mutex);
    processors.held.reset(static_cast<std::size_t>(processor_));
    processor_ = -1;
}

} // namespace daziru::platform
