#pragma once

// Rows of pixels laid over one another every frame go eight at a time where the processor has
// AVX2: the functions that do so carry __attribute__((target("avx2"))) and are chosen as the
// program runs, so the build still runs on any x86-64.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DAZIRU_WIDE_ROWS 1

namespace vuzavo {

inline bool hasWideRows() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace vuzavo
#endif
