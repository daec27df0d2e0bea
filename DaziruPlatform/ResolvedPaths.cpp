/*
 * Resolves an item's parent folder and joins the item's own name back on unresolved. When a folder
 * cannot be resolved, the lookup climbs to its parent, then appends the names again on the way
 * back, caching each level.
 */
#include "DaziruPlatform/ResolvedPaths.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Paths.h"

namespace daziru::platform {

std::string ParentResolver::of(std::string_view path) {
    if (path.empty()) return {};
    const std::string normal = lexicallyNormal(path.front() == '/' ? std::string(path) : "/" + std::string(path));
    if (normal == "/") return normal;
    return joinPath(folder(parentPath(normal)), lastPathComponent(normal));
}

const std::string& ParentResolver::folder(const std::string& path) {
    if (auto found = folders_.find(path); found != folders_.end()) return found->second;
    std::string resolved;
    if (auto real = realPath(path)) {
        resolved = std::move(*real);
    } else if (path == "/") {
        resolved = path;
    } else {
        // If /a/b resolves to /c but /a/b/x does not resolve, /a/b/x becomes /c/x. The climb ends
        // at "/" at the latest.
        resolved = joinPath(folder(parentPath(path)), lastPathComponent(path));
    }
    return folders_.emplace(path, std::move(resolved)).first->second;
}

std::string resolvedParentPath(std::string_view path) { return ParentResolver().of(path); }

} // namespace daziru::platform
