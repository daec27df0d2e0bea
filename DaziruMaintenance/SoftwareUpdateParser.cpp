/*
 * Turns the listings of two update tools into PendingSoftwareUpdate records. Both parsers walk the
 * text through lines() and trim(), work on views into the caller's text and copy only what they
 * store. The "* Label:" form carries state between lines: a label line opens a record and a later
 * "Title:" line fills the newest one. In the apt form each line stands alone. Lines that do not
 * fit are skipped without an error, so an empty result can also mean unrecognised text.
 */
#include "DaziruMaintenance/SoftwareUpdateParser.h"

#include "DaziruMaintenance/ToolText.h"
#include "DaziruPlatform/UnicodeText.h"

namespace daziru::maintenance {

using namespace tooltext;

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The <= lets a separator at the very end, or an empty text, still yield a last empty piece:
    // "a," gives "a" and "". The final piece sets start to size + 1, which ends the loop.
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string upper(std::string_view text) {
    std::string result(text);
    for (auto& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

} // namespace

std::vector<PendingSoftwareUpdate> SoftwareUpdateParser::parse(std::string_view text) {
    std::vector<PendingSoftwareUpdate> updates;
    for (auto raw : lines(text)) {
        auto line = trim(raw);
        if (startsWith(line, "* Label:")) {
            updates.push_back(PendingSoftwareUpdate{std::string(trim(line.substr(8)))});
            continue;
        }
        if (!startsWith(line, "Title:") || updates.empty()) continue;
        auto& update = updates.back();
        for (auto piece : split(line, ',')) {
            if (piece.empty()) continue;
            auto colon = piece.find(':');
            if (colon == std::string_view::npos) continue;
            auto key = trim(piece.substr(0, colon));
            auto value = trim(piece.substr(colon + 1));
            // Cutting at the first colon with empty parts dropped: both must be there.
            if (piece.substr(0, colon).empty() || piece.substr(colon + 1).empty()) continue;
            if (key == "Title")
                update.title = std::string(value);
            else if (key == "Version")
                update.version = std::string(value);
            else if (key == "Size") {
                // Only the digits are kept, so "1234K" becomes 1234. A value without digits, or
                // one beyond the 64-bit range, leaves the size absent.
                std::string digits;
                for (char c : value)
                    if (isDigit(c)) digits += c;
                update.sizeKiB = digits.empty() ? std::nullopt : parseInt64(digits);
            } else if (key == "Recommended")
                update.isRecommended = upper(value) == "YES";
            else if (key == "Action")
                update.requiresRestart = contains(platform::lowercasedUtf8(value), "restart");
        }
    }
    return updates;
}

std::vector<PendingSoftwareUpdate> AptUpgradableParser::parse(std::string_view text) {
    std::vector<PendingSoftwareUpdate> updates;
    for (auto raw : lines(text)) {
        auto line = trim(raw);
        auto words = split(line, ' ');
        if (words.size() < 3) continue;
        auto slash = words[0].find('/');
        // Name and suite list must both be non-empty, so "/stable" and "bash/" are dropped.
        if (slash == std::string_view::npos || slash == 0 || slash + 1 == words[0].size()) continue;
        if (!contains(line, "[upgradable from:")) continue;
        PendingSoftwareUpdate update;
        update.label = std::string(words[0].substr(0, slash));
        update.version = std::string(words[1]);
        // One matching suite is enough: "bash/jammy-updates,jammy-security" is recommended because
        // of its second suite.
        for (auto suite : split(words[0].substr(slash + 1), ','))
            if (endsWith(suite, "-security")) update.isRecommended = true;
        update.requiresRestart = startsWith(update.label, "linux-image-");
        updates.push_back(std::move(update));
    }
    return updates;
}

} // namespace daziru::maintenance
