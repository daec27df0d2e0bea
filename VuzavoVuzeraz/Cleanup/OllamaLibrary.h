#pragma once

#include "VuzavoVuzeraz/Cleanup/CategoryScanner.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vuzavo {

// The local model store under ".ollama/models": one JSON manifest per model tag below
// "manifests", naming content-addressed data files ("blobs/<algorithm>-<hex>") that models
// share. Lists one item per installed model and names the data files that can go with the
// models chosen for removal.
class OllamaLibrary {
public:
    struct Manifest {
        std::string key;                // path below the store root: "manifests/<host>/<namespace>/<model>/<tag>"
        std::vector<std::string> blobs; // data file names, config first

        bool operator==(const Manifest&) const = default;
    };

    // Everything found below "manifests".
    struct Listing {
        std::vector<Manifest> manifests;
        // Manifest files that could be read but not understood, by path, with their contents.
        std::map<std::string, std::string> unparsed;
        // Some manifest file or folder could not be read at all.
        bool incomplete = false;
    };

    static Listing list(const std::string& root);
    static std::vector<Manifest> manifests(const std::string& root) { return list(root).manifests; }

    // One item per manifest, or nothing when the store has none.
    static std::optional<MeasureResult> scan(const std::string& root, const std::string& relative);
    // Allocated bytes of one file; 0 when it cannot be read.
    static std::int64_t fileSize(const std::string& path);
    // For each selected manifest (full path), the data files (full paths) that can be removed
    // with it: those no other model uses, each given to the first selected manifest naming it.
    // Data files go only when every other model's use of them is known: with a manifest that
    // cannot be read, none; with one that cannot be parsed, only those it does not mention.
    static std::map<std::string, std::vector<std::string>>
    removableBlobs(const std::string& root, const std::set<std::string>& selectedManifests);
};

} // namespace vuzavo
