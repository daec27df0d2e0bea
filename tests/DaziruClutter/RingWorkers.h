#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace daziru::test {

// The processors a thread may use, as taskset lists them, from its folder under /proc.
inline std::string allowedList(const std::filesystem::path& thread = "/proc/thread-self") {
    std::ifstream status(thread / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Cpus_allowed_list:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 18));
    }
    return {};
}

// The process's io_uring workers, each named after the thread whose calls it makes, with their
// allowed lists.
inline std::vector<std::pair<std::string, std::string>> ringWorkers() {
    std::vector<std::pair<std::string, std::string>> workers;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("iou-wrk", 0) == 0) workers.emplace_back(name, allowedList(task.path()));
    }
    return workers;
}

// The name of the workers that make the calls of that thread.
inline std::string workerName(pid_t thread) { return "iou-wrk-" + std::to_string(thread); }

} // namespace daziru::test
