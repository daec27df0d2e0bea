#pragma once

#include "DaziruUninstall/Models.h"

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
};

} // namespace vuzavo
