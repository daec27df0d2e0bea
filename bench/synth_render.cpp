// The synthesiser's cost on the audio thread, and what it plays.
//
//   synth_render [repetitions (default 2000)]
//       renders 10 ms at 48 kHz again and again with all four voices sounding (the drone, a tick,
//       a whoosh and an impact restarted every 30 ms, so none of them ever rests) and prints the
//       processor time of one 10 ms buffer as a share of those 10 ms (the median over the runs).
//   synth_render --wav <file> [seconds (default 4)] [speed (default 0.25)]
//       writes what it plays, without any device: the drone at the given speed with a tick at
//       0.5 s, a whoosh at 1 s and an impact at 2.5 s, as a 48 kHz mono 32-bit float WAV file.

#include "VuzavoVuzeraz/Effects/Synth.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using vuzavo::Synth;
using vuzavo::SynthCounters;

namespace {

constexpr float rate = 48000;
constexpr int bufferFrames = 480; // 10 ms

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void le(std::FILE* file, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(int((value >> (8 * i)) & 0xFF), file);
}

int writeWav(const char* path, double seconds, float speedValue) {
    std::atomic<float> speed{speedValue};
    Synth synth(speed);
    std::vector<float> samples(std::size_t(seconds * rate));
    for (std::size_t at = 0; at < samples.size(); at += bufferFrames) {
        double t = double(at) / rate;
        auto crosses = [&](double moment) { return t <= moment && moment < t + bufferFrames / rate; };
        if (crosses(0.5)) SynthCounters::raise(synth.counters.ticks);
        if (crosses(1.0)) SynthCounters::raise(synth.counters.whooshes);
        if (crosses(2.5)) SynthCounters::raise(synth.counters.impacts);
        synth.render(samples.data() + at, int(std::min<std::size_t>(bufferFrames, samples.size() - at)), rate);
    }
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::perror(path);
        return 1;
    }
    const auto bytes = std::uint32_t(samples.size() * sizeof(float));
    std::fwrite("RIFF", 1, 4, file);
    le(file, 36 + bytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, file);
    le(file, 16, 4);
    le(file, 3, 2); // float
    le(file, 1, 2);
    le(file, std::uint32_t(rate), 4);
    le(file, std::uint32_t(rate) * 4, 4);
    le(file, 4, 2);
    le(file, 32, 2);
    std::fwrite("data", 1, 4, file);
    le(file, bytes, 4);
    for (float sample : samples) {
        std::uint32_t word;
        std::memcpy(&word, &sample, 4);
        le(file, word, 4);
    }
    return std::fclose(file) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--wav") {
        return writeWav(argv[2], argc > 3 ? std::atof(argv[3]) : 4.0, argc > 4 ? float(std::atof(argv[4])) : 0.25f);
    }
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    std::atomic<float> speed{0.25f};
    Synth synth(speed);
    float buffer[bufferFrames];
    std::vector<double> costs;
    costs.reserve(std::size_t(repetitions));
    double sink = 0;
    for (int i = 0; i < repetitions + 200; ++i) {
        if (i % 3 == 0) { // every 30 ms: each short sound starts again, so all four always sound
            SynthCounters::raise(synth.counters.ticks);
            SynthCounters::raise(synth.counters.whooshes);
            SynthCounters::raise(synth.counters.impacts);
        }
        double start = threadSeconds();
        synth.render(buffer, bufferFrames, rate);
        double cost = threadSeconds() - start;
        sink += double(buffer[bufferFrames - 1]);
        if (i >= 200) costs.push_back(cost); // after the fade-in and a warm cache
    }
    std::sort(costs.begin(), costs.end());
    double median = costs[costs.size() / 2];
    double p99 = costs[costs.size() * 99 / 100];
    std::printf("synth: 10 ms of audio at 48 kHz, all four voices: median %.1f us (%.3f %% of real time), "
                "99th percentile %.1f us (%.3f %%)%s\n",
                median * 1e6, median / 0.01 * 100, p99 * 1e6, p99 / 0.01 * 100, sink > 1e300 ? " " : "");
    return 0;
}
