#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace daziru::platform {

// One place reached two ways (a home behind a link, XDG folders given through one) is one place:
// an item's path is taken with every symbolic link above the item resolved, the item itself kept
// as it is, so removing a link is never taken for removing what it points to. "." and ".." and
// doubled slashes go first; a path without a leading "/" is read from the root, the empty path
// names nothing and stays empty. Folders that do not exist (yet) are kept below the deepest one
// that does, resolved.
class ParentResolver {
public:
    std::string of(std::string_view path);

private:
    // Each folder is resolved once per resolver.
    const std::string& folder(const std::string& path);

    std::map<std::string, std::string, std::less<>> folders_;
};

// The same for a single path.
std::string resolvedParentPath(std::string_view path);

} // namespace daziru::platform
