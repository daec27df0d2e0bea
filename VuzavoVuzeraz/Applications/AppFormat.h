#pragma once

#include "DaziruUninstall/Models.h"
#include "DaziruUninstall/MoveBlock.h"
#include "DaziruUninstall/UninstallPlan.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace vuzavo {

// The texts the Applications screens write from values.
struct AppFormat {
    // How long ago the date was, in full words ("3 days ago"); a date still to come reads as now.
    static QString lastUsed(daziru::uninstall::Date date);
    static QString lastUsed(daziru::uninstall::Date date, daziru::uninstall::Date now);
    // A size in the file style ("1.2 GB", zero as a number), or "…" while it is not measured.
    static QString size(std::optional<std::int64_t> bytes);
    // An item's path as the log writes it: "~/..." inside the home, else in full.
    static std::string loggedPath(const std::string& path);
    // The key of the text that tells the user why a removal failed and, where something would
    // help (emptying the Trash), what.
    static std::string failureKey(const daziru::uninstall::RemovalFailure& failure);
    // The key of the text that tells why something held an item back before any attempt, as a
    // failed item's reason; empty where only an administrator could move it.
    static std::string blockKey(daziru::uninstall::MoveBlock::Cause cause);
    // What the log adds after a failed item's path: the Trash's own words, and that emptying
    // the Trash makes room when only its names ran out. Empty when there is nothing to add.
    static std::string failureNote(const daziru::uninstall::RemovalFailure& failure);
};

} // namespace vuzavo
