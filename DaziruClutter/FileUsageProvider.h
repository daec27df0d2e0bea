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

} // namespace daziru::clutter
