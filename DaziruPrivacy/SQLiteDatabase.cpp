/*
 * Counts and clears rows in browser databases through SQLite. Counting works on a private copy:
 * the database and its companions are copied into a fresh scratch folder, opened read-only,
 * queried and removed. Clearing works on the real file, running a recipe's steps in one
 * transaction and compacting afterwards. A scanned database is reached through an open folder
 * descriptor, which a process-wide table links to the expected name and identity; SQLite's
 * replaced open call consults that table, so an entry must exist from before the open until after
 * the close. Failures travel as DatabaseError with an SQLite code.
 */
#include "DaziruPrivacy/SQLiteDatabase.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/FileTime.h"
#include "DaziruPlatform/PinnedScan.h"
#include "DaziruPlatform/WriteFence.h"
#include "DaziruPrivacy/Environment.h"
#include "DaziruPrivacy/Support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sqlite3.h>

namespace daziru::privacy {

namespace {

// How long SQLite keeps retrying on a locked database before a call returns SQLITE_BUSY; both
// constructors set it.
constexpr int busyTimeoutMilliseconds = 3000;
// Snapshot folders older than this were left by a process that ended before removing them.
constexpr auto abandonedAfter = std::chrono::hours(1);

// Makes the name of a snapshot folder: 16 random bytes as 36 upper-case characters, with the
// version and variant bits of a random UUID. The form must keep matching looksLikeUUID, or
// sweepAbandoned would no longer recognise leftover folders.
std::string newUUID() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // asks for the rest until the array is full.
        ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    // The high four bits become 4, the version: 0xAB turns into 0x4B. In byte 8 the top two bits
    // become binary 10, the variant: 0xFF turns into 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::array<char, 37> text{};
    std::snprintf(text.data(), text.size(), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
                  bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text.data();
}

bool looksLikeUUID(std::string_view name) {
    if (name.size() != 36) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // A dash must stand at exactly the four expected places: one elsewhere fails, and so does
        // a digit where a dash belongs.
        if (dash != (name[i] == '-')) return false;
        if (!dash && !std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

// Removes snapshot folders that a crashed process left behind, once per scratch folder and
// process; recent ones may belong to a count still running elsewhere.
void sweepAbandoned(const std::string& scratch) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
        std::lock_guard lock(mutex);
        // insert reports false for a folder already in the set, so later callers return at once.
        // The lock ends with this block and is not held while folders are being deleted.
        if (!swept.insert(scratch).second) return;
    }
    auto now = std::chrono::system_clock::now();
    for (const std::string& child : FileUtilities::children(scratch)) {
        struct stat info {};
        // lstat does not follow links, so a link with a fitting name is not taken for a folder.
        // Files and folders with other names stay untouched.
        if (!looksLikeUUID(lastPathComponent(child)) || ::lstat(child.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            continue;
        }
        auto modified = platform::fileTime(info.st_mtim);
        // A folder last modified 61 minutes ago is removed, one modified 59 minutes ago stays.
        if (now - modified > abandonedAfter) platform::removeTree(child);
    }
}

// The scratch folder, made when missing, as an open descriptor; refused when it is a link,
// not a folder or not the user's own. A folder of ours that others could read is closed up.
platform::FileDescriptor openScratch(const std::string& scratch) {
    if (platform::makeFolders(parentPath(scratch), 0700)) return {};
    // The fence is asked about the path before the folder is made, and again below about the
    // descriptor, since the path may lead elsewhere by the time it is opened.
    if (!platform::fenceAdmitsPath(scratch)) return {};
    // An existing entry is accepted here because the open and the checks on the descriptor decide
    // whether it will do.
    if (::mkdir(scratch.c_str(), 0700) != 0 && errno != EEXIST) return {};
    platform::FileDescriptor folder(::open(scratch.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return {};
    // Where the open folder really is, whatever was swapped in on the way to it.
    if (!platform::fenceAdmits(folder.get(), scratch)) return {};
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return {};
    // Only group and other bits matter: 0755 & 077 is 055, so the mode is tightened to 0700, while
    // 0700 gives 0 and is left alone. If the change fails, the folder is refused.
    if ((info.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0) return {};
    return folder;
}

// Copies a regular file into the folder under the name, private to the user.
bool copyInto(const std::string& source, int folder, const std::string& name) {
    // O_NONBLOCK keeps the open from waiting when the source is a named pipe; the check for a
    // regular file then turns it away. The database's access time is left alone where possible, so
    // counting does not look like use.
    platform::FileDescriptor input(
        platform::openLeavingAccessTime(source, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!input || ::fstat(input.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // O_EXCL makes an existing name a failure instead of writing into a file that is already
    // there.
    platform::FileDescriptor output(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!output) return false;
    bool fallback = false;
    for (;;) {
        // With null offsets the call reads and moves the position of both descriptors. One call
        // copies at most 1 GiB, so it repeats until 0 marks the end of the input.
        ssize_t copied = ::copy_file_range(input.get(), nullptr, output.get(), nullptr, 1 << 30, 0);
        if (copied == 0) return true;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        // These errors mean that the kernel or the file systems cannot copy this way, so plain
        // reads and writes take over. Others, such as a full disk, would hit the fallback as well
        // and end the copy.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            fallback = true;
        }
        break;
    }
    if (!fallback) return false;
    // Both positions stand where copy_file_range left them, so the loop carries on from there and
    // needs no seek, even after a partial copy.
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        ssize_t got = ::read(input.get(), buffer.data(), buffer.size());
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take less than it was given, so the rest of the block is offered again from
        // the first unwritten byte.
        for (ssize_t written = 0; written < got;) {
            ssize_t put = ::write(output.get(), buffer.data() + written, static_cast<std::size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            written += put;
        }
    }
}

// Databases opened from a pinned folder. SQLite is handed "/proc/self/fd/<folder>/<name>": the
// kernel walks into the open folder itself, whatever its path leads to by now, and SQLite names
// the "-wal", "-shm" and "-journal" companions after it, so they are reached the same way. Its
// own path resolution is switched off for these (the "daziru-pinned" file system below returns
// the name as it is, rather than reading the /proc link back as a path), and its "open" call is
// replaced so that a name below a registered folder is opened with openat(O_NOFOLLOW) and
// checked on the descriptor SQLite then uses: a regular file, and for the database the very
// file the scan saw. Anything else goes to the system's open unchanged.
struct PinnedOpens {
    std::mutex mutex;
    // Keyed by the descriptor number that appears in the path given to SQLite. A number is free
    // for reuse once closed, so an entry is erased before its descriptor is closed.
    std::map<int, std::pair<std::string, platform::FileIdentity>> folders; // folder -> database name, identity
};

PinnedOpens& pinnedOpens() {
    // Allocated once and never destroyed, so a connection that closes while the process exits
    // still finds the mutex and the map.
    static auto* opens = new PinnedOpens;
    return *opens;
}

using OpenCall = int (*)(const char*, int, int);
// Set before pinnedOpen is installed, so pinnedOpen can call it without testing for null.
std::atomic<OpenCall> systemOpen{nullptr};
// Tells the pinned constructor that pinnedOpen itself turned a file away, which SQLite's result
// code alone does not show. It is per thread because SQLite calls open on the thread that opens
// the connection.
thread_local bool refusedOpen = false;
constexpr std::string_view descriptorFolders = "/proc/self/fd/";

// Stands in for open in SQLite's "unix" file system, so ordinary connections pass through it too.
// From "/proc/self/fd/7/History-wal" it takes folder 7 and name "History-wal"; if 7 is registered,
// the name is opened relative to that descriptor. Paths that do not parse, or whose folder is not
// registered, reach the system's open as they came.
int pinnedOpen(const char* path, int flags, int mode) {
    std::string_view text(path ? path : "");
    if (text.starts_with(descriptorFolders)) {
        auto rest = text.substr(descriptorFolders.size());
        auto slash = rest.find('/');
        int folder = -1;
        // Without a slash the range is empty and the parse fails, so the folder path alone goes to
        // the system's open.
        auto parsed = std::from_chars(rest.data(), rest.data() + (slash == std::string_view::npos ? 0 : slash), folder);
        std::optional<std::pair<std::string, platform::FileIdentity>> expected;
        // The number must fill the whole part before the slash: "7x/History" stops parsing at the
        // x and is not treated as pinned.
        if (slash != std::string_view::npos && slash > 0 && parsed.ec == std::errc() &&
            parsed.ptr == rest.data() + slash) {
            std::lock_guard lock(pinnedOpens().mutex);
            auto found = pinnedOpens().folders.find(folder);
            // The entry is copied out, so the lock is not held while files are opened.
            if (found != pinnedOpens().folders.end()) expected = found->second;
        }
        if (expected) {
            std::string name(rest.substr(slash + 1));
            // The name must lie directly in the pinned folder; a further slash would let it lead
            // through another one.
            if (name.empty() || name.find('/') != std::string::npos) {
                refusedOpen = true;
                errno = EACCES;
                return -1;
            }
            int fd = ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
            if (fd < 0) {
                // ELOOP means the name is a link, which counts as a refusal. Other errors are
                // passed on as they are, since a missing "-wal" or "-journal" is normal.
                if (errno == ELOOP) refusedOpen = true;
                return -1;
            }
            struct stat info {};
            bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
            // Only the database has an identity to match. Companions may be created or replaced by
            // SQLite while it works, so for them being a regular file is enough.
            if (ok && name == expected->first) {
                ok = platform::identityOf(fd) == std::optional(expected->second);
            }
            if (!ok) {
                ::close(fd);
                refusedOpen = true;
                errno = ESTALE;
                return -1;
            }
            return fd;
        }
    }
    return systemOpen.load()(path, flags, mode);
}

// The size includes the closing zero, so a name of 10 characters needs room for 11; a longer one
// is refused, not cut short.
int verbatimPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    std::size_t length = std::strlen(name);
    if (size <= 0 || length + 1 > static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

// Sets up the pinned file system on the first call and returns its name. The result is kept for
// the whole process: after a failure it stays null, and each later pinned connection fails to
// open.
const char* pinnedFileSystem() {
    static const char* name = [] {
        ::sqlite3_initialize();
        sqlite3_vfs* unix = ::sqlite3_vfs_find("unix");
        if (!unix || !unix->xGetSystemCall || !unix->xSetSystemCall) return static_cast<const char*>(nullptr);
        // The original call is fetched before the replacement goes in; asked for afterwards, it
        // would be pinnedOpen, which would then call itself.
        systemOpen = reinterpret_cast<OpenCall>(unix->xGetSystemCall(unix, "open"));
        // The copy keeps the behaviour of "unix" apart from the name and the path handling. It is
        // never freed, because SQLite keeps the pointer once it is registered. Registering with 0
        // leaves the default file system as it was.
        auto* pinned = new sqlite3_vfs(*unix);
        pinned->zName = "daziru-pinned";
        pinned->pNext = nullptr;
        pinned->xFullPathname = verbatimPathname;
        if (!systemOpen.load() ||
            unix->xSetSystemCall(unix, "open", reinterpret_cast<sqlite3_syscall_ptr>(pinnedOpen)) != SQLITE_OK ||
            ::sqlite3_vfs_register(pinned, 0) != SQLITE_OK) {
            return static_cast<const char*>(nullptr);
        }
        return "daziru-pinned";
    }();
    return name;
}

// Builds one step per table, in the order given. Each step names just its own table, so clearWith
// can skip a missing one and still empty the others.
std::vector<ClearStep> wipe(std::initializer_list<std::string_view> tables) {
    std::vector<ClearStep> result;
    for (std::string_view table : tables) {
        result.push_back({{std::string(table)}, "DELETE FROM \"" + std::string(table) + "\""});
    }
    return result;
}

// The same table serves both directions, from recipe to raw value and back, so the names must stay
// distinct.
constexpr std::array<std::string_view, 9> recipeNames = {
    "chromiumHistory",  "chromiumDownloads", "chromiumCookies",    "chromiumAutofill", "firefoxHistory",
    "firefoxDownloads", "firefoxCookies",    "firefoxFormHistory", "safariHistory",
};

} // namespace

const char* DatabaseError::what() const noexcept {
    switch (kind) {
    case Kind::openFailed:
        return "the database could not be opened";
    case Kind::statementFailed:
        return "a database statement failed";
    case Kind::snapshotFailed:
        return "the database could not be copied";
    case Kind::itemChanged:
        return "the database is not the file that was scanned";
    }
    return "database error";
}

// With readOnly set, create has no effect. SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking, so
// two threads must not use one connection at the same time.
SQLiteConnection::SQLiteConnection(const std::string& path, bool readOnly, bool create) {
    int flags = SQLITE_OPEN_NOMUTEX;
    if (readOnly) {
        flags |= SQLITE_OPEN_READONLY;
    } else {
        flags |= SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    }
    sqlite3* handle = nullptr;
    int rc = ::sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    if (rc != SQLITE_OK || !handle) {
        // SQLite can return a handle even when the open fails. It is closed here because the
        // destructor does not run for an object whose constructor throws.
        if (handle) ::sqlite3_close_v2(handle);
        throw DatabaseError::openFailed(rc);
    }
    handle_ = handle;
    ::sqlite3_busy_timeout(handle_, busyTimeoutMilliseconds);
}

// The code is what makes causeOf report such a failure as changed since the scan.
DatabaseError DatabaseError::itemChanged() { return {Kind::itemChanged, SQLITE_CANTOPEN}; }

// Opens the scanned database for reading and writing through its already open folder. The order
// matters: check the files, duplicate the folder descriptor, register it, and then let SQLite
// open, since pinnedOpen treats an unregistered folder like any other path.
SQLiteConnection::SQLiteConnection(const platform::PinnedItem& database) {
    const char* fileSystem = pinnedFileSystem();
    if (!fileSystem) throw DatabaseError::openFailed(SQLITE_CANTOPEN);
    // The companions are looked at first, so that one put there as a link is reported as such.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        struct stat info {};
        std::string name = database.name + suffix;
        if (::fstatat(database.parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // The empty suffix is the database itself and must be there. A companion may be
            // missing, but another error in looking at it counts as a change.
            if (*suffix == 0 || errno != ENOENT) throw DatabaseError::itemChanged();
            continue;
        }
        if (!S_ISREG(info.st_mode)) throw DatabaseError::itemChanged();
    }
    // The connection holds its own duplicate, so it does not depend on how long the caller keeps
    // the pinned item. SQLite may open companions well after this constructor ends.
    pinnedFolder_ = ::fcntl(database.parent.get(), F_DUPFD_CLOEXEC, 0);
    if (pinnedFolder_ < 0) throw DatabaseError::openFailed(SQLITE_CANTOPEN);
    {
        std::lock_guard lock(pinnedOpens().mutex);
        pinnedOpens().folders[pinnedFolder_] = {database.name, database.identity};
    }
    std::string path = std::string(descriptorFolders) + std::to_string(pinnedFolder_) + "/" + database.name;
    sqlite3* handle = nullptr;
    // Cleared first, so that a refusal from an earlier open on this thread is not taken for one of
    // this open.
    refusedOpen = false;
    // Without SQLITE_OPEN_CREATE, a database that has vanished gives an error and no empty one is
    // made in its place.
    int rc = ::sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_READWRITE, fileSystem);
    if (rc != SQLITE_OK || !handle) {
        if (handle) ::sqlite3_close_v2(handle);
        bool refused = refusedOpen;
        {
            // What the destructor would do is done by hand here, as it will not run. The entry
            // goes before the close, since another thread could be given the same number right
            // after it.
            std::lock_guard lock(pinnedOpens().mutex);
            pinnedOpens().folders.erase(pinnedFolder_);
        }
        ::close(pinnedFolder_);
        pinnedFolder_ = -1;
        throw refused ? DatabaseError::itemChanged() : DatabaseError::openFailed(rc);
    }
    handle_ = handle;
    ::sqlite3_busy_timeout(handle_, busyTimeoutMilliseconds);
}

// SQLite is closed first because closing can still touch the companion files, which needs the
// folder registered and open. Then the entry is erased, and the descriptor is closed last.
SQLiteConnection::~SQLiteConnection() {
    ::sqlite3_close_v2(handle_);
    if (pinnedFolder_ >= 0) {
        {
            std::lock_guard lock(pinnedOpens().mutex);
            pinnedOpens().folders.erase(pinnedFolder_);
        }
        ::close(pinnedFolder_);
    }
}

// Returns the first column of the first row, or 0 when there is no row. The optional argument
// fills the first placeholder. Errors in preparing or stepping are thrown after the statement has
// been finalized.
std::int64_t SQLiteConnection::scalarInt(const std::string& sql, const std::optional<std::string>& argument) const {
    sqlite3_stmt* statement = nullptr;
    int rc = ::sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr);
    // SQLite reports success with a null statement for text that holds no SQL, so both are tested.
    if (rc != SQLITE_OK || !statement) {
        ::sqlite3_finalize(statement);
        throw DatabaseError::statementFailed(rc);
    }
    if (argument) ::sqlite3_bind_text(statement, 1, argument->c_str(), -1, SQLITE_TRANSIENT);
    rc = ::sqlite3_step(statement);
    std::int64_t value = 0;
    if (rc == SQLITE_ROW) {
        value = ::sqlite3_column_int64(statement, 0);
    } else if (rc != SQLITE_DONE) {
        ::sqlite3_finalize(statement);
        throw DatabaseError::statementFailed(rc);
    }
    ::sqlite3_finalize(statement);
    return value;
}

// Returns SQLite's result code and does not throw, which lets clearWith roll back after one
// failure and ignore another.
int SQLiteConnection::execute(const char* sql) const { return ::sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr); }

// A failing query counts as a missing table. Callers run requireSchema first, so an unreadable
// database surfaces there as an error and not as a lack of tables.
bool SQLiteConnection::tableExists(const std::string& table) const {
    try {
        return scalarInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?", table) > 0;
    } catch (const DatabaseError&) {
        return false;
    }
}

// SQLite opens a file lazily and takes an empty one for a valid database without tables. This
// first query makes it read the file, and a count of zero is reported as SQLITE_NOTADB, which
// causeOf calls damaged.
void SQLiteConnection::requireSchema() const {
    if (scalarInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'") == 0)
        throw DatabaseError::statementFailed(SQLITE_NOTADB);
}

// Runs the body on a private copy, so counting neither locks nor changes the browser's file.
// Locals are destroyed in reverse order: the connection closes first, then the folder is removed,
// also when the body throws.
void DatabaseSnapshotReader::withSnapshot(const std::string& database,
                                          const std::function<void(const SQLiteConnection&)>& body) const {
    platform::FileDescriptor scratch = openScratch(scratchDirectory);
    if (!scratch) throw DatabaseError::snapshotFailed();
    sweepAbandoned(scratchDirectory);
    std::string name = newUUID();
    // An existing entry of that name is a failure, so a snapshot does not land in a folder that
    // holds something else.
    if (::mkdirat(scratch.get(), name.c_str(), 0700) != 0) throw DatabaseError::snapshotFailed();
    std::string folderPath = joinPath(scratchDirectory, name);
    struct Remover {
        std::string path;
        ~Remover() { platform::removeTree(path); }
    } remover{folderPath};
    platform::FileDescriptor folder(
        ::openat(scratch.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::string fileName = lastPathComponent(database);
    if (!folder || !copyInto(database, folder.get(), fileName)) throw DatabaseError::snapshotFailed();
    // Recent commits may so far exist only in the "-wal" file. The copies keep the pattern
    // "History" and "History-wal", because SQLite finds companions by name.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::string companion = database + suffix;
        if (FileUtilities::exists(companion)) (void)copyInto(companion, folder.get(), fileName + suffix);
    }
    SQLiteConnection connection(joinPath(folderPath, fileName), true, false);
    body(connection);
}

// Tells two cases apart: no value means that the database is missing or could not be read, while 0
// also stands for one that lacks a required table.
std::optional<std::int64_t> DatabaseSnapshotReader::count(const std::string& database,
                                                          const std::vector<std::string>& requiredTables,
                                                          const std::string& sql) const {
    if (!FileUtilities::exists(database)) return std::nullopt;
    try {
        return read(database, [&](const SQLiteConnection& connection) -> std::int64_t {
            connection.requireSchema();
            for (const std::string& table : requiredTables) {
                if (!connection.tableExists(table)) return 0;
            }
            return connection.scalarInt(sql);
        });
    } catch (const DatabaseError&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> DatabaseSnapshotReader::count(const std::string& database, const std::string& table) const {
    return count(database, {table}, singleTableCount(table));
}

std::string singleTableCount(std::string_view table) { return "SELECT COUNT(*) FROM \"" + std::string(table) + "\""; }

std::string_view rawValue(DatabaseClearRecipe recipe) { return daziru::platform::enumName(recipeNames, recipe); }
std::optional<DatabaseClearRecipe> databaseClearRecipeFromRawValue(std::string_view raw) {
    return daziru::platform::enumFromName<DatabaseClearRecipe>(recipeNames, raw);
}

// The Firefox history steps delete the annotations of removed places, and the download count is
// taken from annotations. The reverse does not hold, so the order of the arguments matters.
bool takesRowsOf(DatabaseClearRecipe clearing, DatabaseClearRecipe counted) {
    return clearing == DatabaseClearRecipe::firefoxHistory && counted == DatabaseClearRecipe::firefoxDownloads;
}

// Tables that must exist before countQuery can run. countQuery takes the first one for its default
// case, so each recipe needs at least one here.
std::vector<std::string> countTables(DatabaseClearRecipe recipe) {
    switch (recipe) {
    case DatabaseClearRecipe::chromiumHistory:
        return {"urls"};
    case DatabaseClearRecipe::chromiumDownloads:
        return {"downloads"};
    case DatabaseClearRecipe::chromiumCookies:
        return {"cookies"};
    case DatabaseClearRecipe::chromiumAutofill:
        return {"autofill"};
    case DatabaseClearRecipe::firefoxHistory:
        return {"moz_historyvisits"};
    case DatabaseClearRecipe::firefoxDownloads:
        return {"moz_annos", "moz_anno_attributes"};
    case DatabaseClearRecipe::firefoxCookies:
        return {"moz_cookies"};
    case DatabaseClearRecipe::firefoxFormHistory:
        return {"moz_formhistory"};
    case DatabaseClearRecipe::safariHistory:
        return {"history_items"};
    }
    return {};
}

std::string countQuery(DatabaseClearRecipe recipe) {
    switch (recipe) {
    case DatabaseClearRecipe::firefoxHistory:
        // Counts pages, not visits: rows with place_id 7, 7 and 9 give 2.
        return "SELECT COUNT(DISTINCT place_id) FROM moz_historyvisits";
    case DatabaseClearRecipe::firefoxDownloads:
        // Counts one annotation name only, while the clearing step removes all names beginning
        // with "downloads/", so the count can be lower than the number of rows deleted.
        return "SELECT COUNT(*) FROM moz_annos WHERE anno_attribute_id IN (SELECT id FROM moz_anno_attributes WHERE "
               "name = 'downloads/destinationFileURI')";
    default:
        return singleTableCount(countTables(recipe).front());
    }
}

// The statements of a recipe in the order they must run, each with the tables it touches;
// clearWith leaves out a step when one of them is missing.
std::vector<ClearStep> steps(DatabaseClearRecipe recipe) {
    switch (recipe) {
    case DatabaseClearRecipe::chromiumHistory:
        return wipe({"visits", "visit_source", "keyword_search_terms", "segment_usage", "segments",
                     "content_annotations", "context_annotations", "clusters_and_visits", "clusters",
                     "cluster_keywords", "cluster_visit_duplicates", "visited_links", "urls"});
    case DatabaseClearRecipe::chromiumDownloads:
        return wipe({"downloads_url_chains", "downloads_slices", "downloads"});
    case DatabaseClearRecipe::chromiumCookies:
        return wipe({"cookies"});
    case DatabaseClearRecipe::chromiumAutofill:
        return wipe({"autofill"});
    // Bookmarked pages survive a history clear. With places 1, 2 and 3 and a bookmark on 2, places
    // 1 and 3 go and 2 stays with its visit data reset. Annotations and origins come last, because
    // they are judged by which places are left.
    case DatabaseClearRecipe::firefoxHistory: {
        auto result = wipe({"moz_historyvisits", "moz_inputhistory"});
        // The test for NULL is needed: in SQL, NOT IN against a list that holds a NULL is never
        // true, so a single bookmark row without a place would keep every place from being
        // deleted.
        result.push_back(
            {{"moz_places", "moz_bookmarks"},
             "DELETE FROM moz_places WHERE id NOT IN (SELECT fk FROM moz_bookmarks WHERE fk IS NOT NULL)"});
        // After the deletion above, the places left are the bookmarked ones; they lose their visit
        // count and last visit date.
        result.push_back({{"moz_places"}, "UPDATE moz_places SET visit_count = 0, last_visit_date = NULL"});
        result.push_back(
            {{"moz_annos", "moz_places"}, "DELETE FROM moz_annos WHERE place_id NOT IN (SELECT id FROM moz_places)"});
        result.push_back(
            {{"moz_origins", "moz_places"},
             "DELETE FROM moz_origins WHERE id NOT IN (SELECT origin_id FROM moz_places WHERE origin_id IS "
             "NOT NULL)"});
        return result;
    }
    case DatabaseClearRecipe::firefoxDownloads:
        return {{{"moz_annos", "moz_anno_attributes"},
                 "DELETE FROM moz_annos WHERE anno_attribute_id IN ("
                 "SELECT id FROM moz_anno_attributes WHERE name LIKE 'downloads/%')"}};
    case DatabaseClearRecipe::firefoxCookies:
        return wipe({"moz_cookies"});
    case DatabaseClearRecipe::firefoxFormHistory:
        return wipe({"moz_history_to_sources", "moz_sources", "moz_formhistory"});
    case DatabaseClearRecipe::safariHistory:
        return wipe({"history_visits", "history_items"});
    }
    return {};
}

namespace DatabaseCleaner {

namespace {

// Runs the recipe as one unit: either the steps that apply are all committed or the database keeps
// its rows. The returned number comes from countQuery before the deletion, so clearing Chromium
// history reports the rows in "urls", not the sum over its 13 tables.
std::int64_t clearWith(const SQLiteConnection& connection, DatabaseClearRecipe recipe) {
    // A damaged file is left as it is: the compaction below would write a new database over it.
    connection.requireSchema();
    auto allExist = [&](const std::vector<std::string>& tables) {
        for (const std::string& table : tables) {
            if (!connection.tableExists(table)) return false;
        }
        return true;
    };
    std::int64_t count = 0;
    if (allExist(countTables(recipe))) {
        // The count only informs the caller, so a failure here gives 0 and does not stop the
        // clear.
        try {
            count = connection.scalarInt(countQuery(recipe));
        } catch (const DatabaseError&) {
            count = 0;
        }
    }
    // Takes the write lock at once, so a database in use by another program shows up before
    // anything is deleted, after waiting up to the busy timeout.
    if (int rc = connection.execute("BEGIN IMMEDIATE"); rc != SQLITE_OK) throw DatabaseError::statementFailed(rc);
    for (const ClearStep& step : steps(recipe)) {
        // Browser versions differ in their tables, so a step whose tables are not all present is
        // passed over, not treated as an error.
        if (!allExist(step.tables)) continue;
        if (int rc = connection.execute(step.sql.c_str()); rc != SQLITE_OK) {
            connection.execute("ROLLBACK");
            throw DatabaseError::statementFailed(rc);
        }
    }
    // A commit that fails as busy leaves the transaction open, hence the rollback. VACUUM cannot
    // run inside a transaction, so the compaction has to wait until this has succeeded.
    if (int rc = connection.execute("COMMIT"); rc != SQLITE_OK) {
        connection.execute("ROLLBACK");
        throw DatabaseError::statementFailed(rc);
    }
    // The rows are gone once committed: a compaction that fails (a reader holding the file)
    // leaves free pages behind but does not undo the clear, so it is not reported as a failure.
    (void)connection.execute("VACUUM");
    (void)connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    return count;
}

} // namespace

// Opens by path for writing without creating, so a missing database throws and is not replaced by
// an empty one.
std::int64_t clear(const std::string& database, DatabaseClearRecipe recipe) {
    SQLiteConnection connection(database, false, false);
    return clearWith(connection, recipe);
}

// Clears only the file the scan saw: it is reached anew from the scanned record and opened through
// its pinned folder.
std::int64_t clear(const platform::ScannedItem& database, DatabaseClearRecipe recipe) {
    if (database.identity.type != S_IFREG) throw DatabaseError::itemChanged();
    auto item = platform::reachScanned(database);
    if (!item) {
        // A file that is gone and one that was replaced differ in kind, but both carry
        // SQLITE_CANTOPEN, so causeOf reports either as changed.
        if (item.error().kind == platform::RemovalErrorKind::missing) throw DatabaseError::openFailed(SQLITE_CANTOPEN);
        throw DatabaseError::itemChanged();
    }
    SQLiteConnection connection(*item);
    return clearWith(connection, recipe);
}

} // namespace DatabaseCleaner

} // namespace daziru::privacy
