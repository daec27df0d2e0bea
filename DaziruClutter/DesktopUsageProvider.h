#pragma once

#include "DaziruClutter/FileUsageProvider.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace daziru::clutter {

// The live usage source: what the desktop recorded as opened (its recently-used.xbel list), else
// the access time of a regular file when it is later than the modification time (under relatime
// at most a day stale). The list is read once, when the provider is made; lookups never read it
// again, so make one provider per scan.
class DesktopUsageProvider final : public FileUsageProvider {
public:
    // Larger lists are not read at all: the desktop keeps this list small.
    static constexpr std::int64_t kMaximumListSize = 16 << 20;

    struct Loaded;

    DesktopUsageProvider() = default;
    explicit DesktopUsageProvider(std::unordered_map<std::string, Date> visits) : visits_(std::move(visits)) {}

    // Reads the list at the path. A missing list is an empty record; a list that is too large or
    // malformed is ignored and `problem` of the result says why.
    static Loaded load(const std::string& listPath);
    // The files of the list's bookmarks, by normalized path (existing files with links resolved),
    // each with the later of its visited and modified times (its added time when it has neither).
    // Absent when the text is not a well-formed bookmark list.
    static std::optional<std::unordered_map<std::string, Date>> parseList(std::string_view xml);
    // An RFC 3339 time as the desktop writes it ("2024-03-01T10:20:30.123456Z", or with an offset).
    static std::optional<Date> parseTime(std::string_view text);

    std::optional<Date> lastUsedDate(const std::string& path) const override;
    std::size_t recordCount() const { return visits_.size(); }

private:
    std::unordered_map<std::string, Date> visits_;
};

struct DesktopUsageProvider::Loaded {
    DesktopUsageProvider provider;
    std::string problem; // empty when the list was read or is missing
};

} // namespace daziru::clutter
