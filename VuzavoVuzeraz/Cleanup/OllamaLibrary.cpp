/*
 * Walks the manifests of a local model store and works out what each model occupies and which data
 * files may go with it. The walk sorts the regular files it reads into understood manifests and
 * unparsed ones, and marks the whole listing incomplete when a file or folder cannot be read. The
 * scan builds its items from the understood manifests alone, while the removal question uses all
 * three results to hold back data files that may still be in use. Both walk the store afresh, so
 * neither depends on what the other saw, and nothing is deleted here.
 */
#include "VuzavoVuzeraz/Cleanup/OllamaLibrary.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/Paths.h"

#include <nlohmann/json.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vuzavo {

namespace {

// The folder of the default registry below "manifests"; its models are shown without a host.
constexpr std::string_view defaultRegistry = "registry.ollama.ai";
// Manifests are a few hundred bytes; anything far bigger is not one.
constexpr std::size_t largestManifest = 4 << 20;

// An accepted name is later joined to the "blobs" folder to form a path, so nothing that could
// lead elsewhere passes. "sha256-0af3" is accepted; "sha256-" and "sha256-../x" are not.
bool isBlobName(std::string_view name) {
    auto dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return false;
    for (char c : name.substr(0, dash)) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    for (char c : name.substr(dash + 1)) {
        if (!((c >= 'a' && c <= 'f') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

std::optional<std::string> readSmallFile(const std::string& path) {
    // With O_NONBLOCK the open does not hang when a pipe has taken the place of the file since it
    // was looked at.
    int fd = daziru::platform::openLeavingAccessTime(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string contents;
    char buffer[16384];
    bool ok = true;
    while (true) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(count));
        // Tested after each append, so memory holds at most one buffer more than the limit. An
        // oversized file counts as unreadable, which makes the listing incomplete.
        if (contents.size() > largestManifest) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return contents;
}

// The data file names of a manifest, in order; nothing when it is no manifest we understand.
std::optional<std::vector<std::string>> blobNames(const std::string& contents) {
    // With exceptions turned off, malformed text gives a discarded value instead of throwing.
    auto document = nlohmann::json::parse(contents, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    std::vector<std::string> digests;
    auto take = [&](const nlohmann::json& element) {
        if (!element.is_object()) return;
        auto digest = element.find("digest");
        if (digest != element.end() && digest->is_string()) digests.push_back(digest->get<std::string>());
    };
    if (auto config = document.find("config"); config != document.end()) take(*config);
    if (auto layers = document.find("layers"); layers != document.end() && layers->is_array()) {
        for (const auto& layer : *layers) take(layer);
    }
    std::vector<std::string> names;
    for (auto& digest : digests) {
        // A digest "sha256:ab12" is stored on disk as "sha256-ab12".
        std::replace(digest.begin(), digest.end(), ':', '-');
        if (isBlobName(digest)) names.push_back(std::move(digest));
    }
    // A document without one usable name counts as not understood, so its text is kept for the
    // removal check.
    if (names.empty()) return std::nullopt;
    return names;
}

// Walks a manifests folder in name order, so the first of two models is always the same one.
void collect(const std::string& folder, std::size_t rootLength, OllamaLibrary::Listing& listing) {
    DIR* directory = daziru::platform::openFolderLeavingAccessTime(folder);
    if (!directory) {
        // A store without a manifests folder is simply empty. Any other failure may hide
        // manifests, which matters to removableBlobs().
        if (errno != ENOENT) listing.incomplete = true;
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(directory)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());

    for (const auto& name : names) {
        std::string path = folder + "/" + name;
        // lstat does not follow links, so a linked folder cannot send the walk round in circles.
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            collect(path, rootLength, listing);
            continue;
        }
        if (!S_ISREG(info.st_mode)) continue;
        auto contents = readSmallFile(path);
        if (!contents) {
            listing.incomplete = true;
            continue;
        }
        if (auto blobs = blobNames(*contents)) {
            // Cuts off the root and its slash: with root "/m", "/m/manifests/h/n/a/t" gives the
            // key "manifests/h/n/a/t".
            listing.manifests.push_back({path.substr(rootLength + 1), std::move(*blobs)});
        } else {
            listing.unparsed.emplace(path, std::move(*contents));
        }
    }
}

std::string lowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

OllamaLibrary::Listing OllamaLibrary::list(const std::string& root) {
    Listing listing;
    collect(root + "/manifests", root.size(), listing);
    return listing;
}

std::int64_t OllamaLibrary::fileSize(const std::string& path) {
    struct stat info {};
    // A link is measured itself, not its target. Blocks are units of 512 bytes, so 8 of them give
    // 4096.
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return 0;
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

std::optional<MeasureResult> OllamaLibrary::scan(const std::string& root, const std::string& relative) {
    auto found = manifests(root);
    if (found.empty()) return std::nullopt;
    MeasureResult result;
    for (const auto& manifest : found) {
        ScanItem item;
        const auto pieces = daziru::platform::pathComponents(manifest.key);
        const std::vector<std::string> parts(pieces.begin(), pieces.end());
        // A full key has at least five parts: "manifests/registry.ollama.ai/library/llama3/8b"
        // becomes "llama3:8b", and with "me" in place of "library" it becomes "me/llama3:8b". A
        // shorter key is shown as it stands.
        if (parts.size() < 5) {
            item.title = manifest.key;
        } else {
            std::string model = parts[parts.size() - 2] + ":" + parts.back();
            std::string space;
            for (std::size_t index = 2; index + 2 < parts.size(); ++index) {
                if (!space.empty()) space += "/";
                space += parts[index];
            }
            item.title = space == "library" ? model : space + "/" + model;
            if (parts[1] != defaultRegistry) item.subtitle = parts[1];
        }
        std::string path = root + "/" + manifest.key;
        item.bytes = fileSize(path);
        // Each model counts every data file it uses, shared ones included.
        std::set<std::string> counted;
        for (const auto& blob : manifest.blobs) {
            // The set covers one model only: a file named twice by it counts once, but one shared
            // by two models counts in both items and twice in the category's total.
            if (counted.insert(blob).second) item.bytes += fileSize(root + "/blobs/" + blob);
        }
        item.id = relative + "/" + manifest.key;
        item.root = root;
        item.path = path;
        result.bytes += item.bytes;
        result.items.push_back(std::move(item));
    }
    return result;
}

std::map<std::string, std::vector<std::string>>
OllamaLibrary::removableBlobs(const std::string& root, const std::set<std::string>& selectedManifests) {
    auto listing = list(root);
    std::map<std::string, std::vector<std::string>> result;

    // Everything named by a manifest that stays; these files are never given away below.
    std::set<std::string> kept;
    for (const auto& manifest : listing.manifests) {
        if (!selectedManifests.count(root + "/" + manifest.key))
            kept.insert(manifest.blobs.begin(), manifest.blobs.end());
    }
    // Manifests we could read but not parse may still name data files: a file stays when its
    // digest appears in one of them (their own removal aside).
    std::vector<std::string> unknownUses;
    for (const auto& [path, contents] : listing.unparsed) {
        if (!selectedManifests.count(path)) unknownUses.push_back(lowercased(contents));
    }
    auto mentioned = [&](const std::string& blob) {
        // Only the part after the dash is searched for, in lowercased text, so "SHA256:AB12" and
        // "sha256-ab12" both count as a mention.
        std::string digest = blob.substr(blob.find('-') + 1);
        return std::any_of(unknownUses.begin(), unknownUses.end(),
                           [&](const std::string& text) { return text.find(digest) != std::string::npos; });
    };

    std::set<std::string> given;
    for (const auto& manifest : listing.manifests) {
        std::string path = root + "/" + manifest.key;
        if (!selectedManifests.count(path)) continue;
        // The entry is made before any check, so a selected manifest that was found is in the
        // result even when no data file can go with it.
        auto& removable = result[path];
        if (listing.incomplete) continue; // an unreadable manifest may use any of them
        for (const auto& blob : manifest.blobs) {
            // The insertion comes last so that only files really handed out are recorded. When two
            // selected models share a file, the first in walk order gets it and the second does
            // not.
            if (kept.count(blob) || mentioned(blob) || !given.insert(blob).second) continue;
            removable.push_back(root + "/blobs/" + blob);
        }
    }
    return result;
}

} // namespace vuzavo
