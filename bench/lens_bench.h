#pragma once

// What the Disk Lens benchmarks share.

#include "DaziruClutter/DiskTree.h"

#include <functional>

namespace vuzavo::bench {

// The folder with the most children at or below node: where a list and a layout cost the most.
inline const daziru::clutter::DiskNode* widest(const daziru::clutter::DiskNode& node) {
    const daziru::clutter::DiskNode* best = &node;
    std::function<void(const daziru::clutter::DiskNode&)> walk = [&](const daziru::clutter::DiskNode& at) {
        if (at.children().size() > best->children().size()) best = &at;
        for (const auto& child : at.children()) {
            if (child.isDirectory()) walk(child);
        }
    };
    walk(node);
    return best;
}

} // namespace vuzavo::bench
