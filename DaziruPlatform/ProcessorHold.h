#pragma once

#include <sched.h>

#include <cstdint>

namespace daziru::platform {

// Holds the calling thread on one of the processors it may use, for as long as the hold lives,
// then gives it back the set it had, unless someone else gave it another set meanwhile. Two holds
// of the process never share a processor: a thread takes the processor it runs on when that is
// free, else the first free one it may use, else none. A thread that may use one processor only
// needs no hold.
class ProcessorHold {
public:
    ProcessorHold() = default;
    ~ProcessorHold() { release(); }
    ProcessorHold(const ProcessorHold&) = delete;
    ProcessorHold& operator=(const ProcessorHold&) = delete;

    // Takes a hold for the calling thread unless it has one; true when it holds a processor now.
    // The processor preferred is taken when it is free and the thread may use it.
    bool take(int preferred = -1);
    // Ends the hold (from any thread; the held thread's earlier set is given back to it while it
    // is still on the one processor held).
    void release();
    // Gives the calling thread (a helper the held thread started, which inherited its one
    // processor) the set the held thread had before the hold, unless its set was changed since.
    void widen() const;
    // The processor held, or -1.
    int processor() const { return processor_; }

    // Whether others keep the held processor busy: since the hold began or the last look, the
    // held thread waited longer to run on it than it ran (the kernel's schedstat of the thread).
    // False when not held or where the kernel does not say.
    bool contended();

private:
    // The held thread's time on a processor and waiting for one so far, in nanoseconds.
    struct Schedule {
        std::uint64_t ran = 0;
        std::uint64_t waited = 0;
    };
    bool readSchedule(Schedule& schedule) const;

    int processor_ = -1;
    int thread_ = 0;
    cpu_set_t earlier_{}; // the held thread's set before the hold
    int schedule_ = -1;   // the held thread's schedstat, open while held
    Schedule looked_{};
};

} // namespace daziru::platform
