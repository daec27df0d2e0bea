#pragma once

#include "DaziruMaintenance/CommandRunner.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::maintenance {

// The login and background items that macOS's background task management records, as
// "sfltool dumpbtm" prints them. Linux has no such registry: the tool is missing there and the
// read is `unavailable` (the fixture home gives canned text).
enum class BackgroundItemKind {
    app,
    loginItem,
    agent,
    daemon,
    developer,
    spotlight,
    dockTile,
    quickLook,
    backgroundAppRefresh,
    backgroundTasks,
    other
};
std::string_view rawValue(BackgroundItemKind kind);
// The low 16 bits of the type value; a combination or an unknown bit is `other`.
BackgroundItemKind backgroundItemKind(std::uint64_t typeBits);
// loginItem, agent and daemon.
bool runsInBackground(BackgroundItemKind kind);

struct BackgroundItem {
    std::int64_t uid = 0;
    std::optional<std::string> uuid;
    std::optional<std::string> name;
    std::optional<std::string> developerName;
    std::optional<std::string> teamIdentifier;
    BackgroundItemKind kind = BackgroundItemKind::other;
    bool isLegacy = false;  // type bit 0x10000
    bool isEnabled = false; // disposition bit 0x1
    bool isAllowed = false; // disposition bit 0x2
    std::optional<std::string> identifier;
    std::optional<std::string> url;
    std::optional<std::string> executablePath;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> parentIdentifier;
    std::vector<std::string> associatedBundleIdentifiers;
    bool operator==(const BackgroundItem&) const = default;
};

struct BackgroundItemsReadout {
    enum class Kind { available, unavailable };
    Kind kind = Kind::unavailable;
    std::vector<BackgroundItem> items; // available
    CommandResult result;              // unavailable: the run whose output is not used
    bool operator==(const BackgroundItemsReadout&) const = default;
};

class BackgroundItemsReader {
public:
    static constexpr const char* sfltool = "/usr/bin/sfltool";

    explicit BackgroundItemsReader(CommandRunner& runner) : runner_(runner) {}
    // "sfltool dumpbtm" with a time-out of 30 seconds; available only when it succeeded and its
    // output holds "Records for UID".
    BackgroundItemsReadout read() const;

    static std::vector<BackgroundItem> parse(std::string_view text);
    // The last "(0x...)" or "(digits)" in the text; 0 without one or when it does not fit.
    static std::uint64_t hexValue(std::string_view text);

private:
    CommandRunner& runner_;
};

} // namespace daziru::maintenance
