#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Readers of a /proc tree (the real one, or a fake one in tests). Not part of the engine's
// interface.
namespace daziru::maintenance::procfs {

// The numeric entries of the folder, in listing order.
std::vector<std::int32_t> listPids(const std::string& procRoot);
// The target of <proc>/<pid>/exe (" (deleted)" kept as the kernel writes it).
std::optional<std::string> executable(const std::string& procRoot, std::int32_t pid);
// The NUL-separated words of <proc>/<pid>/cmdline.
std::vector<std::string> commandLine(const std::string& procRoot, std::int32_t pid);
// The owner of <proc>/<pid>.
std::optional<std::uint32_t> owner(const std::string& procRoot, std::int32_t pid);

} // namespace daziru::maintenance::procfs
