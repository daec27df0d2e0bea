#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace daziru::uninstall {

// Comparable forms of file names and bundle identifiers. Stateless; the word sets are built
// once on first use and read-only afterwards.
struct NameMatching {
    // Lowercase words that never count as an application's name or vendor.
    static const std::unordered_set<std::string>& genericNames();
    // Extensions of data files, stripped from a name before it is compared.
    static const std::unordered_set<std::string>& fileExtensions();
    // Extensions of bundles, stripped only when asked.
    static const std::unordered_set<std::string>& bundleExtensions();

    // Lowercased, with everything but letters, marks and digits removed.
    static std::string normalized(std::string_view s);
    // At least three dot-separated pieces of letters, digits, "-" and "_", the first of 2 to 6
    // lowercase letters. Case-sensitive: callers lowercase first where case must not matter.
    static bool looksLikeBundleIdentifier(std::string_view s);
    // A per-host suffix of by-host files: a UUID or 12 hexadecimal digits.
    static bool isHostIdentifier(std::string_view s);
    // The identity part of a file name: one data-file (or, when asked, bundle) extension and a
    // per-host suffix removed.
    static std::string stem(std::string_view name, bool stripBundleExtensions);
    // "com.example" of com.example.editor.agent (lowercased); nothing below three pieces.
    static std::optional<std::string> vendorPrefix(std::string_view identifier);
    // "example" of com.example.editor (lowercased); nothing below three pieces.
    static std::optional<std::string> vendorToken(std::string_view identifier);

    struct GroupName {
        std::optional<std::string> team;
        std::string rest;
        bool operator==(const GroupName&) const = default;
    };
    // An application-group folder name split into its signing team (ten upper-case letters or
    // digits before the first dot) and the group identifier without "group."/"systemgroup.".
    static GroupName splitGroupName(std::string_view name);
};

} // namespace daziru::uninstall
