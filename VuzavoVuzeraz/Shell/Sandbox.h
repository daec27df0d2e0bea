#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace daziru::platform {
struct PinnedItem;
}

namespace vuzavo {

// The one switch between the live machine and a fixture home (DAZIRU_HOME): the home folder
// every module resolves against, the guards that refuse writes outside the fixture home, the
// fixture Trash and the comma lists of the test hooks. Process-wide and safe from any thread.
class Sandbox {
public:
    // The canonical fixture home, or absent in live mode. Resolved once; a value that names no
    // folder (or "/") stops the process.
    static const std::optional<std::string>& fixtureHome();
    static bool isFixture() { return fixtureHome().has_value(); }
    // Whether the fixture home is laid out as a Linux home: its ".daziru-fixture/layout" file
    // holds "linux". Every module then uses its live Linux places inside that home (the process
    // reads HOME as the fixture home and the home's XDG variables as unset), writes outside it are
    // still refused, the Trash is the freedesktop one in the home and commands that would change
    // the machine stay dry runs.
    static bool isLinuxLayout();
    // Whether modules use their live places: live mode, or a fixture home in the Linux layout.
    static bool usesLivePlaces() { return !isFixture() || isLinuxLayout(); }

    // The folder that stands for the user's home: the fixture home, or the real home.
    static const std::string& home();
    // `home()` joined with a home-relative path.
    static std::string homePath(std::string_view relative);

    // Right before moving or removing an existing item: in fixture mode the item's parent folder
    // must lie inside the fixture home (the item itself may be a link; the link is what moves).
    static void guardWrite(std::string_view path);
    // Right before writing through an existing item (rewriting its contents): the whole path,
    // links included, must resolve inside the fixture home.
    static void guardRewrite(std::string_view path);
    // Right before creating an item: its nearest existing ancestor must resolve inside the
    // fixture home; a dangling link on the way is refused.
    static void guardCreate(std::string_view path);

    // Whether an open folder lies inside the fixture home (always true in live mode). Checking
    // the open folder that the act then works in leaves no gap between check and act.
    static bool admitsFolder(int folder);

    // Moves an item into the fixture Trash (".Trash" in the fixture home) under a free name
    // ("notes.txt", "notes.txt 2", ...) and returns where it now lies. Fixture mode only. In the
    // Linux layout the fixture Trash is the freedesktop Trash of the fixture home (with its info
    // files), and an item on another volume is refused rather than copied.
    // Throws std::filesystem::filesystem_error when the Trash cannot be made or the move fails (in
    // the Linux layout a FixtureTrashRefusal with the Trash's own reason);
    // an item whose folder lies outside the fixture home is refused that way too (EPERM, with a
    // log line). Across volumes the item is copied, a failed copy leaves nothing behind and
    // reports the system's error.
    static std::string moveToFixtureTrash(std::string_view path);
    // The same for an item pinned below a scanned folder.
    static std::string moveToFixtureTrash(const daziru::platform::PinnedItem& item);

    // For hooks that would change real data: true in fixture mode; otherwise writes the line
    // "test: <what> ignored, it only works together with DAZIRU_HOME" and returns false.
    static bool allowsTestHook(std::string_view what);

    // Whether a path lies inside a folder: equal to it or beginning with it followed by "/".
    static bool isInside(std::string_view path, std::string_view folder);

private:
    friend struct SandboxTestAccess;
    // Forgets the resolved homes so the next use resolves them again.
    static void forgetHomes();
};

} // namespace vuzavo
