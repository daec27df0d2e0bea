/*
 * Takes paths apart and puts them together as plain text, giving views into the caller's string
 * where no new text is needed. The name, extension, parent and containment functions first trim
 * trailing slashes with one shared helper; normalising works on the split components instead. A
 * returned view lives only as long as the string passed in, so it must not outlive a temporary.
 */
#include "DaziruPlatform/Paths.h"

#include <vector>

namespace daziru::platform {

std::string joinPath(std::string_view base, std::string_view name) {
    if (name.empty()) return std::string(base);
    std::string joined(base);
    // An empty base gets the slash too, so "" and "b" give "/b".
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += name;
    return joined;
}

// The size test spares the last slash, so "//" becomes "/", and an empty path stays empty.
std::string_view trimmedTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::string withoutTrailingSlashes(std::string_view path) { return std::string(trimmedTrailingSlashes(path)); }

std::string_view lastPathComponent(std::string_view path) {
    path = trimmedTrailingSlashes(path);
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view lastPathComponentOrRoot(std::string_view path) {
    path = trimmedTrailingSlashes(path);
    return path == "/" ? path : lastPathComponent(path);
}

std::string_view pathExtension(std::string_view path) {
    const std::string_view name = lastPathComponent(path);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

std::string_view withoutExtension(std::string_view path) {
    const std::string_view name = lastPathComponent(path);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string parentPath(std::string_view path) {
    path = trimmedTrailingSlashes(path);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::vector<std::string_view> pathComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        // The part was taken before the prefix goes; with no slash left the whole rest is removed,
        // which ends the loop.
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

std::string lexicallyNormal(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    for (std::string_view part : pathComponents(path)) {
        if (part == ".") continue;
        if (part == "..") {
            // ".." takes back only a real name: "a/../../b" gives "../b", while "/../b" gives "/b"
            // because nothing lies above the root.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string normal = absolute ? "/" : "";
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) normal += '/';
        normal += parts[index];
    }
    // "a/.." cancels out to nothing, which is written as the current folder.
    if (normal.empty()) normal = ".";
    return normal;
}

bool isSameOrInside(std::string_view path, std::string_view root) {
    root = trimmedTrailingSlashes(root);
    if (root == "/") return !path.empty() && path.front() == '/';
    // The byte after the root must be a slash, so "/ab" is not inside "/a".
    return path == root || (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/');
}

bool isStrictlyInside(std::string_view path, std::string_view root) {
    root = trimmedTrailingSlashes(root);
    if (root == "/") return path.size() > 1 && path.front() == '/';
    // Something must follow the slash, so "/a/" is not strictly inside "/a".
    return path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/';
}

std::string homeRelativeDisplay(std::string_view path, std::string_view home) {
    home = trimmedTrailingSlashes(home);
    if (home.empty() || home == "/" || !path.starts_with(home) || path.size() <= home.size() ||
        path[home.size()] != '/') {
        return std::string(path);
    }
    return "~" + std::string(path.substr(home.size()));
}

} // namespace daziru::platform
