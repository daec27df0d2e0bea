#pragma once

#include <string>
#include <vector>

namespace daziru::platform {

// The names in a folder (hidden ones included, "." and ".." not), sorted by bytes so that
// callers find things in the same order on every file system. Empty when the folder is
// missing or cannot be listed.
std::vector<std::string> sortedFolderEntries(const std::string& folder);

} // namespace daziru::platform
