#pragma once

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/PropertyList.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace daziru::uninstall::test {

// Writes a fake bundle: the folder with Contents/Info.plist (or a flat Info.plist) holding the
// dictionary. Returns the bundle's path.
inline std::string writeBundle(const std::filesystem::path& bundle, const platform::PropertyList& info,
                               bool flat = false) {
    const auto plist = flat ? bundle / "Info.plist" : bundle / "Contents/Info.plist";
    std::filesystem::create_directories(plist.parent_path());
    const auto error = platform::writePropertyList(plist.string(), info);
    EXPECT_FALSE(error.has_value()) << plist;
    return bundle.string();
}

inline std::string writeApp(const std::filesystem::path& bundle, const std::string& identifier,
                            const std::string& name = {}) {
    platform::PropertyDictionary info{{"CFBundleIdentifier", identifier}};
    if (!name.empty()) info.set("CFBundleName", name);
    return writeBundle(bundle, info);
}

} // namespace daziru::uninstall::test
