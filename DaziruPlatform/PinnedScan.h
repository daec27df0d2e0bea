#pragma once

#include "DaziruPlatform/Expected.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/ScannedItem.h"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace daziru::platform {

// The one way every engine acts on what it scanned: record the item with the folder it was found
// below (identities of both), reach it later only through that folder opened again and checked,
// and act beneath it by descriptor.

// Records the item at the path below the root as it is now; nothing when the path does not lie
// strictly below the root or either cannot be examined.
std::optional<ScannedItem> recordScanned(const std::string& root, const std::string& path);

// The recorded item, reached again: the root opened and checked against its identity, then the
// item found below it without following any link and checked against its own (rootChanged,
// itemChanged, missing, ...).
Expected<PinnedItem, RemovalError> reachScanned(const ScannedItem& item);

// Opens the pinned item itself (never a link: O_NOFOLLOW is added) and checks that the open file
// is the one that was found.
Expected<FileDescriptor, RemovalError> openPinned(const PinnedItem& item, int flags);

// writeFileAtomically (FileSystem.h) inside an open folder (one that may be open for paths
// only): the name is one entry of it, and what lies at that name now (a link too) is replaced, never written through.
std::error_code writeFileAtomicallyAt(int folder, const std::string& name, std::string_view contents,
                                      unsigned mode = 0600);

} // namespace daziru::platform
