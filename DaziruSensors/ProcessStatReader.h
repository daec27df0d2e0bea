#pragma once

#include "DaziruSensors/SystemReader.h"

#include <dirent.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace daziru::sensors {

// Every process's ticks, as SystemReader::processTicks() reads them, for a caller that asks again
// and again (the monitor, once a second): the process folder stays open and is listed again in
// place, and each process's stat file stays open and is read again from its start, so a round
// costs one read per process instead of a path walk, an open, two reads and a close. A process
// that ended can no longer be read through its old file, so a reused id is opened afresh. At most
// half the descriptors the process may open are held; the other processes are opened per round.
// One caller at a time.
class ProcessStatReader {
public:
    explicit ProcessStatReader(std::string root = {});
    ~ProcessStatReader();
    ProcessStatReader(const ProcessStatReader&) = delete;
    ProcessStatReader& operator=(const ProcessStatReader&) = delete;

    std::vector<SystemReader::ProcessTicks> read();

    // Stat files held open now.
    std::size_t openFiles() const { return open_.size(); }

private:
    struct OpenStat {
        int fd = -1;
        std::uint64_t round = 0; // the last round that listed the process
    };

    // The process's stat line through its open file, opening it first when needed; empty when
    // the process is gone.
    std::string_view statLine(std::int32_t pid);
    void close(OpenStat& stat);

    std::string proc_;
    DIR* folder_ = nullptr;
    std::unordered_map<std::int32_t, OpenStat> open_;
    std::size_t keep_;
    std::uint64_t round_ = 0;
    std::array<char, 4096> line_; // the line statLine read last
};

} // namespace daziru::sensors
