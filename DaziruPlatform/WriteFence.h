#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace daziru::platform {

// A process-wide fence for the platform's own removals and Trash moves. While a root is set (a
// fixture home laid out as a Linux home, whose live layers write through these calls), an item
// whose folder does not lie inside the root is refused with a log line instead of being touched,
// and only a Trash inside the root is used.
void fenceWritesTo(std::optional<std::string> root);
// The canonical root, when one is set.
std::optional<std::string> writeFence();

// Whether an item in the open folder may be written: always true without a fence. A refusal
// writes "sandbox: write refused outside the fixture home: <path>".
bool fenceAdmits(int folder, std::string_view path);
// The same for a path that need not exist yet: its nearest existing folder must lie inside.
bool fenceAdmitsPath(std::string_view path);

} // namespace daziru::platform
