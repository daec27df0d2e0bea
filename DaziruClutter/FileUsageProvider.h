#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace daziru::clutter {

// When a file was last used, from a usage record kept apart from the file's own times; absent
// when the source knows nothing. Never fails; callable from any thread.
class FileUsageProvider {
public:
    using Date = std::chrono::system_clock::time_point;

    virtual ~FileUsageProvider() = default;
    virtual std::optional<Date> lastUsedDate(const std::string& path) const = 0;
};

// The live source. This platform keeps no usage record beside the file system, so it knows
// nothing, and callers fall back to the file's access and modification times.
class SystemUsageProvider final : public FileUsageProvider {
public:
    std::optional<Date> lastUsedDate(const std::string&) const override { return std::nullopt; }
};

} // namespace daziru::clutter
