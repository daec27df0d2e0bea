#include "DaziruPlatform/SystemdUnits.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FolderEntries.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/XdgFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <set>

namespace daziru::platform {

namespace {

std::string_view trimmed(std::string_view text) {
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        auto start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) result.push_back(text.substr(start, i - start));
    }
    return result;
}

bool isMaskLink(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    char target[256];
    auto length = ::readlink(path.c_str(), target, sizeof target - 1);
    return length > 0 && std::string_view(target, static_cast<std::size_t>(length)) == "/dev/null";
}

} // namespace

SystemdUserFolders SystemdUserFolders::standard() {
    return {xdgConfigHome() + "/systemd/user",
            {"/etc/systemd/user", "/usr/local/lib/systemd/user", "/usr/lib/systemd/user"}};
}

namespace {

bool isSafeName(std::string_view name, std::string_view suffix) {
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix || name.front() == '-')
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
                  c == '.' || c == '\\' || c == '-' || c == '@';
        if (!ok) return false;
    }
    return true;
}

// Each unit file of the folders that takes effect, in the order readSystemdUserUnits gives:
// `read` is handed the path, the name and whether it lies in the user's own folder.
template <typename Read>
void forEachUnitFile(const SystemdUserFolders& folders, bool (*isSafe)(std::string_view), const Read& read) {
    std::set<std::string> seen;
    auto readFolder = [&](const std::string& folder, bool user) {
        if (folder.empty()) return;
        for (const auto& name : sortedFolderEntries(folder)) {
            if (!isSafe(name) || name.find("@.") != std::string::npos) continue;
            std::string path = folder + "/" + name;
            if (!seen.insert(name).second) continue;
            if (isMaskLink(path)) continue;
            struct stat info {};
            if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            read(path, name, user);
        }
    };
    readFolder(folders.user, true);
    for (const auto& folder : folders.global) readFolder(folder, false);
}

} // namespace

bool isSafeUnitName(std::string_view name) { return isSafeName(name, ".service"); }

bool isSafeTimerName(std::string_view name) { return isSafeName(name, ".timer"); }

SystemdSpecifiers SystemdSpecifiers::standard() {
    SystemdSpecifiers specifiers;
    specifiers.home = userHomeFolder();
    auto uid = ::getuid();
    specifiers.userID = std::to_string(uid);
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        specifiers.userName = found->pw_name;
    if (specifiers.userName.empty()) specifiers.userName = envNonEmpty("USER").value_or(specifiers.userID);
    specifiers.runtime = envNonEmpty("XDG_RUNTIME_DIR").value_or("/run/user/" + specifiers.userID);
    auto state = envNonEmpty("XDG_STATE_HOME");
    specifiers.state = state && state->front() == '/' ? *state : specifiers.home + "/.local/state";
    specifiers.cache = xdgCacheHome();
    specifiers.config = xdgConfigHome();
    return specifiers;
}

std::optional<std::vector<std::string>> splitSystemdCommand(std::string_view line, const SystemdSpecifiers& specifiers,
                                                            std::string_view unitName) {
    std::string_view name = unitName;
    if (auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    auto at = name.find('@');
    std::string_view prefix = at == std::string_view::npos ? name : name.substr(0, at);
    std::string_view instance = at == std::string_view::npos ? std::string_view() : name.substr(at + 1);
    auto specifier = [&](char code) -> std::optional<std::string> {
        switch (code) {
        case 'h':
            return specifiers.home;
        case 'u':
            return specifiers.userName;
        case 'U':
            return specifiers.userID;
        case 't':
            return specifiers.runtime;
        case 'S':
            return specifiers.state;
        case 'C':
            return specifiers.cache;
        case 'E':
            return specifiers.config;
        case 'n':
            return std::string(unitName);
        case 'N':
            return std::string(name);
        case 'p':
            return std::string(prefix);
        case 'i':
            return std::string(instance);
        case '%':
            return std::string("%");
        default:
            return std::nullopt;
        }
    };
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (!quote && (c == ' ' || c == '\t' || c == '\n')) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (quote && c == quote) {
            quote = 0;
        } else if (!quote && (c == '"' || c == '\'')) {
            quote = c;
        } else if (c == '\\' && i + 1 < line.size()) {
            char next = line[++i];
            word += next == 'n' ? '\n' : next == 't' ? '\t' : next == 's' ? ' ' : next;
        } else if (c == '%' && i + 1 < line.size()) {
            if (auto value = specifier(line[i + 1])) {
                word += *value;
                ++i;
            } else {
                word += c;
            }
        } else {
            word += c;
        }
    }
    if (quote) return std::nullopt;
    if (inWord) words.push_back(std::move(word));
    return words;
}

namespace {

// Each "Key=Value" line of a unit file with the section it stands in, lines continued with a
// trailing backslash joined; comments and lines without "=" skipped.
template <typename Visit>
void forEachUnitEntry(std::string_view text, const Visit& visit) {
    std::string section;
    std::string pending;
    auto handle = [&](std::string_view line) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') return;
        if (line.front() == '[' && line.back() == ']') {
            section = std::string(line.substr(1, line.size() - 2));
            return;
        }
        auto equals = line.find('=');
        if (equals == std::string_view::npos) return;
        visit(std::string_view(section), trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
    };
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        auto content = trimmed(line);
        if (!content.empty() && content.back() == '\\' && content.front() != '#' && content.front() != ';') {
            pending += std::string(content.substr(0, content.size() - 1)) + " ";
        } else {
            handle(pending + std::string(line));
            pending.clear();
        }
        start = end + 1;
    }
    if (!pending.empty()) handle(pending);
}

// Whether the text has one of the sections of its kind of unit file (`own`: "[Service]",
// "[Timer]"). An empty file is left to the service manager (it takes one as masked); anything
// else without such a section is no unit at all.
bool hasUnitSection(std::string_view text, std::string_view own) {
    if (text.empty()) return true;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = trimmed(text.substr(start, end - start));
        if (line == own || line == "[Unit]" || line == "[Install]") return true;
        start = end + 1;
    }
    return false;
}

void addWords(std::vector<std::string>& list, std::string_view value) {
    if (value.empty()) list.clear();
    for (auto word : words(value)) list.emplace_back(word);
}

} // namespace

SystemdUnitFile parseSystemdUnit(std::string_view text, const SystemdSpecifiers& specifiers,
                                 std::string_view unitName) {
    SystemdUnitFile unit;
    bool haveExec = false;
    forEachUnitEntry(text, [&](std::string_view section, std::string_view key, std::string_view value) {
        if (section == "Unit" && key == "Description") {
            unit.description = std::string(value);
        } else if (section == "Service" && key == "ExecStart" && !haveExec && !value.empty()) {
            while (!value.empty() && std::string_view("-@:+!|").find(value.front()) != std::string_view::npos)
                value.remove_prefix(1);
            unit.execStart = splitSystemdCommand(value, specifiers, unitName).value_or(std::vector<std::string>{});
            haveExec = true;
        } else if (section == "Service" && key == "Restart") {
            unit.restart = std::string(value);
        } else if (section == "Install" && key == "WantedBy") {
            addWords(unit.wantedBy, value);
        }
    });
    unit.readable = hasUnitSection(text, "[Service]");
    return unit;
}

std::vector<SystemdUnitFile> readSystemdUserUnits(const SystemdUserFolders& folders) {
    std::vector<SystemdUnitFile> units;
    const SystemdSpecifiers specifiers = SystemdSpecifiers::standard();
    forEachUnitFile(folders, &isSafeUnitName, [&](const std::string& path, const std::string& name, bool user) {
        SystemdUnitFile unit;
        if (auto text = readOutsideFile(path, kMaximumOutsideFileSize, true))
            unit = parseSystemdUnit(*text, specifiers, name);
        unit.path = path;
        unit.name = name;
        unit.isUserUnit = user;
        units.push_back(std::move(unit));
    });
    return units;
}

SystemdTimerFile parseSystemdTimer(std::string_view text, std::string_view timerName) {
    SystemdTimerFile timer;
    timer.readable = true;
    timer.name = std::string(timerName);
    forEachUnitEntry(text, [&](std::string_view section, std::string_view key, std::string_view value) {
        if (section == "Timer" && key == "Unit")
            timer.unit = std::string(value);
        else if (section == "Install" && key == "WantedBy")
            addWords(timer.wantedBy, value);
    });
    // Without Unit= a timer starts the service of its own name.
    constexpr std::string_view suffix = ".timer";
    if (timer.unit.empty() && timerName.size() > suffix.size() && timerName.ends_with(suffix))
        timer.unit = std::string(timerName.substr(0, timerName.size() - suffix.size())) + ".service";
    return timer;
}

std::vector<SystemdTimerFile> readSystemdUserTimers(const SystemdUserFolders& folders) {
    std::vector<SystemdTimerFile> timers;
    forEachUnitFile(folders, &isSafeTimerName, [&](const std::string& path, const std::string& name, bool user) {
        auto text = readOutsideFile(path, kMaximumOutsideFileSize, true);
        SystemdTimerFile timer = parseSystemdTimer(text ? std::string_view(*text) : std::string_view(), name);
        timer.readable = text && hasUnitSection(*text, "[Timer]");
        timer.path = path;
        timer.name = name;
        timer.isUserUnit = user;
        timers.push_back(std::move(timer));
    });
    return timers;
}

std::vector<std::string> systemctlShowArguments(const std::vector<std::string>& units) {
    std::vector<std::string> arguments{"--user", "show", "-p", "Id,ActiveState,MainPID,UnitFileState,LoadState", "--"};
    arguments.insert(arguments.end(), units.begin(), units.end());
    return arguments;
}

std::map<std::string, SystemdUnitState> parseSystemctlShow(std::string_view text) {
    std::map<std::string, SystemdUnitState> states;
    SystemdUnitState current;
    auto finish = [&] {
        if (!current.id.empty()) states[current.id] = current;
        current = {};
    };
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) {
            finish();
            continue;
        }
        auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        auto key = line.substr(0, equals);
        auto value = line.substr(equals + 1);
        if (key == "Id")
            current.id = std::string(value);
        else if (key == "ActiveState")
            current.activeState = std::string(value);
        else if (key == "UnitFileState")
            current.unitFileState = std::string(value);
        else if (key == "LoadState")
            current.loadState = std::string(value);
        else if (key == "MainPID") {
            std::int32_t pid = 0;
            auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), pid);
            current.mainPid = (error == std::errc() && ptr == value.data() + value.size() && pid > 0) ? pid : 0;
        }
    }
    finish();
    return states;
}

} // namespace daziru::platform
