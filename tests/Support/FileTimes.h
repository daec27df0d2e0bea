#pragma once

#include <chrono>
#include <filesystem>

namespace daziru::test {

// Sets a file's access and modification times (to the nanosecond); false when the system refuses.
bool setFileTimes(const std::filesystem::path& path, std::chrono::system_clock::time_point accessed,
                  std::chrono::system_clock::time_point modified);

} // namespace daziru::test
