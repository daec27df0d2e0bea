#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace daziru::platform {
struct PinnedItem;
struct ScannedItem;
} // namespace daziru::platform

namespace daziru::privacy {

// The three ways the database layer fails; the code is SQLite's result code.
struct DatabaseError : std::exception {
    // itemChanged: the database, or a companion file, is not the file the scan saw (another
    // file, a link, or its folder swapped); nothing was done to it.
    enum class Kind { openFailed, statementFailed, snapshotFailed, itemChanged };
    Kind kind = Kind::statementFailed;
    std::int32_t code = 0;

    DatabaseError(Kind kind, std::int32_t code = 0) : kind(kind), code(code) {}
    static DatabaseError openFailed(std::int32_t code) { return {Kind::openFailed, code}; }
    static DatabaseError statementFailed(std::int32_t code) { return {Kind::statementFailed, code}; }
    static DatabaseError snapshotFailed() { return {Kind::snapshotFailed, 0}; }
    static DatabaseError itemChanged(); // with SQLite's "cannot open" code
    bool operator==(const DatabaseError& other) const { return kind == other.kind && code == other.code; }
    const char* what() const noexcept override;
};

// Owns one SQLite handle, closed when the object goes away. Opened in the no-mutex mode and
// used by one thread; statements wait up to three seconds for a busy database.
class SQLiteConnection {
public:
    SQLiteConnection(const std::string& path, bool readOnly, bool create);
    // The database at an item pinned below a scanned folder: the database and its "-wal",
    // "-shm" and "-journal" companions are opened from the item's open folder, never through a
    // link, and the database only while it is the file that was found (identity checked on the
    // very descriptor SQLite then uses). Read-write; throws DatabaseError (itemChanged).
    explicit SQLiteConnection(const platform::PinnedItem& database);
    ~SQLiteConnection();
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    // The first column of the first row as an integer (0 without a row); the argument, when
    // given, is bound as text to parameter 1.
    std::int64_t scalarInt(const std::string& sql, const std::optional<std::string>& argument = std::nullopt) const;
    // Runs SQL without reading results; SQLite's result code.
    int execute(const char* sql) const;
    // Whether a table of that name exists; a failing query counts as no.
    bool tableExists(const std::string& table) const;
    // Throws DatabaseError (statementFailed) unless the file reads as a database that holds
    // tables: random bytes fail as SQLite's "not a database", a file cut short as "corrupt", and
    // an empty file (no table at all, never a browser's own database) as "not a database".
    void requireSchema() const;

    sqlite3* handle() const { return handle_; }

private:
    sqlite3* handle_ = nullptr;
    int pinnedFolder_ = -1; // our copy of the pinned item's folder, open while the handle is
};

// Counts rows without touching the browser's file: the database and its "-wal", "-shm" and
// "-journal" companions are copied into a new folder of the scratch folder, the copy is read
// and the folder removed. The scratch folder must be the user's own (mode 0700, no link);
// copies are 0600.
struct DatabaseSnapshotReader {
    std::string scratchDirectory;

    // Opens a read-only snapshot and hands it to the body; throws DatabaseError.
    template <class Body>
    auto read(const std::string& database, Body&& body) const {
        using Result = decltype(body(std::declval<const SQLiteConnection&>()));
        std::optional<Result> result;
        withSnapshot(database, [&](const SQLiteConnection& connection) { result.emplace(body(connection)); });
        return std::move(*result);
    }

    // The query's value when every required table exists, 0 when one is missing; absent when
    // the database does not exist or cannot be copied, opened or queried, or is damaged
    // (requireSchema).
    std::optional<std::int64_t> count(const std::string& database, const std::vector<std::string>& requiredTables,
                                      const std::string& sql) const;
    std::optional<std::int64_t> count(const std::string& database, const std::string& table) const;

    void withSnapshot(const std::string& database, const std::function<void(const SQLiteConnection&)>& body) const;
};

// "SELECT COUNT(*) FROM "<table>"" (the name quoted as an identifier).
std::string singleTableCount(std::string_view table);

// The nine kinds of browser data cleared by deleting rows.
enum class DatabaseClearRecipe {
    chromiumHistory,
    chromiumDownloads,
    chromiumCookies,
    chromiumAutofill,
    firefoxHistory,
    firefoxDownloads,
    firefoxCookies,
    firefoxFormHistory,
    safariHistory,
};
inline constexpr std::array<DatabaseClearRecipe, 9> kAllDatabaseClearRecipes = {
    DatabaseClearRecipe::chromiumHistory, DatabaseClearRecipe::chromiumDownloads,
    DatabaseClearRecipe::chromiumCookies, DatabaseClearRecipe::chromiumAutofill,
    DatabaseClearRecipe::firefoxHistory,  DatabaseClearRecipe::firefoxDownloads,
    DatabaseClearRecipe::firefoxCookies,  DatabaseClearRecipe::firefoxFormHistory,
    DatabaseClearRecipe::safariHistory,
};
std::string_view rawValue(DatabaseClearRecipe recipe);
std::optional<DatabaseClearRecipe> databaseClearRecipeFromRawValue(std::string_view raw);

struct ClearStep {
    std::vector<std::string> tables; // the step runs only when all of them exist
    std::string sql;
    bool operator==(const ClearStep&) const = default;
};

// Whether clearing by `clearing` also deletes rows that `counted` counts: Firefox's history
// takes the download records of the places it removes.
bool takesRowsOf(DatabaseClearRecipe clearing, DatabaseClearRecipe counted);

std::vector<std::string> countTables(DatabaseClearRecipe recipe);
std::string countQuery(DatabaseClearRecipe recipe);
std::vector<ClearStep> steps(DatabaseClearRecipe recipe);

namespace DatabaseCleaner {

// Clears the live database by the recipe in one immediate transaction, then compacts it and
// truncates its write-ahead log. Returns the rows counted before clearing. Throws DatabaseError
// when the database cannot be opened or is damaged (requireSchema; the file is left as it is),
// the transaction not begun (a browser holding it), a step or the commit fails; after a failed
// step or commit nothing is removed.
std::int64_t clear(const std::string& database, DatabaseClearRecipe recipe);
// The same for the database the scan recorded, reached below the folder the scan pinned and
// opened as SQLiteConnection(const PinnedItem&) does: a database that is no longer that file, or
// is a link, or whose companion is one, is refused (itemChanged) and left as it is.
std::int64_t clear(const platform::ScannedItem& database, DatabaseClearRecipe recipe);

} // namespace DatabaseCleaner

} // namespace daziru::privacy
