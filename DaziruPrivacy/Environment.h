#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace daziru::privacy {

// Where a Linux desktop keeps browser profiles and traces: the XDG folders of the user.
struct LinuxPlaces {
    std::string configHome; // $XDG_CONFIG_HOME, else ~/.config
    std::string cacheHome;  // $XDG_CACHE_HOME, else ~/.cache
    std::string dataHome;   // $XDG_DATA_HOME, else ~/.local/share
    bool operator==(const LinuxPlaces&) const = default;
};

// Where the engine looks: the user's home, the folder that stands for "/", the user's temporary
// folder, the engine's scratch folder for database copies and the user. Paths are absolute and
// carry no trailing slash (except "/" itself).
struct PrivacyEnvironment {
    std::string home;
    std::string systemRoot = "/";
    std::string userTemporaryDirectory;
    std::string scratchDirectory;
    std::uint32_t userID = 0;
    // Present on a live Linux machine: browsers and traces are then looked for in the Linux
    // places. Absent for fixture homes, which keep the macOS layout under the home.
    std::optional<LinuxPlaces> linuxPlaces;

    bool operator==(const PrivacyEnvironment&) const = default;

    std::string applicationSupport() const; // home/Library/Application Support
    std::string caches() const;             // home/Library/Caches

    // The real user's environment: the home, "/", $TMPDIR (else /tmp), the scratch folder
    // "VuzavoVuzeraz/DaziruPrivacy" in the XDG cache home (on disk and private to the user; it is
    // made when a copy needs it), getuid() and the Linux places. Read afresh on every call.
    static PrivacyEnvironment live();

    // A path under a fixture system root or fixture home as the path it would have on a real
    // machine ("/Library/...", "/Users/<name>/..."); the identity when the system root is "/".
    std::string logicalURL(const std::string& path) const;
};

// Joins a folder and a relative path with exactly one slash.
std::string joinPath(const std::string& folder, const std::string& relative);
// "." and ".." resolved without looking at the disk, repeated and trailing slashes dropped.
std::string standardizedPath(const std::string& path);
// The last component of a path ("" for "/").
std::string lastPathComponent(const std::string& path);
// The folder that contains the path.
std::string parentPath(const std::string& path);
// Whether the path equals the root or lies below it (both standardised by the caller).
bool isInside(const std::string& path, const std::string& root);

enum class AccessState { readable, denied, missing };

class AccessProbe {
public:
    virtual ~AccessProbe() = default;
    virtual AccessState access(const std::string& path) const = 0;
};

// Missing when the item's own attributes cannot be read; a folder is denied when it cannot be
// opened or its first entry cannot be read, anything else when it cannot be opened for reading.
class LiveAccessProbe : public AccessProbe {
public:
    AccessState access(const std::string& path) const override;
};

class RunningApplicationProbe {
public:
    virtual ~RunningApplicationProbe() = default;
    // The bundle identifiers (catalogue identifiers on Linux) of the running applications.
    virtual std::set<std::string> runningBundleIdentifiers() const = 0;
};

// The browsers of the catalogue that run for this user: the executables of the user's processes
// under /proc, and, so that a missed process never lets a live database be cleared, every
// browser whose profile lock is held (Chromium's "SingletonLock" naming a live process of this
// host, Firefox's "lock" naming a live process or its ".parentlock" locked).
class LiveRunningApplicationProbe : public RunningApplicationProbe {
public:
    explicit LiveRunningApplicationProbe(PrivacyEnvironment environment = PrivacyEnvironment::live());
    std::set<std::string> runningBundleIdentifiers() const override;

    // The bundle identifier of a browser executable, by its path ("/opt/google/chrome/chrome").
    static std::optional<std::string> bundleIdentifierOfExecutable(const std::string& path);
    // Whether a profile lock link's target ("host-1234" for Chromium, "127.0.1.1:+1234" for
    // Firefox) names a live process; Chromium's only when its host is this one.
    static bool chromiumLockIsLive(const std::string& target, const std::string& hostName);
    static bool firefoxLockIsLive(const std::string& target);
    // Whether another process holds the lock on the profile's ".parentlock" (Firefox does while
    // it runs, also from inside a sandbox whose process ids we cannot check).
    static bool firefoxParentLockIsHeld(const std::string& profileDirectory);

private:
    PrivacyEnvironment environment_;
};

class StaticRunningApplicationProbe : public RunningApplicationProbe {
public:
    explicit StaticRunningApplicationProbe(std::set<std::string> running) : running(std::move(running)) {}
    std::set<std::string> runningBundleIdentifiers() const override { return running; }
    std::set<std::string> running;
};

} // namespace daziru::privacy
