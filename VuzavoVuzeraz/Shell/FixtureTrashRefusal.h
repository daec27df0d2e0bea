#pragma once

#include "DaziruPlatform/Trash.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace vuzavo {

// The freedesktop Trash of a fixture home in the Linux layout refused a move: its error as the
// Trash gave it. Numbered as the live Trash numbers it (its system error, else the number of its kind); what() is the
// Trash's own reason alone, without a system error text that did not happen.
class FixtureTrashRefusal : public std::filesystem::filesystem_error {
public:
    FixtureTrashRefusal(daziru::platform::TrashError error, const std::string& path)
        : std::filesystem::filesystem_error(
              error.message, path, std::error_code(daziru::platform::errorNumber(error), std::generic_category())),
          error_(std::move(error)) {}

    const daziru::platform::TrashError& error() const { return error_; }
    const char* what() const noexcept override { return error_.message.c_str(); }

private:
    daziru::platform::TrashError error_;
};

} // namespace vuzavo
