/*
 * Chooses where the volume list comes from and builds it. make() settles the sources once: the
 * machine's mounts, a sample mount table, or a JSON facts file in a fixture home. volumes() then
 * branches on whether facts are present, either listing folders that stand in for volumes or
 * filtering a mount table through replaceable capacity, label and device functions. The JSON
 * helpers throw Malformed on a wrong type, and decode() catches it, so a caller sees complete
 * facts or empty ones.
 */
#include "VuzavoVuzeraz/DiskLens/DiskLensEnvironment.h"

#include "DaziruClutter/ClutterFileOperations.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/Volumes.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <nlohmann/json.hpp>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>

namespace vuzavo {

using daziru::platform::MountEntry;
using daziru::platform::VolumeCapacity;

namespace {

// Both paths are relative to the fixture home.
constexpr std::string_view factsFile = ".daziru-fixture/lens.json";
constexpr std::string_view volumesFolder = ".daziru-fixture/volumes";

// A malformed facts file is no facts at all.
struct Malformed {};

using daziru::platform::joinPath;

// A volume's name from its folder; the root volume is called "/".
std::string lastComponent(const std::string& path) {
    return std::string(daziru::platform::lastPathComponentOrRoot(path));
}

// Optional keys: absent or null is none; any other type is malformed.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    // The pointer returned leads into the object itself, so it is good only while the parsed
    // document lives.
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

std::optional<std::int64_t> integer(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value) return std::nullopt;
    // The parser stores non-negative whole numbers as unsigned, so they are range-checked before
    // the cast: 9223372036854775808 is one above the signed maximum and throws instead of turning
    // negative.
    if (value->is_number_unsigned()) {
        auto raw = value->get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw Malformed{};
        return static_cast<std::int64_t>(raw);
    }
    // Negative whole numbers pass; strings, booleans and fractions such as 1.5 throw.
    if (!value->is_number_integer()) throw Malformed{};
    return value->get<std::int64_t>();
}

// Any string is accepted as the kind here; fixtureVolumes() later gives meaning to "startup"
// alone. Unknown keys are ignored.
LensFixtureFacts::Volume volume(const nlohmann::json& value) {
    if (!value.is_object()) throw Malformed{};
    LensFixtureFacts::Volume result;
    if (const auto* kind = member(value, "kind")) {
        if (!kind->is_string()) throw Malformed{};
        result.kind = kind->get<std::string>();
    }
    result.total = integer(value, "total");
    result.free = integer(value, "free");
    return result;
}

// An absent key gives nullopt while an empty array gives an empty list, and a single item that is
// not a string rejects the whole file.
std::optional<std::vector<std::string>> strings(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) throw Malformed{};
    std::vector<std::string> list;
    for (const auto& item : *value) {
        if (!item.is_string()) throw Malformed{};
        list.push_back(item.get<std::string>());
    }
    return list;
}

// Names in a folder in listing order, hidden ones left out; none when it cannot be listed.
std::vector<std::string> visibleNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return names;
    while (const dirent* entry = ::readdir(directory)) {
        std::string_view name = entry->d_name;
        // The leading-dot test also drops the "." and ".." entries that readdir reports.
        if (name.starts_with('.')) continue;
        // The name is copied because the entry's buffer may be overwritten by the next readdir.
        names.emplace_back(name);
    }
    ::closedir(directory);
    return names;
}

// By name as the user's language orders it, ignoring case.
void sortByName(std::vector<LensVolume>& volumes) {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is stable so that names the collator holds equal, such as "Data" and "data" without
    // case, keep the order they came in.
    std::stable_sort(volumes.begin(), volumes.end(), [&](const LensVolume& left, const LensVolume& right) {
        return collator.compare(QString::fromStdString(left.name), QString::fromStdString(right.name)) < 0;
    });
}

} // namespace

LensFixtureFacts LensFixtureFacts::decode(const std::string& json) {
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // line turns into empty facts.
    auto document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return {};
    try {
        // The facts are filled inside the try block, so a throw halfway discards what was already
        // read and no partial result gets out.
        LensFixtureFacts facts;
        if (const auto* volumes = member(document, "volumes")) {
            if (!volumes->is_object()) throw Malformed{};
            std::map<std::string, Volume> byName;
            for (const auto& [name, value] : volumes->items()) byName[name] = volume(value);
            facts.volumes = std::move(byName);
        }
        if (const auto* home = member(document, "home")) facts.home = volume(*home);
        facts.cloudOnly = strings(document, "cloudOnly");
        facts.unreadable = strings(document, "unreadable");
        return facts;
    } catch (const Malformed&) {
        return {};
    }
}

LensFixtureFacts LensFixtureFacts::read(const std::string& file) {
    auto contents = daziru::platform::readOutsideFile(file);
    // The nesting is checked on the raw text, before a document is built from it.
    if (!contents || !daziru::platform::jsonNestingWithin(*contents)) return {};
    return decode(*contents);
}

LensEnvironment LensEnvironment::make(bool sampleVolumes) {
    LensEnvironment environment;
    environment.home = Sandbox::home();
    const auto& fixture = Sandbox::fixtureHome();
    // Without a fixture home, removals go through the system operations, and the mounts keep their
    // default, this machine's, unless the sample is asked for.
    if (!fixture) {
        environment.operations = std::make_shared<daziru::clutter::SystemClutterFileOperations>();
        if (sampleVolumes) environment.mounts = Mounts::sample(environment.home);
        return environment;
    }
    environment.operations = std::make_shared<LensFixtureOperations>();
    environment.excludedPaths.insert(*fixture + "/.daziru-fixture");
    // The Linux layout lists the live way, over the sample PC's volumes with the fixture home
    // among them.
    if (Sandbox::isLinuxLayout()) {
        // Returning before the facts are read leaves them absent, and that is what sends volumes()
        // down the live path.
        environment.mounts = Mounts::sample(environment.home);
        return environment;
    }
    // The facts are set even when the file is missing, because read() then returns empty ones;
    // volumes() therefore still takes the fixture path.
    environment.facts = LensFixtureFacts::read(joinPath(*fixture, factsFile));
    // Entries are joined as they stand: the views compare them with the scanned paths.
    for (const auto& entry : environment.facts->cloudOnly.value_or(std::vector<std::string>{})) {
        environment.cloudOnlyPaths.insert(*fixture + "/" + entry);
    }
    for (const auto& entry : environment.facts->unreadable.value_or(std::vector<std::string>{})) {
        environment.unreadablePaths.insert(*fixture + "/" + entry);
    }
    return environment;
}

std::vector<LensVolume> LensEnvironment::volumes() const {
    // The fixture's capacities are read afresh too: they stand for the disk as it is now.
    if (facts) return fixtureVolumes(LensFixtureFacts::read(joinPath(home, factsFile)));
    // userVolumes reduces the table before liveVolumes() sees it, while the capacity, label and
    // device functions are handed on uncalled.
    return liveVolumes(home, daziru::platform::userVolumes(mounts.table()), mounts.capacity, mounts.label,
                       mounts.device);
}

LensEnvironment::Mounts LensEnvironment::Mounts::machine() {
    Mounts mounts;
    // Each function asks the system when called, so a later volumes() sees mounts that have come
    // or gone since.
    mounts.table = [] { return daziru::platform::readMountInfo(); };
    mounts.capacity = [](const std::string& path) { return daziru::platform::volumeCapacity(path); };
    mounts.label = [](const std::string& source) { return daziru::platform::volumeLabel(source); };
    mounts.device = deviceOf;
    mounts.ofMachine = true;
    return mounts;
}

// The returned functions outlive this call: they hold their own copy of the home path and read a
// static table. ofMachine stays false.
LensEnvironment::Mounts LensEnvironment::Mounts::sample(const std::string& home) {
    struct Place {
        MountEntry entry;
        std::optional<std::string> label;
        std::uint64_t device;
        std::int64_t total;
        std::int64_t available;
    };
    // The volumes of the Drives screen's sample PC, with the pseudo file systems and the EFI and
    // snap mounts in the table as on a real PC; the volume filter leaves those out.
    static const std::vector<Place> places = {
        {{"/", "ext4", "/dev/nvme0n1p2"}, std::nullopt, 1, 980'000'000'000, 402'000'000'000},
        {{"/proc", "proc", "proc"}, std::nullopt, 20, 0, 0},
        {{"/run", "tmpfs", "tmpfs"}, std::nullopt, 21, 3'300'000'000, 3'290'000'000},
        {{"/boot/efi", "vfat", "/dev/nvme0n1p1"}, std::nullopt, 3, 536'000'000, 530'000'000},
        {{"/snap/core22/1380", "squashfs", "/dev/loop0"}, std::nullopt, 22, 77'000'000, 0},
        {{"/media/user/STICK", "vfat", "/dev/sdb1"}, "STICK", 4, 64'000'000'000, 51'000'000'000},
        {{"/run/media/user/EOS_DIGITAL", "exfat", "/dev/mmcblk0p1"}, "EOS_DIGITAL", 5, 32'000'000'000, 9'000'000'000},
        {{"/mnt/backup", "ext4", "/dev/sdc1"}, "Backup", 6, 4'000'000'000'000, 1'730'000'000'000},
        {{"/mnt/scratch", "ext4", "/dev/loop3"}, "scratch", 7, 64'000'000, 51'000'000},
        {{"/mnt/data", "btrfs", "/dev/vda1"}, "data", 8, 256'000'000'000, 190'000'000'000},
    };
    // No row of the table has device 2, so the home counts as a file system of its own.
    static constexpr std::uint64_t homeDevice = 2;
    // Total, available and used, in that order: 1,800 - 1,120 = 680 billion bytes.
    static constexpr VolumeCapacity homeCapacity{1'800'000'000'000, 1'120'000'000'000, 680'000'000'000};
    auto find = [](auto matches) -> const Place* {
        auto found = std::find_if(places.begin(), places.end(), matches);
        return found == places.end() ? nullptr : &*found;
    };
    Mounts mounts;
    mounts.table = [] {
        std::vector<MountEntry> table;
        for (const Place& place : places) table.push_back(place.entry);
        return table;
    };
    mounts.capacity = [home, find](const std::string& path) -> std::optional<VolumeCapacity> {
        // The home is tested first, so its own figures win even if its path equals a mount point
        // in the table.
        if (path == home) return homeCapacity;
        // Only an exact mount point matches: "/mnt/data" is found, a folder below it is not.
        const Place* place = find([&](const Place& p) { return p.entry.mountPoint == path; });
        if (!place) return std::nullopt;
        // The used figure is derived: for "/" it is 980 - 402 = 578 billion bytes.
        return VolumeCapacity{place->total, place->available, place->total - place->available};
    };
    mounts.label = [find](const std::string& source) -> std::optional<std::string> {
        const Place* place = find([&](const Place& p) { return p.entry.source == source; });
        // A source without a label and an unknown source both give nullopt; the root row is of the
        // first kind, so its volume is named "/".
        return place ? place->label : std::nullopt;
    };
    mounts.device = [home, find](const std::string& path) -> std::optional<std::uint64_t> {
        if (path == home) return homeDevice;
        const Place* place = find([&](const Place& p) { return p.entry.mountPoint == path; });
        if (!place) return std::nullopt;
        return place->device;
    };
    return mounts;
}

std::optional<std::uint64_t> LensEnvironment::deviceOf(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link reports the device of its target. A failure means
    // unknown, not an error.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_dev);
}

std::vector<LensVolume> LensEnvironment::liveVolumes(const std::string& home, const std::vector<MountEntry>& mounts,
                                                     const Capacity& capacity, const Label& label,
                                                     const Device& device) {
    const auto homeDevice = device(home);
    // The file system of the home entry, reached again through a mount that holds the home.
    auto holdsTheHome = [&](const std::string& mountPoint) {
        auto id = device(mountPoint);
        // The id must be known before it is compared, since two unknown devices would otherwise
        // count as equal. With the home at /home/user on a partition mounted at /home, that mount
        // matches and is dropped.
        return id && id == homeDevice && daziru::platform::isSameOrInside(home, mountPoint);
    };
    std::set<std::uint64_t> externalDevices;
    auto withCapacity = [&](LensVolume volume) {
        // A volume whose capacity cannot be read is still listed, with total and free left empty.
        if (auto figures = capacity(volume.url)) {
            volume.total = figures->total;
            volume.free = figures->available;
        }
        return volume;
    };
    std::vector<LensVolume> list;
    // The home goes in first and without a look at the mount table, so the list is never empty.
    list.push_back(withCapacity({LensVolume::Kind::home, lastComponent(home), home, {}, {}}));

    std::optional<std::string> rootName;
    for (const auto& mount : mounts) {
        // The label is looked up ahead because the root entry is added even when the table has no
        // "/" row. If there are several such rows, the last one decides.
        if (mount.mountPoint == "/") rootName = label(mount.source);
    }
    // The root file system is a volume of its own to look at, also when the home lies on it: the
    // home is then one place on it among the system's.
    if (daziru::platform::withoutTrailingSlashes(home) != "/")
        list.push_back(withCapacity({LensVolume::Kind::startup, rootName.value_or("/"), "/", {}, {}}));
    std::vector<LensVolume> external;
    for (const auto& mount : mounts) {
        if (mount.mountPoint == "/" || holdsTheHome(mount.mountPoint)) continue;
        // insert reports false for a device already seen, so the first mount in table order stands
        // for it. With devices 6, 6 and unknown, the first and third mounts are kept.
        if (auto id = device(mount.mountPoint); id && !externalDevices.insert(*id).second) continue;
        auto name = label(mount.source);
        external.push_back(withCapacity(
            {LensVolume::Kind::external, name ? *name : lastComponent(mount.mountPoint), mount.mountPoint, {}, {}}));
    }
    // Only the external volumes are sorted; home and root keep their places at the front.
    sortByName(external);
    list.insert(list.end(), external.begin(), external.end());
    return list;
}

std::vector<LensVolume> LensEnvironment::fixtureVolumes(const LensFixtureFacts& facts) const {
    std::vector<LensVolume> list;
    LensVolume homeEntry{LensVolume::Kind::home, lastComponent(home), home, {}, {}};
    if (facts.home) {
        homeEntry.total = facts.home->total;
        homeEntry.free = facts.home->free;
    }
    list.push_back(std::move(homeEntry));

    // Folders found here decide which volumes exist, and the facts merely add details to them: a
    // name in the facts without a folder gives no entry.
    std::string folder = joinPath(clutterPathKey(home), volumesFolder);
    std::vector<LensVolume> startup;
    std::vector<LensVolume> external;
    for (auto& name : visibleNames(folder)) {
        // An entry starts as external without figures and stays so when the facts do not mention
        // its folder.
        LensVolume entry{LensVolume::Kind::external, name, joinPath(folder, name), {}, {}};
        if (facts.volumes) {
            auto found = facts.volumes->find(name);
            if (found != facts.volumes->end()) {
                // Comparing with an optional lets an absent kind simply count as unequal.
                if (found->second.kind == std::optional<std::string>("startup")) entry.kind = LensVolume::Kind::startup;
                entry.total = found->second.total;
                entry.free = found->second.free;
            }
        }
        (entry.kind == LensVolume::Kind::startup ? startup : external).push_back(std::move(entry));
    }
    sortByName(external);
    // Startup entries keep their listing order and come between the home and the sorted external
    // ones.
    list.insert(list.end(), startup.begin(), startup.end());
    list.insert(list.end(), external.begin(), external.end());
    return list;
}

} // namespace vuzavo
