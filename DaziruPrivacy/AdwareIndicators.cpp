/*
 * Names the adware families a launch job's label and paths point to, and tells whether a label
 * looks machine-made. The family lookup lowers the label and paths once, then walks a fixed table
 * row by row. The label test does not use the table: it cuts the label into components and judges
 * each by its length, digits and share of vowels.
 */
#include "DaziruPrivacy/AdwareIndicators.h"

#include "DaziruPlatform/EnumNames.h"

#include <algorithm>

namespace daziru::privacy {

namespace {

// Same order as the enumerators of AdwareFamily, position for position, so a new family has to be
// added at the same place in both.
constexpr std::array<std::string_view, 9> familyNames = {"vSearch",  "genieo",  "conduit",     "silverSparrow", "dok",
                                                         "fruitFly", "keydnap", "cookieMiner", "macKeeper"};

// Changes A to Z and leaves other bytes alone, so UTF-8 text stays intact and the locale plays no
// part.
std::string lowercasedASCII(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

} // namespace

std::string_view rawValue(AdwareFamily family) { return daziru::platform::enumName(familyNames, family); }
std::optional<AdwareFamily> adwareFamilyFromRawValue(std::string_view raw) {
    return daziru::platform::enumFromName<AdwareFamily>(familyNames, raw);
}

const std::array<AdwareIndicator, 16>& AdwareIndicator::all() {
    using M = Match;
    using F = AdwareFamily;
    // Label markers must be written in lower case, as they are compared unchanged with a lowered
    // label; path markers are lowered at the comparison. Prefix markers end in a dot, so
    // "com.conduit." matches com.conduit.agent but not com.conduits.
    static const std::array<AdwareIndicator, 16> table = {{
        {F::vSearch, "com.vsearch.", M::labelPrefix},
        {F::vSearch, "jack", M::labelEquals},
        {F::vSearch, "/Application Support/VSearch", M::pathContains},
        {F::genieo, "com.genieo.", M::labelPrefix},
        {F::genieo, "com.genieoinnovation.", M::labelPrefix},
        {F::conduit, "com.conduit.", M::labelPrefix},
        {F::silverSparrow, "verx", M::labelEquals},
        {F::silverSparrow, "init_verx", M::labelEquals},
        {F::silverSparrow, "verx_updater", M::pathContains},
        {F::dok, "com.apple.safari.proxy", M::labelEquals},
        {F::fruitFly, "com.client.client", M::labelEquals},
        {F::keydnap, "com.apple.icloud.sync.daemon", M::labelEquals},
        {F::cookieMiner, "com.apple.rig2", M::labelEquals},
        {F::cookieMiner, "com.apple.proxy.initialize", M::labelEquals},
        {F::macKeeper, "com.mackeeper.", M::labelPrefix},
        {F::macKeeper, "com.zeobit.", M::labelPrefix},
    }};
    return table;
}

std::vector<AdwareFamily> AdwareIndicator::families(std::string_view label, const std::vector<std::string>& paths) {
    std::string lowerLabel = lowercasedASCII(label);
    std::vector<std::string> lowerPaths;
    for (const std::string& path : paths) lowerPaths.push_back(lowercasedASCII(path));
    std::vector<AdwareFamily> result;
    for (const AdwareIndicator& row : all()) {
        if (std::find(result.begin(), result.end(), row.family) != result.end()) continue;
        bool matches = false;
        switch (row.match) {
        case Match::labelEquals:
            matches = lowerLabel == row.marker;
            break;
        case Match::labelPrefix:
            matches = lowerLabel.rfind(row.marker, 0) == 0;
            break;
        case Match::pathContains: {
            std::string marker = lowercasedASCII(row.marker);
            matches = std::any_of(lowerPaths.begin(), lowerPaths.end(),
                                  [&](const std::string& path) { return path.find(marker) != std::string::npos; });
            break;
        }
        }
        if (matches) result.push_back(row.family);
    }
    return result;
}

namespace LabelHeuristics {

bool isRandomToken(std::string_view token) {
    if (token.size() < 8) return false;
    std::size_t digits = 0;
    bool allHex = true;
    for (char c : token) {
        bool digit = c >= '0' && c <= '9';
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!digit && !letter) return false;
        if (digit) ++digits;
        char lower = letter && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (!digit && !(lower >= 'a' && lower <= 'f')) allHex = false;
    }
    std::size_t length = token.size();
    // A hex run of 16 or more is settled here without the vowel test: sixteen digits pass,
    // deadbeefdeadbeef does not, having no digit.
    if (length > 15 && allHex) return digits >= 1;
    // Asking for three letters also keeps the division below from dividing by zero. x7k9qpzt has
    // no vowel in 6 letters and counts as random; updater32 has 3 in 7, about 0.43, and does not.
    if (digits >= 2 && length - digits >= 3) {
        std::size_t vowels = 0;
        for (char c : token) {
            char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            if (lower == 'a' || lower == 'e' || lower == 'i' || lower == 'o' || lower == 'u' || lower == 'y') ++vowels;
        }
        return static_cast<double>(vowels) / static_cast<double>(length - digits) < 0.2;
    }
    return false;
}

bool looksRandom(std::string_view label) {
    std::size_t start = 0;
    // Runs one step past the last character so that the final component is tested too.
    for (std::size_t i = 0; i <= label.size(); ++i) {
        if (i == label.size() || label[i] == '.' || label[i] == '-' || label[i] == '_') {
            if (i > start && isRandomToken(label.substr(start, i - start))) return true;
            start = i + 1;
        }
    }
    return false;
}

} // namespace LabelHeuristics

} // namespace daziru::privacy
