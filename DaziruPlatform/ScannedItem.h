#pragma once

#include "DaziruPlatform/FileIdentity.h"

#include <string>

namespace daziru::platform {

// What a scan saw of an item that a later step acts on: the folder it was found below and the
// item itself, each with its identity. Every engine that acts on what it scanned keeps one of
// these per item and reaches the item again only through reachScanned() (PinnedScan.h).
struct ScannedItem {
    std::string root;          // the folder the scan looked into (links on the way followed)
    FileIdentity rootIdentity; // what that folder was
    std::string path;          // the item, strictly below the root
    FileIdentity identity;     // what lay at the path, a link as the link itself
    bool operator==(const ScannedItem&) const = default;
};

} // namespace daziru::platform
