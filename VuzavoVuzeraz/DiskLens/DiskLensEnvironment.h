#pragma once

#include "DaziruClutter/ClutterFileOperations.h"
#include "VuzavoVuzeraz/Shell/FixtureClutterFileOperations.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace daziru::platform {
struct MountEntry;
struct VolumeCapacity;
} // namespace daziru::platform

namespace vuzavo {

// One entry of the volume picker. Its identity is the path; equality covers every field, so a list
// read again with new capacity figures counts as changed.
struct LensVolume {
    enum class Kind { home, startup, external };

    Kind kind = Kind::home;
    std::string name;
    std::string url; // the scan root, a folder path
    std::optional<std::int64_t> total;
    std::optional<std::int64_t> free;

    const std::string& id() const { return url; }
    bool operator==(const LensVolume&) const = default;
};

// The contents of ".daziru-fixture/lens.json".
struct LensFixtureFacts {
    struct Volume {
        std::optional<std::string> kind; // "startup" marks the startup disk
        std::optional<std::int64_t> total;
        std::optional<std::int64_t> free;
        bool operator==(const Volume&) const = default;
    };

    std::optional<std::map<std::string, Volume>> volumes; // by folder name under ".daziru-fixture/volumes"
    std::optional<Volume> home;
    std::optional<std::vector<std::string>> cloudOnly;  // home-relative
    std::optional<std::vector<std::string>> unreadable; // home-relative

    // Every fact, or none at all: a missing, unreadable or malformed file (one value of the wrong
    // type is enough) gives all-absent facts.
    static LensFixtureFacts read(const std::string& file);
    static LensFixtureFacts decode(const std::string& json);

    bool operator==(const LensFixtureFacts&) const = default;
};

// Removals into the fixture home's Trash; the same moves the clutter screen makes there.
using LensFixtureOperations = FixtureClutterFileOperations;

// What the Disk Lens module touches, chosen once when its model is made: the real home and volumes,
// or a fixture home whose folders stand in for volumes.
struct LensEnvironment {
    using Capacity = std::function<std::optional<daziru::platform::VolumeCapacity>(const std::string& path)>;
    using Label = std::function<std::optional<std::string>(const std::string& source)>;
    using Device = std::function<std::optional<std::uint64_t>(const std::string& path)>;

    // Where the live list comes from: this machine's mount table and file systems, or a sample
    // PC's, which stands in for them under a fixture home in the Linux layout so that the list
    // there never depends on the machine it runs on.
    struct Mounts {
        std::function<std::vector<daziru::platform::MountEntry>()> table;
        Capacity capacity;
        Label label;
        Device device;
        bool ofMachine = false; // changes to this machine's mount table change the list

        static Mounts machine();
        // The sample PC with `home` on a file system of its own: an ext4 root, an EFI partition,
        // a snap, a second internal disk, a USB stick, an SD card, a backup disk and a
        // loop-mounted image (the volumes the Drives screen's sample lists).
        static Mounts sample(const std::string& home);
    };

    std::string home;
    std::shared_ptr<daziru::clutter::ClutterFileOperations> operations;
    std::optional<LensFixtureFacts> facts; // present exactly in fixture mode
    std::set<std::string> cloudOnlyPaths;  // shown as cloud-only besides the nodes' own flags
    std::set<std::string> unreadablePaths; // shown as unreadable besides the nodes' own flags
    std::set<std::string> excludedPaths;   // not entered when the home volume is scanned
    Mounts mounts = Mounts::machine();     // read when there are no fixture facts

    // `sampleVolumes`: without a fixture home too, the sample PC's volumes stand in for this
    // machine's (the tests' whole-application rig, whose results must not follow the machine).
    static LensEnvironment make(bool sampleVolumes = false);

    // The picker list: the fixture volumes with facts, otherwise the mounted ones of `mounts`.
    // Reads them afresh each time.
    std::vector<LensVolume> volumes() const;

    // The live list from a mount table: home, startup disk, then the external volumes by name.
    // The startup disk ("/") is always listed, the home being one place on it or apart from it;
    // any other volume that holds the home on the home's device is left out, and so is a second
    // mount of a volume's device. `device` answers the device id of a path (stat's; unknown keeps
    // the entry).
    static std::vector<LensVolume> liveVolumes(const std::string& home,
                                               const std::vector<daziru::platform::MountEntry>& mounts,
                                               const Capacity& capacity, const Label& label,
                                               const Device& device = deviceOf);
    static std::optional<std::uint64_t> deviceOf(const std::string& path);

private:
    std::vector<LensVolume> fixtureVolumes(const LensFixtureFacts& facts) const;
};

} // namespace vuzavo
