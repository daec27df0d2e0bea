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
// The same for the process folder `processFolder` ("<pid>") in the open /proc `procFolder`, or
// its whole path with AT_FDCWD.
std::vector<std::string> commandLine(int procFolder, const std::string& processFolder);
// The name a process is shown by: the file name of its executable (without the kernel's
// " (deleted)"), else the first word of its command line in full (the last component of a path),
// else `comm`, which the kernel cuts at 15 characters; empty when all three are.
std::string displayName(const std::string& procRoot, std::int32_t pid, const std::optional<std::string>& executable,
                        const std::string& comm);
// The same, the command line read as commandLine(procFolder, processFolder) reads it.
std::string displayName(int procFolder, const std::string& processFolder, const std::optional<std::string>& executable,
                        const std::string& comm);
// The owner of <proc>/<pid>.
std::optional<std::uint32_t> owner(const std::string& procRoot, std::int32_t pid);

} // namespace daziru::maintenance::procfs
