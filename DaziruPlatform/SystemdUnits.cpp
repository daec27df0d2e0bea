#include "DaziruPlatform/SystemdUnits.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FolderEntries.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/StartupFile.h"
#include "DaziruPlatform/UnicodeText.h"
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

} // namespace

SystemdUserFolders SystemdUserFolders::standard() {
    return {xdgConfigHome() + "/systemd/user",
            {"/etc/systemd/user", "/usr/local/lib/systemd/user", "/usr/lib/systemd/user"}};
}

namespace {

// systemd's rule for a unit name: a prefix of ASCII letters, digits and ":-_.\", with "@" before
// a template's or an instance's part but not first, then the type's suffix; 255 bytes at most.
bool isUnitName(std::string_view name, std::string_view suffix) {
    if (name.size() > 255 || name.size() <= suffix.size() || !name.ends_with(suffix)) return false;
    const std::string_view prefix = name.substr(0, name.size() - suffix.size());
    if (prefix.front() == '@') return false;
    for (char c : prefix) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
                  c == '.' || c == '\\' || c == '-' || c == '@';
        if (!ok) return false;
    }
    return true;
}

// Whether the manager loads a file of that name: a unit name, and not a hidden file (it passes
// over those as it lists its folders).
bool loadsByName(std::string_view name, std::string_view suffix) {
    return isUnitName(name, suffix) && name.front() != '.';
}

bool isTemplateName(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() && name[name.size() - suffix.size() - 1] == '@';
}

std::vector<std::string> searchFolders(const SystemdUserFolders& folders) {
    std::vector<std::string> all;
    if (!folders.user.empty()) all.push_back(folders.user);
    for (const auto& folder : folders.global)
        if (!folder.empty()) all.push_back(folder);
    return all;
}

// The names that the links of the "*.wants", "*.requires" and "*.upholds" folders give: what
// enabling a unit put there.
std::set<std::string> linkedNames(const std::vector<std::string>& folders) {
    std::set<std::string> names;
    for (const auto& folder : folders) {
        for (const auto& child : sortedFolderEntries(folder)) {
            if (!child.ends_with(".wants") && !child.ends_with(".requires") && !child.ends_with(".upholds")) continue;
            for (auto& name : sortedFolderEntries(folder + "/" + child)) names.insert(std::move(name));
        }
    }
    return names;
}

// The drop-in texts that the manager applies after a unit's file, in the order it applies them:
// the ".conf" files of "<name>.d" (an instance's template's too, the names cut short after each
// dash, and the type's own "<type>.d") in every folder, by file name, the most important folder's
// file where two have the same name. An empty one, or a link to /dev/null, adds nothing.
std::vector<std::string> dropInTexts(const std::vector<std::string>& folders, std::string_view name,
                                     std::string_view suffix) {
    std::vector<std::string> dirs{std::string(name) + ".d"};
    const std::string_view prefix = name.substr(0, name.size() - suffix.size());
    if (auto at = prefix.find('@'); at != std::string_view::npos && at + 1 < prefix.size())
        dirs.push_back(std::string(prefix.substr(0, at + 1)) + std::string(suffix) + ".d");
    // "foo-bar-baz.service": "foo-bar-.service.d", then "foo-.service.d".
    for (std::size_t end = prefix.size(); end > 0;) {
        const auto dash = prefix.rfind('-', end - 1);
        if (dash == std::string_view::npos) break;
        if (dash + 1 < prefix.size())
            dirs.push_back(std::string(prefix.substr(0, dash + 1)) + std::string(suffix) + ".d");
        end = dash;
    }
    dirs.push_back(std::string(suffix.substr(1)) + ".d");
    std::map<std::string, std::string> found; // file name: path
    for (const auto& folder : folders) {
        for (const auto& dir : dirs) {
            for (const auto& file : sortedFolderEntries(folder + "/" + dir)) {
                if (file.ends_with(".conf")) found.emplace(file, folder + "/" + dir + "/" + file);
            }
        }
    }
    std::vector<std::string> texts;
    for (const auto& [file, path] : found) {
        if (isMaskLink(path)) continue;
        if (auto text = readStartupFile(path); text && !text->empty()) texts.push_back(std::move(*text));
    }
    return texts;
}

// A unit file as the manager finds it: why it loads nothing, or that it is masked, or its text
// followed by its drop-ins. A file under a name the manager does not load is still read, so that
// what it would run can be judged.
struct LoadedUnit {
    std::optional<StartupFileFault> fault;
    bool masked = false;
    std::vector<std::string> texts;
};

LoadedUnit loadUnit(const std::vector<std::string>& folders, const std::string& path, std::string_view name,
                    std::string_view suffix) {
    LoadedUnit loaded;
    if (!loadsByName(name, suffix)) loaded.fault = StartupFileFault::unloadableName;
    if (isMaskLink(path)) {
        loaded.masked = !loaded.fault;
        return loaded;
    }
    auto text = readStartupFile(path);
    if (!text) {
        if (!loaded.fault) loaded.fault = text.error();
        return loaded;
    }
    if (text->empty()) {
        loaded.masked = !loaded.fault;
        return loaded;
    }
    loaded.texts.push_back(std::move(*text));
    if (!loaded.fault) {
        for (auto& dropIn : dropInTexts(folders, name, suffix)) loaded.texts.push_back(std::move(dropIn));
    }
    return loaded;
}

// Each file of the folders whose name ends in the suffix, whatever else its name or kind, in the
// order readSystemdUserUnits gives: `read` is handed the path, the name and whether it lies in
// the user's own folder. A name seen in a more important folder hides the same name further on,
// as the manager lets it.
template <typename Read>
void forEachUnitFile(const SystemdUserFolders& folders, std::string_view suffix, const Read& read) {
    std::set<std::string> seen;
    auto readFolder = [&](const std::string& folder, bool user) {
        if (folder.empty()) return;
        for (const auto& name : sortedFolderEntries(folder)) {
            if (!name.ends_with(suffix) || !seen.insert(name).second) continue;
            read(folder + "/" + name, name, user);
        }
    };
    readFolder(folders.user, true);
    for (const auto& folder : folders.global) readFolder(folder, false);
}

// What systemctl's UnitFileState says of a unit that loads, from the files alone: "enabled" when
// a link names it, "indirect" when one names an instance of the template, else what its
// [Install] section gave.
std::string fileStateWithLinks(std::string state, std::string_view name, std::string_view suffix,
                               const std::set<std::string>& linked) {
    if (state == "masked") return state;
    if (linked.contains(std::string(name))) return "enabled";
    if (isTemplateName(name, suffix)) {
        const std::string_view stem = name.substr(0, name.size() - suffix.size());
        for (auto it = linked.lower_bound(std::string(stem)); it != linked.end() && it->starts_with(stem); ++it) {
            if (it->ends_with(suffix)) return "indirect";
        }
    }
    return state;
}

} // namespace

bool isSafeUnitName(std::string_view name) { return isUnitName(name, ".service"); }

bool isSafeTimerName(std::string_view name) { return isUnitName(name, ".timer"); }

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

// Each "Key=Value" line of a unit file with the section it stands in, as the manager reads them:
// a NUL ends a line as a newline does, lines continued with a trailing backslash are joined (a
// comment within them dropped), comments and lines without "=" are skipped. Reading stops at
// what makes the manager refuse the whole file, which it gives back: a line that is not UTF-8,
// a section header without its closing bracket.
template <typename Visit>
std::optional<StartupFileFault> forEachUnitEntry(std::string_view text, const Visit& visit) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string section;
    std::string pending;
    bool continued = false;
    std::optional<StartupFileFault> fault;
    auto handle = [&](std::string_view line) {
        line = trimmed(line);
        if (line.empty()) return;
        if (!isValidUtf8(line)) {
            fault = StartupFileFault::notText;
        } else if (line.front() == '[') {
            if (line.back() != ']')
                fault = StartupFileFault::brokenSection;
            else
                section = std::string(line.substr(1, line.size() - 2));
        } else if (auto equals = line.find('='); equals != std::string_view::npos) {
            visit(std::string_view(section), trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
        }
    };
    std::size_t start = 0;
    while (start < text.size() && !fault) {
        auto end = text.find_first_of(std::string_view("\n\0", 2), start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        start = end + 1;
        auto content = trimmed(line);
        if (!content.empty() && (content.front() == '#' || content.front() == ';')) continue;
        if (!content.empty() && content.back() == '\\') {
            pending += std::string(content.substr(0, content.size() - 1)) + " ";
            continued = true;
        } else if (continued) {
            handle(pending + std::string(line));
            pending.clear();
            continued = false;
        } else {
            handle(line);
        }
    }
    if (continued && !fault) handle(pending);
    return fault;
}

void addWords(std::vector<std::string>& list, std::string_view value) {
    if (value.empty()) list.clear();
    for (auto word : words(value)) list.emplace_back(word);
}

bool isTrue(std::string_view value) { return value == "1" || value == "yes" || value == "true" || value == "on"; }

// What the [Install] section gives systemctl's UnitFileState before any link is looked at.
struct InstallSection {
    bool wanted = false; // WantedBy=, RequiredBy=, UpheldBy= or Alias=
    bool also = false;

    void read(std::string_view key, std::string_view value) {
        if (key == "WantedBy" || key == "RequiredBy" || key == "UpheldBy" || key == "Alias")
            wanted |= !value.empty();
        else if (key == "Also")
            also |= !value.empty();
    }
    std::string state() const { return wanted ? "disabled" : also ? "indirect" : "static"; }
};

// A unit's file followed by its drop-ins, read as one.
SystemdUnitFile parseUnitTexts(const std::vector<std::string>& texts, const SystemdSpecifiers& specifiers,
                               std::string_view unitName) {
    SystemdUnitFile unit;
    if (texts.empty() || texts.front().empty()) {
        unit.masked = true;
        unit.fileState = "masked";
        return unit;
    }
    std::vector<std::vector<std::string>> commands;
    std::string type;
    bool remainAfterExit = false, stops = false, successAction = false;
    InstallSection install;
    for (const auto& text : texts) {
        unit.fault =
            forEachUnitEntry(text, [&](std::string_view section, std::string_view key, std::string_view value) {
                if (section == "Unit" && key == "Description") {
                    unit.description = std::string(value);
                } else if (section == "Unit" && key == "SuccessAction") {
                    successAction = !value.empty() && value != "none";
                } else if (section == "Service" && key == "ExecStart") {
                    // An empty value drops the commands before it; a line whose quoting is left open
                    // is passed over.
                    if (value.empty()) commands.clear();
                    while (!value.empty() && std::string_view("-@:+!|").find(value.front()) != std::string_view::npos)
                        value.remove_prefix(1);
                    auto command = splitSystemdCommand(value, specifiers, unitName);
                    if (command && !command->empty()) commands.push_back(std::move(*command));
                } else if (section == "Service" && key == "ExecStop") {
                    stops = !value.empty();
                } else if (section == "Service" && key == "Type") {
                    type = std::string(value);
                } else if (section == "Service" && key == "RemainAfterExit") {
                    remainAfterExit = isTrue(value);
                } else if (section == "Service" && key == "Restart") {
                    unit.restart = std::string(value);
                } else if (section == "Install") {
                    if (key == "WantedBy") addWords(unit.wantedBy, value);
                    install.read(key, value);
                }
            });
        if (unit.fault) break;
    }
    if (!commands.empty()) unit.execStart = commands.front();
    if (!unit.fault) {
        // What the manager refuses to load: a service with nothing to start (only a one-shot one
        // that stays up or acts on success may lack it), several commands for one that keeps
        // running, a program named by a relative path.
        const bool oneshot = type == "oneshot" || (type.empty() && commands.empty());
        if (commands.empty() && !(oneshot && (successAction || (remainAfterExit && stops))))
            unit.fault = StartupFileFault::noCommand;
        else if (commands.size() > 1 && !oneshot)
            unit.fault = StartupFileFault::refusedCommand;
        else if (std::ranges::any_of(commands, [](const auto& words) {
                     const std::string& program = words.front();
                     return program.empty() || (program.front() != '/' && program.find('/') != std::string::npos);
                 }))
            unit.fault = StartupFileFault::refusedCommand;
    }
    if (!unit.fault) unit.fileState = install.state();
    return unit;
}

SystemdTimerFile parseTimerTexts(const std::vector<std::string>& texts, std::string_view timerName) {
    SystemdTimerFile timer;
    timer.name = std::string(timerName);
    if (texts.empty() || texts.front().empty()) {
        timer.masked = true;
        timer.fileState = "masked";
    }
    int schedules = 0;
    bool onChange = false;
    InstallSection install;
    for (const auto& text : texts) {
        timer.fault =
            forEachUnitEntry(text, [&](std::string_view section, std::string_view key, std::string_view value) {
                if (section == "Timer" && key == "Unit") {
                    timer.unit = std::string(value);
                } else if (section == "Timer" &&
                           (key == "OnActiveSec" || key == "OnBootSec" || key == "OnStartupSec" ||
                            key == "OnUnitActiveSec" || key == "OnUnitInactiveSec" || key == "OnCalendar")) {
                    // An empty value drops every time named before it.
                    schedules = value.empty() ? 0 : schedules + 1;
                } else if (section == "Timer" && (key == "OnClockChange" || key == "OnTimezoneChange")) {
                    onChange |= isTrue(value);
                } else if (section == "Install") {
                    if (key == "WantedBy") addWords(timer.wantedBy, value);
                    install.read(key, value);
                }
            });
        if (timer.fault) break;
    }
    // Without Unit= a timer starts the service of its own name.
    constexpr std::string_view suffix = ".timer";
    if (timer.unit.empty() && timerName.size() > suffix.size() && timerName.ends_with(suffix))
        timer.unit = std::string(timerName.substr(0, timerName.size() - suffix.size())) + ".service";
    if (!timer.fault && !timer.masked && schedules == 0 && !onChange) timer.fault = StartupFileFault::noSchedule;
    if (!timer.fault && !timer.masked) timer.fileState = install.state();
    return timer;
}

// The files of the folders that end in the suffix, each loaded (drop-ins applied) and parsed.
template <typename Unit, typename Parse>
std::vector<Unit> readUnitFiles(const SystemdUserFolders& folders, std::string_view suffix, const Parse& parse) {
    std::vector<Unit> units;
    const auto all = searchFolders(folders);
    const auto linked = linkedNames(all);
    forEachUnitFile(folders, suffix, [&](const std::string& path, const std::string& name, bool user) {
        LoadedUnit loaded = loadUnit(all, path, name, suffix);
        Unit unit;
        if (loaded.masked) {
            unit.masked = true;
            unit.fileState = "masked";
        } else if (!loaded.texts.empty()) {
            unit = parse(loaded.texts, name);
            if (loaded.fault) unit.fault = loaded.fault; // a name the manager does not load comes first
        } else {
            unit.fault = loaded.fault;
        }
        if (unit.fault)
            unit.fileState.clear();
        else
            unit.fileState = fileStateWithLinks(unit.fileState, name, suffix, linked);
        unit.path = path;
        unit.name = name;
        unit.isUserUnit = user;
        units.push_back(std::move(unit));
    });
    return units;
}

} // namespace

SystemdUnitFile parseSystemdUnit(std::string_view text, const SystemdSpecifiers& specifiers,
                                 std::string_view unitName) {
    return parseUnitTexts({std::string(text)}, specifiers, unitName);
}

std::vector<SystemdUnitFile> readSystemdUserUnits(const SystemdUserFolders& folders) {
    const SystemdSpecifiers specifiers = SystemdSpecifiers::standard();
    return readUnitFiles<SystemdUnitFile>(folders, ".service",
                                          [&](const std::vector<std::string>& texts, const std::string& name) {
                                              return parseUnitTexts(texts, specifiers, name);
                                          });
}

SystemdTimerFile parseSystemdTimer(std::string_view text, std::string_view timerName) {
    return parseTimerTexts({std::string(text)}, timerName);
}

std::vector<SystemdTimerFile> readSystemdUserTimers(const SystemdUserFolders& folders) {
    return readUnitFiles<SystemdTimerFile>(
        folders, ".timer",
        [](const std::vector<std::string>& texts, const std::string& name) { return parseTimerTexts(texts, name); });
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
