/*
 * Picks out the lines of a mimeapps.list text that belong wholly to one application, and returns
 * either those lines or the text without them. desktopIds turns an application into the entry ids
 * to look for, and its result serves as the ids argument of ownLines and withoutOwnLines. Both
 * walk the text with eachLine and put each line to isOwnLine, so what one reports is what the
 * other drops.
 */
#include "DaziruUninstall/MimeAppsList.h"

#include "DaziruPlatform/Paths.h"

#include <algorithm>

namespace daziru::uninstall {

namespace {

// One foreign id is enough to disown a line: with ids {a.desktop}, "text/plain=a.desktop;" passes,
// while "text/plain=a.desktop;b.desktop;" fails at b.desktop.
bool isOwnLine(std::string_view line, const std::vector<std::string>& ids) {
    if (line.empty() || line.front() == '#' || line.front() == '[') return false;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    std::string_view values = line.substr(equals + 1);
    while (!values.empty() && (values.back() == '\r' || values.back() == ' ')) values.remove_suffix(1);
    // Stays false for a line without values, such as "text/plain=;", which names nobody and must
    // not be taken for the application's.
    bool any = false;
    while (!values.empty()) {
        const auto semicolon = values.find(';');
        std::string_view value = values.substr(0, semicolon);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
        if (!value.empty()) {
            if (std::find(ids.begin(), ids.end(), value) == ids.end()) return false;
            any = true;
        }
        values = semicolon == std::string_view::npos ? std::string_view() : values.substr(semicolon + 1);
    }
    return any;
}

// Hands over each line without its "\n" for matching and with it for copying; the second pieces
// join back to the exact input, even when the last line has no break.
template <class Visit>
void eachLine(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        visit(text.substr(start, (end == std::string_view::npos ? text.size() : end) - start),
              text.substr(start, next - start));
        start = next;
    }
}

} // namespace

std::vector<std::string> MimeAppsList::desktopIds(const InstalledApp& app) {
    std::vector<std::string> ids;
    const auto add = [&](std::string id) {
        if (!id.ends_with(".desktop")) id += ".desktop";
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
    };
    switch (app.source) {
    case AppSource::flatpak:
    case AppSource::package:
        if (app.bundleIdentifier) add(*app.bundleIdentifier);
        break;
    case AppSource::snap:
        // Snap entries are looked for as name_name: the snap foo gives "foo_foo.desktop".
        if (app.bundleIdentifier) add(*app.bundleIdentifier + "_" + *app.bundleIdentifier);
        break;
    case AppSource::appImage:
    case AppSource::homeEntry:
    case AppSource::bundle:
        break;
    }
    if (app.url.ends_with(".desktop")) add(std::string(platform::lastPathComponent(app.url)));
    for (const auto& entry : app.homeEntries) {
        if (entry.ends_with(".desktop")) add(std::string(platform::lastPathComponent(entry)));
    }
    return ids;
}

std::vector<std::string> MimeAppsList::ownLines(std::string_view text, const std::vector<std::string>& ids) {
    std::vector<std::string> lines;
    if (ids.empty()) return lines;
    eachLine(text, [&](std::string_view line, std::string_view) {
        if (isOwnLine(line, ids)) lines.emplace_back(line);
    });
    return lines;
}

// Group headers are not own lines, so they stay even when their last association goes.
std::string MimeAppsList::withoutOwnLines(std::string_view text, const std::vector<std::string>& ids) {
    std::string kept;
    kept.reserve(text.size());
    eachLine(text, [&](std::string_view line, std::string_view withBreak) {
        if (ids.empty() || !isOwnLine(line, ids)) kept.append(withBreak);
    });
    return kept;
}

} // namespace daziru::uninstall
