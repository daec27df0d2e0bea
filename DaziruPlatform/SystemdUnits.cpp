#include "DaziruPlatform/SystemdUnits.h"

#include "DaziruPlatform/DesktopEntry.h"
#include "DaziruPlatform/FolderEntries.h"
#include "DaziruPlatform/XdgFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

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

bool isSafeUnitName(std::string_view name) {
    constexpr std::string_view suffix = ".service";
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix || name.front() == '-')
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
                  c == '.' || c == '\\' || c == '-' || c == '@';
        if (!ok) return false;
    }
    return true;
}

SystemdUnitFile parseSystemdUnit(std::string_view text) {
    SystemdUnitFile unit;
    unit.readable = true;
    std::string section;
    std::string pending;
    bool haveExec = false;
    auto handle = [&](std::string_view line) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') return;
        if (line.front() == '[' && line.back() == ']') {
            section = std::string(line.substr(1, line.size() - 2));
            return;
        }
        auto equals = line.find('=');
        if (equals == std::string_view::npos) return;
        auto key = trimmed(line.substr(0, equals));
        auto value = trimmed(line.substr(equals + 1));
        if (section == "Unit" && key == "Description") {
            unit.description = std::string(value);
        } else if (section == "Service" && key == "ExecStart" && !haveExec && !value.empty()) {
            while (!value.empty() && std::string_view("-@:+!|").find(value.front()) != std::string_view::npos)
                value.remove_prefix(1);
            unit.execStart = splitExec(value).value_or(std::vector<std::string>{});
            haveExec = true;
        } else if (section == "Service" && key == "Restart") {
            unit.restart = std::string(value);
        } else if (section == "Install" && key == "WantedBy") {
            if (value.empty()) unit.wantedBy.clear();
            for (auto word : words(value)) unit.wantedBy.emplace_back(word);
        }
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
    return unit;
}

std::vector<SystemdUnitFile> readSystemdUserUnits(const SystemdUserFolders& folders) {
    std::vector<SystemdUnitFile> units;
    std::set<std::string> seen;
    auto readFolder = [&](const std::string& folder, bool user) {
        if (folder.empty()) return;
        for (const auto& name : sortedFolderEntries(folder)) {
            if (!isSafeUnitName(name) || name.find("@.") != std::string::npos) continue;
            std::string path = folder + "/" + name;
            if (!seen.insert(name).second) continue;
            if (isMaskLink(path)) continue;
            struct stat info {};
            if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            SystemdUnitFile unit;
            std::ifstream file(path, std::ios::binary);
            if (file) {
                std::ostringstream text;
                text << file.rdbuf();
                unit = parseSystemdUnit(text.str());
            }
            unit.path = path;
            unit.name = name;
            unit.isUserUnit = user;
            units.push_back(std::move(unit));
        }
    };
    readFolder(folders.user, true);
    for (const auto& folder : folders.global) readFolder(folder, false);
    return units;
}

std::vector<std::string> systemctlShowArguments(const std::vector<std::string>& units) {
    std::vector<std::string> arguments{"--user", "show", "-p", "Id,ActiveState,MainPID,UnitFileState", "--"};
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
