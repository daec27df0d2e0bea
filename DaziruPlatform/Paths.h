#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace daziru::platform {

// The one set of lexical path helpers: nothing here touches the file system or follows links.
// Paths are absolute, "/"-separated byte strings.

// `base` and `name` joined by one "/": "/a" + "b" is "/a/b", "/" + "b" is "/b", "/a/" + "b" is
// "/a/b". An empty name gives the base.
std::string joinPath(std::string_view base, std::string_view name);

// The non-empty components between slashes: "/a//b/" is {"a", "b"}; "." and ".." are kept as they stand.
std::vector<std::string_view> pathComponents(std::string_view path);

// Without trailing "/" (the root stays "/").
std::string withoutTrailingSlashes(std::string_view path);
// The same as a view into `path`.
std::string_view trimmedTrailingSlashes(std::string_view path);

// The last component, trailing "/" ignored: "/a/b/" is "b", "name" is "name". The root and the
// empty path have none (""), so a caller that needs a named item refuses them by the empty name.
std::string_view lastPathComponent(std::string_view path);
// The same, except that the root names itself ("/"): for a name to show, where the root is a
// place of its own (a volume, a leftover at the top).
std::string_view lastPathComponentOrRoot(std::string_view path);
// The one extension rule: what follows the last dot of the last component, "" when it has no dot
// or only a leading one (".profile"): "/a/Editor.APP/" is "APP", "name." is "".
std::string_view pathExtension(std::string_view path);
// The last component without its extension and that dot: "/a/report.tar.gz" is "report.tar".
std::string_view withoutExtension(std::string_view path);
// The folder that holds the last component, trailing "/" ignored: "/a/b/" is "/a", "/a" and "/"
// are "/", a name without "/" is ".".
std::string parentPath(std::string_view path);

// "." and empty components dropped, ".." taking back the component before it (never above the
// root); no trailing "/". "/a//b/./c/../d/" is "/a/b/d".
std::string lexicallyNormal(std::string_view path);

// Whether `path` is `root` or lies below it: equal, or beginning with the root followed by "/".
// Both are compared as given; normalise first where they may carry "." or "..".
bool isSameOrInside(std::string_view path, std::string_view root);
// Whether `path` lies strictly below `root`.
bool isStrictlyInside(std::string_view path, std::string_view root);

// A path as the user reads it: "~/rest" for a path that begins with the home folder and "/"; any
// other path, the home folder itself included, whole.
std::string homeRelativeDisplay(std::string_view path, std::string_view home);

} // namespace daziru::platform
