/*
 * Turns the text of macOS tools and of /proc/meminfo into typed values, and derives memory figures
 * from them. Both memory sources fill the same MemoryStats: vm_stat counts pages that are
 * multiplied by the page size, while meminfo values arrive in bytes and can bring an available
 * figure that switches the formula for used memory. The tool parsers cut the text into lines, trim
 * them and match fixed phrases. They work on views into the text they read and copy into strings
 * what the result keeps.
 */
#include "DaziruMaintenance/MaintenanceParsers.h"

#include "DaziruMaintenance/ToolText.h"
#include "DaziruPlatform/KernelFiles.h"
#include "DaziruPlatform/UnicodeText.h"

#include <algorithm>
#include <ctime>

namespace daziru::maintenance {

using namespace tooltext;

std::uint64_t MemoryStats::usedBytes() const {
    // An available figure at or above the total gives 0, since the unsigned subtraction would
    // otherwise wrap to a huge number. A total of 16 with 12 available gives 4.
    if (availableBytes && totalBytes > 0) return totalBytes > *availableBytes ? totalBytes - *availableBytes : 0;
    std::uint64_t anonymous = anonymousBytes > purgeableBytes ? anonymousBytes - purgeableBytes : 0;
    return saturatingAdd(saturatingAdd(wiredBytes, anonymous), compressedBytes);
}

// Hands out the used figure piece by piece, so the order of the take calls is a priority. With 10
// used, wired 3, applications 5, compressed 1 and file-backed 4, the first three leave 1, and
// cached gets 1 and not 4.
MemoryStats::Parts MemoryStats::parts() const {
    std::uint64_t left = usedBytes();
    // Captures the remainder by reference, so each call lowers what the next one can receive.
    auto take = [&left](std::uint64_t bytes) {
        std::uint64_t part = std::min(bytes, left);
        left -= part;
        return part;
    };
    Parts parts;
    parts.wired = take(wiredBytes);
    parts.app = take(anonymousBytes > purgeableBytes ? anonymousBytes - purgeableBytes : 0);
    parts.compressed = take(compressedBytes);
    // Without MemAvailable the used figure holds no cache; with it, what is used beyond the
    // other parts is cache the kernel cannot drop (shared memory, tmpfs).
    parts.cached = availableBytes ? take(fileBackedBytes) : 0;
    return parts;
}

std::uint64_t MemoryStats::immediatelyFreeBytes() const { return saturatingAdd(freeBytes, speculativeBytes); }

namespace {

// The first "page size of <digits> bytes" in the text.
std::optional<std::uint64_t> pageSize(std::string_view text) {
    constexpr std::string_view lead = "page size of ";
    // A match that lacks digits or the closing word does not end the search; it resumes one
    // character further on.
    for (auto at = text.find(lead); at != std::string_view::npos; at = text.find(lead, at + 1)) {
        auto digitsStart = at + lead.size();
        auto digitsEnd = digitsStart;
        while (digitsEnd < text.size() && isDigit(text[digitsEnd])) ++digitsEnd;
        // substr accepts a start equal to the text's length and gives an empty view, so text that
        // ends after the digits fails the comparison without throwing.
        if (digitsEnd == digitsStart || text.substr(digitsEnd, 6) != " bytes") continue;
        return parseUInt64(text.substr(digitsStart, digitsEnd - digitsStart));
    }
    return std::nullopt;
}

// Whether four ASCII digits, "-", two, "-", two, "-", six start at the position.
bool stampAt(std::string_view text, std::size_t at) {
    constexpr std::string_view shape = "dddd-dd-dd-dddddd";
    // The position must not exceed the text's length, or the unsigned subtraction wraps. Both
    // callers keep to this: one loops below the length, the other passes 0.
    if (text.size() - at < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        char c = text[at + i];
        if (shape[i] == 'd' ? !isDigit(c) : c != '-') return false;
    }
    return true;
}

// Expects digits alone and few enough for an int; date passes slices of at most four, already
// checked by stampAt.
int number(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// Gives true for 2000 and 2024, false for 1900.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

} // namespace

std::optional<MemoryStats> VMStatParser::parse(std::string_view text) {
    auto size = pageSize(text);
    if (!size) return std::nullopt;

    // The std::less<> comparator lets find take a string_view without building a string for each
    // lookup.
    std::map<std::string, std::uint64_t, std::less<>> counts;
    for (auto line : lines(text)) {
        // Splits at the last colon, so a label may itself contain one. "Pages free:   1234."
        // becomes the label "Pages free" and the value "1234" once blanks and the full stop are
        // trimmed.
        auto colon = line.rfind(':');
        if (colon == std::string_view::npos) continue;
        auto label = trim(line.substr(0, colon), "\" ");
        auto value = trim(line.substr(colon + 1), ". ");
        if (value.empty()) continue;
        auto count = parseUInt64(value);
        if (!count) continue;
        // A label that occurs twice keeps its last count.
        counts[std::string(label)] = *count;
    }
    auto count = [&](std::string_view label) -> std::optional<std::uint64_t> {
        auto found = counts.find(label);
        if (found == counts.end()) return std::nullopt;
        return found->second;
    };
    auto free = count("Pages free"), active = count("Pages active"), inactive = count("Pages inactive"),
         wired = count("Pages wired down");
    if (!free || !active || !inactive || !wired) return std::nullopt;
    // The four counts checked above must exist; the others may be missing and then count as 0
    // pages. 1000 pages of 16384 bytes give 16384000.
    auto bytes = [&](std::optional<std::uint64_t> pages) { return saturatingMultiply(pages.value_or(0), *size); };

    // The total and available fields stay unset, which makes usedBytes add up wired, anonymous and
    // compressed memory for this source.
    MemoryStats stats;
    stats.pageSize = *size;
    stats.freeBytes = bytes(free);
    stats.activeBytes = bytes(active);
    stats.inactiveBytes = bytes(inactive);
    stats.speculativeBytes = bytes(count("Pages speculative"));
    stats.wiredBytes = bytes(wired);
    stats.purgeableBytes = bytes(count("Pages purgeable"));
    stats.compressedBytes = bytes(count("Pages occupied by compressor"));
    stats.fileBackedBytes = bytes(count("File-backed pages"));
    stats.anonymousBytes = bytes(count("Anonymous pages"));
    return stats;
}

SpotlightStatus MdutilStatusParser::parse(std::string_view text) {
    auto lower = platform::lowercasedUtf8(text);
    struct Row {
        std::string_view part;
        SpotlightStatus status;
    };
    // The first matching row wins, so the order is the rule: output holding both "error" and
    // "indexing enabled" is unknown. The search covers the whole text, which gives one status even
    // if several lines report one.
    static constexpr Row rows[] = {
        {"unknown indexing state", SpotlightStatus::unknown}, {"error", SpotlightStatus::unknown},
        {"indexing disabled", SpotlightStatus::disabled},     {"indexing in progress", SpotlightStatus::indexing},
        {"currently indexing", SpotlightStatus::indexing},    {"indexing enabled", SpotlightStatus::enabled},
    };
    for (const auto& row : rows)
        if (contains(lower, row.part)) return row.status;
    return SpotlightStatus::unknown;
}

std::vector<LocalSnapshot> SnapshotParser::parseTMUtil(std::string_view text) {
    std::vector<LocalSnapshot> snapshots;
    for (auto line : lines(text)) {
        auto name = trim(line);
        // Drops blank lines, the heading and anything with an inner space; what remains is taken
        // as a snapshot name.
        if (name.empty() || startsWith(name, "Snapshots for") || contains(name, " ")) continue;
        LocalSnapshot snapshot;
        snapshot.name = std::string(name);
        // Looks for the first stamp anywhere in the name, so
        // "com.apple.TimeMachine.2024-01-15-093000.local" gives "2024-01-15-093000". A name
        // without a stamp is still kept, with both date fields empty.
        for (std::size_t at = 0; at < name.size(); ++at) {
            if (!stampAt(name, at)) continue;
            snapshot.dateString = std::string(name.substr(at, 17));
            // A stamp of the right shape but with an impossible date keeps its text and has no
            // time point.
            snapshot.date = date(*snapshot.dateString);
            break;
        }
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

std::map<std::string, bool> SnapshotParser::parsePurgeable(std::string_view text) {
    std::map<std::string, bool> purgeable;
    // Remembers the latest name, because the flag comes on a later line. A flag before any name is
    // ignored, and a name without a flag gets no entry.
    std::optional<std::string> current;
    for (auto raw : lines(text)) {
        auto line = trim(raw, "| \t");
        if (startsWith(line, "Name:")) {
            current = std::string(trim(line.substr(5)));
        } else if (startsWith(line, "Purgeable:") && current) {
            // The 10 skips "Purgeable:". Any value other than yes, in whatever case, is stored as
            // false.
            purgeable[*current] = platform::lowercasedUtf8(trim(line.substr(10))) == "yes";
        }
    }
    return purgeable;
}

std::optional<std::chrono::system_clock::time_point> SnapshotParser::date(std::string_view text) {
    if (text.size() != 17 || !stampAt(text, 0)) return std::nullopt;
    int year = number(text.substr(0, 4)), month = number(text.substr(5, 2)), day = number(text.substr(8, 2));
    int hour = number(text.substr(11, 2)), minute = number(text.substr(13, 2)), second = number(text.substr(15, 2));
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
    // February gets 29 days in 2024 and 28 in 2023.
    int daysInMonth = monthDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    // Must come before mktime, which would quietly turn February 30 of 2024 into March 1 instead
    // of refusing it.
    if (day > daysInMonth || hour > 23 || minute > 59 || second > 59) return std::nullopt;

    std::tm fields{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative value makes mktime work out daylight saving time for that date; 0 would shift
    // summer stamps by an hour where clocks change.
    fields.tm_isdst = -1;
    std::time_t seconds = std::mktime(&fields);
    return std::chrono::system_clock::from_time_t(seconds);
}

DiskVerificationReport DiskVerificationReport::parse(const CommandResult& result) {
    // The newline keeps the end of standard output from running into the start of standard error.
    // The views collected below point into this string, so it must stay unchanged until the report
    // is built.
    std::string text = result.standardOutput + "\n" + result.standardError;
    std::vector<std::string_view> trimmed;
    for (auto line : lines(text)) {
        auto piece = trim(line);
        if (!piece.empty()) trimmed.push_back(piece);
    }
    std::optional<std::string_view> verdict;
    // There is no early exit, so the last matching line becomes the verdict.
    for (auto line : trimmed)
        if (contains(platform::lowercasedUtf8(line), "appears to be ok")) verdict = line;
    std::string last = trimmed.empty() ? std::string() : std::string(trimmed.back());

    DiskVerificationReport report;
    // The tool's own result outranks its words: a failed run is unhealthy even when a line says
    // the volume appears to be OK, though that line still becomes the summary.
    if (result.succeeded()) {
        if (verdict) {
            report.isHealthy = true;
            report.summary = std::string(*verdict);
        } else {
            // Without a verdict line, a successful run counts as healthy unless "error" occurs in
            // either stream.
            report.isHealthy = !contains(platform::lowercasedUtf8(text), "error");
            report.summary = last;
        }
    } else {
        report.isHealthy = false;
        report.summary = verdict ? std::string(*verdict) : last;
    }
    return report;
}

} // namespace daziru::maintenance

namespace daziru::maintenance {

std::map<std::string, std::uint64_t> MemInfoParser::values(std::string_view text) {
    return platform::parseMemInfo(text);
}

std::optional<MemoryStats> MemInfoParser::stats(const std::map<std::string, std::uint64_t>& values,
                                                std::uint64_t pageSize) {
    auto value = [&](const char* key) -> std::optional<std::uint64_t> {
        auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
    // A missing key adds 0, so a kernel that leaves out one of these lines still gets a sum of the
    // others.
    auto sum = [&](std::initializer_list<const char*> keys) {
        std::uint64_t total = 0;
        for (auto key : keys) total = tooltext::saturatingAdd(total, value(key).value_or(0));
        return total;
    };
    if (!value("MemTotal") || !value("MemFree") || !value("Active") || !value("Inactive")) return std::nullopt;
    MemoryStats stats;
    // Carried along for the reader of the stats; the values are already in bytes, so nothing here
    // is multiplied by it.
    stats.pageSize = pageSize;
    stats.freeBytes = *value("MemFree");
    stats.activeBytes = *value("Active");
    stats.inactiveBytes = *value("Inactive");
    stats.wiredBytes = sum({"SUnreclaim", "KernelStack", "PageTables", "Unevictable"});
    stats.compressedBytes = value("Zswap").value_or(0);
    stats.fileBackedBytes = sum({"Cached", "Buffers"});
    stats.anonymousBytes = value("AnonPages").value_or(0);
    stats.totalBytes = *value("MemTotal");
    // Stays empty when the kernel gives no such line; usedBytes then falls back to adding parts
    // and parts() reports no cache. With 8 GiB in total and 6 GiB available, the used figure is 2
    // GiB.
    stats.availableBytes = value("MemAvailable");
    return stats;
}

} // namespace daziru::maintenance
