#pragma once

#include "DaziruMaintenance/CommandRunner.h"
#include "DaziruPlatform/Autostart.h"
#include "DaziruPlatform/ScannedItem.h"
#include "DaziruPlatform/SystemdUnits.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::maintenance {

enum class LaunchItemScope { userAgent, globalAgent, globalDaemon };
std::string_view rawValue(LaunchItemScope scope);
// Only the user's own items can be changed without administrator rights.
bool isUserModifiable(LaunchItemScope scope);
// "gui/<uid>" for agents, "system" for daemons.
std::string domainTarget(LaunchItemScope scope, std::uint32_t uid);

// Where an item comes from: a launchd property list (the fixture home's macOS folders), an XDG
// autostart entry, or a systemd user unit.
enum class LaunchItemSource { launchd, autostart, systemd };
std::string_view rawValue(LaunchItemSource source);

struct LaunchItemLocation {
    std::string directory;
    LaunchItemScope scope = LaunchItemScope::userAgent;
    // <home>/Library/LaunchAgents, /Library/LaunchAgents, /Library/LaunchDaemons.
    static std::vector<LaunchItemLocation> standard(const std::string& home);
    bool operator==(const LaunchItemLocation&) const = default;
};

struct OwningApp {
    std::string bundleURL; // the application bundle, or on Linux the application's desktop entry file
    std::optional<std::string> bundleIdentifier;
    std::string name;
    std::optional<std::string> iconPath;

    // An application bundle's Contents/Info.plist: CFBundleDisplayName, else CFBundleName, else
    // the bundle's name; CFBundleIconFile below Contents/Resources (".icns" added when it has
    // no extension); CFBundleIdentifier. Absent when the file cannot be read as a dictionary.
    static std::optional<OwningApp> read(const std::string& bundlePath);
    // A desktop entry file: Name (else the file name), the desktop file id as identifier, the
    // Icon found in the icon folders of the data folders. Absent when it cannot be read.
    static std::optional<OwningApp> fromDesktopEntry(const std::string& path, const std::vector<std::string>& dataDirs);

    bool operator==(const OwningApp&) const = default;
};

enum class KeepAlivePolicy { off, always, conditional };

struct LaunchJobState {
    enum class Kind { running, loaded, notLoaded };
    Kind kind = Kind::notLoaded;
    std::int32_t pid = 0; // running only

    static LaunchJobState running(std::int32_t pid) { return {Kind::running, pid}; }
    static LaunchJobState loaded() { return {Kind::loaded, 0}; }
    static LaunchJobState notLoaded() { return {Kind::notLoaded, 0}; }
    bool operator==(const LaunchJobState&) const = default;
};

// `unreadablePlist`: the file could not be read as what it should be (a property list, a desktop
// entry, a unit); `missingProgram`: the program it names is not there, or it names none;
// `missingUnit`: a timer whose service is gone.
enum class LaunchItemIssue { unreadablePlist, missingLabel, missingProgram, missingUnit };
std::string_view rawValue(LaunchItemIssue issue);

struct LaunchItem {
    std::string label;    // launchd: the job label (or the file label); autostart: the file name
                          // without ".desktop"; systemd: the unit name
    std::string plistURL; // the file as found (".plist.disabled", ".desktop", ".service")
    LaunchItemScope scope = LaunchItemScope::userAgent;
    bool isDisabledByRename = false;
    // launchd's disabled table; autostart Hidden=true or X-GNOME-Autostart-enabled=false;
    // systemd UnitFileState disabled or masked.
    bool isDisabledByOverride = false;
    std::optional<std::string> programPath;
    std::vector<std::string> arguments;
    std::vector<std::string> associatedBundleIdentifiers;
    bool runAtLoad = false;
    KeepAlivePolicy keepAlive = KeepAlivePolicy::off;
    std::optional<OwningApp> owningApp;
    std::optional<std::string> teamIdentifier;
    LaunchJobState state;
    std::vector<LaunchItemIssue> issues;
    LaunchItemSource source = LaunchItemSource::launchd;
    // A file of the user's own folder: that folder and the file as the scan saw them. Every
    // change to the file is made through them, never by the path again.
    std::optional<platform::ScannedItem> pinned;
    // A systemd timer: the unit it starts when it elapses.
    std::optional<std::string> startsUnit;
    // A file of the autostart or unit folders that is no entry (issue unreadablePlist): what it
    // is instead.
    std::optional<platform::StartupFileFault> notAnEntry;
    // A systemd unit masked (an empty file, a link to /dev/null, or the manager says so): it
    // starts nothing until the mask goes.
    bool isMasked = false;

    const std::string& id() const { return plistURL; }
    bool isDisabled() const { return isDisabledByRename || isDisabledByOverride; }
    bool operator==(const LaunchItem&) const = default;
};

// Whether removing the item can do anything but ask for administrator rights: a user agent's
// property list, or an autostart entry or unit file that lies in the user's own folder.
bool isRemovable(const LaunchItem& item);
// A file in the autostart folder that is no entry (unreadable, not a desktop entry: a pipe,
// random bytes) or names no command, or a systemd unit file that is no unit or is masked: the
// session passes it over, so it is not enabled, and switching it would only rewrite a file that
// is not an entry.
bool startsNothing(const LaunchItem& item);

// What parsing asks of the system; tests and the fixture give their own answers.
class LaunchItemEnvironment {
public:
    virtual ~LaunchItemEnvironment() = default;
    virtual bool fileExists(const std::string& path) const = 0;
    // The signing team of a bundle or executable.
    virtual std::optional<std::string> teamIdentifier(const std::string& path) const = 0;
    // An installed application with that bundle identifier.
    virtual std::optional<std::string> applicationURL(const std::string& bundleIdentifier) const = 0;
};

// Linux has no code signatures and no bundle registry: files are real, the other two absent.
class LiveLaunchItemEnvironment final : public LaunchItemEnvironment {
public:
    bool fileExists(const std::string& path) const override;
    std::optional<std::string> teamIdentifier(const std::string&) const override { return std::nullopt; }
    std::optional<std::string> applicationURL(const std::string&) const override { return std::nullopt; }
};

// The Linux places the scan reads besides the launchd folders.
struct LinuxLaunchSources {
    platform::AutostartFolders autostart;
    platform::SystemdUserFolders systemd;
    std::string procRoot = "/proc";    // where running programs are looked up
    std::vector<std::string> dataDirs; // icon lookup for autostart entries
    // The program a command's first word names, as an absolute path (nothing when none is found):
    // empty, a bare name is looked up on $PATH and an absolute one stands as written; a fixture's
    // stand-in machine answers from its own folders.
    std::function<std::optional<std::string>(const std::string& word)> findProgram;
    static LinuxLaunchSources standard();
};

class LaunchItemScanner {
public:
    static constexpr const char* launchctl = "/bin/launchctl";
    static constexpr const char* systemctl = "/usr/bin/systemctl";

    // `linux` absent: only the launchd folders (the fixture home). Live on Linux: no launchd
    // folders, and LinuxLaunchSources::standard().
    LaunchItemScanner(std::vector<LaunchItemLocation> locations, CommandRunner& runner,
                      const LaunchItemEnvironment& environment, std::uint32_t uid,
                      std::optional<LinuxLaunchSources> linux = std::nullopt)
        : locations_(std::move(locations)), runner_(runner), environment_(environment), uid_(uid),
          linux_(std::move(linux)) {}

    // Every item, sorted by label without regard to case (stable). launchd: one
    // "launchctl print-disabled <domain>" per distinct domain, then one "launchctl print
    // <domain>/<label>" per labelled, readable file. Autostart: running while a process of the
    // user runs the program. systemd: one "systemctl --user show ..." for all units.
    std::vector<LaunchItem> scan() const;

    // One launchd property list (state notLoaded, not overridden).
    LaunchItem parse(const std::string& plistPath, LaunchItemScope scope) const;

    // The outermost "*.app" folder on the path, as an absolute path; absent without one.
    static std::optional<std::string> enclosingApp(std::string_view path);

private:
    std::vector<LaunchItem> scanLaunchd() const;
    std::vector<LaunchItem> scanAutostart() const;
    // The services and the timers, each timer named with the unit it starts.
    std::vector<LaunchItem> scanSystemd() const;
    LaunchJobState launchdState(const std::string& label, const std::string& target) const;
    std::optional<std::string> program(const std::string& word) const;

    std::vector<LaunchItemLocation> locations_;
    CommandRunner& runner_;
    const LaunchItemEnvironment& environment_;
    std::uint32_t uid_;
    std::optional<LinuxLaunchSources> linux_;
};

} // namespace daziru::maintenance
