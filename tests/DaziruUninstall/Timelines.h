#pragma once

#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/FileArrival.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace daziru::uninstall::test {

// The file written anew beside itself ("bin/.rivo.new": the same kind of file, one byte more)
// and renamed over itself, as a self-update does; it arrives at `at`.
inline void replaceAsAnUpdateDoes(PlantedArrivals& arrivals, const std::string& path, FileArrival::Time at) {
    const std::string next = platform::parentPath(path) + "/." + std::filesystem::path(path).filename().string() + ".new";
    std::filesystem::copy_file(path, next);
    std::ofstream(next, std::ios::app) << "2";
    std::filesystem::rename(next, path);
    arrivals[path] = FileArrival::at(at);
}

} // namespace daziru::uninstall::test
