/*
 * Turns the text printed by "sfltool dumpbtm" into a list of background items. read() runs the
 * tool and hands its output to parse(), which walks the lines once: a section line sets the user
 * id, a "#12:" line opens a record, and "Key: value" lines fill the open record. The Type and
 * Disposition values go through hexValue(), whose bits then give the kind and the flags. The text
 * is read leniently: an unknown key or a line that does not fit is passed over rather than failing
 * the read.
 */
#include "DaziruMaintenance/BackgroundItems.h"

#include "DaziruMaintenance/ToolText.h"
#include "DaziruPlatform/EnumNames.h"

#include <charconv>

namespace daziru::maintenance {

using namespace tooltext;

namespace {

// The names stand in the order of the enumerators, from app to other. Position is the only link
// between the two, so an enumerator added or moved in the header needs the same change here.
constexpr auto kindNames =
    std::to_array<std::string_view>({"app", "loginItem", "agent", "daemon", "developer", "spotlight", "dockTile",
                                     "quickLook", "backgroundAppRefresh", "backgroundTasks", "other"});

bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whitespace to trim: tab, blanks and the Unicode space separators written in UTF-8.
std::string_view trimSpaces(std::string_view text) {
    // Each separator is compared as a whole byte sequence, so a letter that merely shares a byte
    // stays intact: "à" is C3 A0 and does not end with C2 A0.
    static const std::string_view spaces[] = {" ",
                                              "\t",
                                              "\xC2\xA0",
                                              "\xE1\x9A\x80",
                                              "\xE2\x80\x80",
                                              "\xE2\x80\x81",
                                              "\xE2\x80\x82",
                                              "\xE2\x80\x83",
                                              "\xE2\x80\x84",
                                              "\xE2\x80\x85",
                                              "\xE2\x80\x86",
                                              "\xE2\x80\x87",
                                              "\xE2\x80\x88",
                                              "\xE2\x80\x89",
                                              "\xE2\x80\x8A",
                                              "\xE2\x80\xAF",
                                              "\xE2\x81\x9F",
                                              "\xE3\x80\x80"};
    bool changed = true;
    // One pass may uncover a separator that stands earlier in the table, such as a blank behind a
    // no-break space. The passes therefore repeat until one removes nothing.
    while (changed && !text.empty()) {
        changed = false;
        for (auto space : spaces) {
            if (startsWith(text, space)) {
                text.remove_prefix(space.size());
                changed = true;
            }
            if (endsWith(text, space)) {
                text.remove_suffix(space.size());
                changed = true;
            }
        }
    }
    return text;
}

// "^Records for UID (-?\d+)": the number, or 0 when it does not fit.
std::optional<std::int64_t> sectionUid(std::string_view line) {
    constexpr std::string_view lead = "Records for UID ";
    if (!startsWith(line, lead)) return std::nullopt;
    auto rest = line.substr(lead.size());
    std::size_t length = (!rest.empty() && rest[0] == '-') ? 1 : 0;
    std::size_t digits = length;
    while (digits < rest.size() && isDigit(rest[digits])) ++digits;
    // At least one digit must follow the optional minus sign: "-2" gives length 1 and digits 2 and
    // is taken, while a lone "-" leaves both at 1 and is no section line.
    if (digits == length) return std::nullopt;
    return parseInt64(rest.substr(0, digits)).value_or(0);
}

// Accepts "#12:" and refuses "#:" (too short) and "#1a:". The line must already be trimmed,
// because the first and last characters are tested.
bool isRecordHeader(std::string_view line) {
    if (line.size() < 3 || line.front() != '#' || line.back() != ':') return false;
    for (char c : line.substr(1, line.size() - 2))
        if (!isDigit(c)) return false;
    return true;
}

} // namespace

std::string_view rawValue(BackgroundItemKind kind) { return platform::enumName(kindNames, kind); }

BackgroundItemKind backgroundItemKind(std::uint64_t typeBits) {
    // The masked value is compared whole, not bit by bit: 0x10008 masks to 0x8 and is an agent,
    // while 0xC, two kinds at once, falls through to other.
    switch (typeBits & 0xFFFF) {
    case 0x2:
        return BackgroundItemKind::app;
    case 0x4:
        return BackgroundItemKind::loginItem;
    case 0x8:
        return BackgroundItemKind::agent;
    case 0x10:
        return BackgroundItemKind::daemon;
    case 0x20:
        return BackgroundItemKind::developer;
    case 0x40:
        return BackgroundItemKind::spotlight;
    case 0x80:
        return BackgroundItemKind::dockTile;
    case 0x800:
        return BackgroundItemKind::quickLook;
    case 0x1000:
        return BackgroundItemKind::backgroundAppRefresh;
    case 0x2000:
        return BackgroundItemKind::backgroundTasks;
    default:
        return BackgroundItemKind::other;
    }
}

bool runsInBackground(BackgroundItemKind kind) {
    return kind == BackgroundItemKind::loginItem || kind == BackgroundItemKind::agent ||
           kind == BackgroundItemKind::daemon;
}

// Walks every opening bracket and remembers the latest group that is well formed, so in "agent
// (old) (0x10008)" the word is passed over and 0x10008 is returned.
std::uint64_t BackgroundItemsReader::hexValue(std::string_view text) {
    std::optional<std::string_view> last;
    for (std::size_t open = text.find('('); open != std::string_view::npos; open = text.find('(', open + 1)) {
        auto inner = open + 1;
        std::size_t end = inner;
        // A hexadecimal digit must follow "0x". For "(0x)" the decimal branch reads just the "0",
        // stops at the "x" and the group is refused for lack of a closing bracket.
        if (text.substr(inner, 2) == "0x" && inner + 2 < text.size() && isHex(text[inner + 2])) {
            end = inner + 2;
            while (end < text.size() && isHex(text[end])) ++end;
        } else {
            while (end < text.size() && isDigit(text[end])) ++end;
        }
        if (end > inner && end < text.size() && text[end] == ')') last = text.substr(inner, end - inner);
    }
    if (!last) return 0;
    std::uint64_t value = 0;
    auto digits = startsWith(*last, "0x") ? last->substr(2) : *last;
    // The prefix alone decides the base: "(12)" is 12, "(0x12)" is 18. It is cut off first because
    // from_chars does not accept it.
    int base = startsWith(*last, "0x") ? 16 : 10;
    auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc() || ptr != digits.data() + digits.size()) return 0;
    return value;
}

// Two values carry over from line to line: uid, which holds for all records until the next section
// line, and current, the record being filled. A record reaches the result only through finish(),
// so each place that ends a record has to call it.
std::vector<BackgroundItem> BackgroundItemsReader::parse(std::string_view text) {
    std::vector<BackgroundItem> items;
    std::int64_t uid = 0;
    std::optional<BackgroundItem> current;
    auto finish = [&] {
        if (current) items.push_back(std::move(*current));
        // Moving out of the optional's value leaves the optional engaged. Without the reset the
        // next finish() would add an emptied record.
        current.reset();
    };
    for (auto raw : lines(text)) {
        auto line = trimSpaces(raw);
        if (auto section = sectionUid(line)) {
            // The open record belongs to the section before, so it is stored before uid changes.
            finish();
            uid = *section;
            continue;
        }
        if (isRecordHeader(line)) {
            finish();
            current = BackgroundItem{uid};
            continue;
        }
        // Key lines ahead of the first record header, or between a section line and its first
        // record, belong to no item.
        if (!current) continue;
        // The first ": " splits the line, so a value may hold another one: "Name: A: B" gives "A:
        // B". A key without a value has lost its trailing blank to the trim, finds no separator
        // and leaves the field as it was.
        auto separator = line.find(": ");
        if (separator == std::string_view::npos) continue;
        auto key = line.substr(0, separator);
        auto value = trimSpaces(line.substr(separator + 2));
        std::optional<std::string> textValue;
        // An empty value and the printed "(null)" both become an absent field, so callers need not
        // test for either text.
        if (!value.empty() && value != "(null)") textValue = std::string(value);
        auto& item = *current;
        if (key == "UUID")
            item.uuid = textValue;
        else if (key == "Name")
            item.name = textValue;
        else if (key == "Developer Name")
            item.developerName = textValue;
        else if (key == "Team Identifier")
            item.teamIdentifier = textValue;
        else if (key == "Type") {
            // One number carries both facts: 0x10008 gives agent from its low 16 bits and legacy
            // from bit 0x10000.
            auto bits = hexValue(value);
            item.kind = backgroundItemKind(bits);
            item.isLegacy = (bits & 0x10000) != 0;
        } else if (key == "Disposition") {
            // The two flags are independent: 0x3 is enabled and allowed, 0x2 is allowed but not
            // enabled. A value without a readable number counts as 0 and clears both.
            auto bits = hexValue(value);
            item.isEnabled = (bits & 0x1) != 0;
            item.isAllowed = (bits & 0x2) != 0;
        } else if (key == "Identifier")
            item.identifier = textValue;
        else if (key == "URL")
            item.url = textValue;
        else if (key == "Executable Path")
            item.executablePath = textValue;
        else if (key == "Bundle Identifier")
            item.bundleIdentifier = textValue;
        else if (key == "Parent Identifier")
            item.parentIdentifier = textValue;
        else if (key == "Assoc. Bundle IDs") {
            // A repeated line within one record replaces the earlier list instead of adding to it.
            item.associatedBundleIdentifiers.clear();
            auto list = trim(value, "[] ");
            std::size_t start = 0;
            // The comparison includes the end so that the last piece, which no comma closes, is
            // handled too. "[a, b]" is trimmed to "a, b" and gives "a" and "b"; the empty piece of
            // "a," is dropped below.
            while (start <= list.size()) {
                auto end = list.find(',', start);
                if (end == std::string_view::npos) end = list.size();
                auto piece = trimSpaces(list.substr(start, end - start));
                if (!piece.empty()) item.associatedBundleIdentifiers.emplace_back(piece);
                start = end + 1;
            }
        }
    }
    // The last record has no header after it to close it.
    finish();
    return items;
}

BackgroundItemsReadout BackgroundItemsReader::read() const {
    auto result = runner_.run({sfltool, {"dumpbtm"}, std::chrono::seconds(30)});
    if (result.succeeded() && contains(result.standardOutput, "Records for UID"))
        return {BackgroundItemsReadout::Kind::available, parse(result.standardOutput)};
    // The run goes along with the unavailable readout, so a caller can tell a time-out, a failed
    // start and unexpected output apart.
    return {BackgroundItemsReadout::Kind::unavailable, {}, result};
}

} // namespace daziru::maintenance
