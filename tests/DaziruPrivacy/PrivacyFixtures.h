#pragma once

// Browser profiles and databases built in a temporary folder for the privacy engine's tests.

#include "DaziruPrivacy/Environment.h"
#include "DaziruPrivacy/SQLiteDatabase.h"
#include "tests/Support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace daziru::privacy::test {

// Creates (or opens) a database and runs the SQL in it.
inline void makeDatabase(const std::filesystem::path& path, const std::string& sql, bool writeAheadLog = false) {
    std::filesystem::create_directories(path.parent_path());
    SQLiteConnection connection(path.string(), false, true);
    if (writeAheadLog) connection.execute("PRAGMA journal_mode=WAL");
    if (connection.execute(("BEGIN;" + sql + "COMMIT;").c_str()) != 0)
        throw std::runtime_error("fixture SQL failed: " + sql);
}

inline std::int64_t rowCount(const std::filesystem::path& path, const std::string& table) {
    SQLiteConnection connection(path.string(), true, false);
    return connection.scalarInt(singleTableCount(table));
}

// A home whose browsers and traces lie in the Linux places below it.
inline PrivacyEnvironment linuxEnvironment(const daziru::test::TempDir& tmp) {
    PrivacyEnvironment environment;
    environment.home = (tmp / "home").string();
    // An empty stand-in for "/": this machine's autostart entries and units stay out.
    environment.systemRoot = (tmp / "system").string();
    environment.userTemporaryDirectory = (tmp / "tmp").string();
    environment.scratchDirectory = (tmp / "home/.cache/VuzavoVuzeraz/DaziruPrivacy").string();
    environment.userID = 1000;
    environment.linuxPlaces = LinuxPlaces{(tmp / "home/.config").string(), (tmp / "home/.cache").string(),
                                          (tmp / "home/.local/share").string()};
    return environment;
}

// A fixture home in the macOS layout, its system root inside it.
inline PrivacyEnvironment fixtureEnvironment(const daziru::test::TempDir& tmp) {
    PrivacyEnvironment environment;
    environment.home = (tmp / "home").string();
    environment.systemRoot = (tmp / "home/.daziru-fixture/system").string();
    environment.userTemporaryDirectory = (tmp / "home/.daziru-fixture/T").string();
    environment.scratchDirectory = (tmp / "scratch/DaziruPrivacy").string();
    environment.userID = 501;
    return environment;
}

// An access probe that denies the listed paths and answers from the disk otherwise.
class DenyingAccessProbe : public AccessProbe {
public:
    explicit DenyingAccessProbe(std::set<std::string> denied = {}) : denied(std::move(denied)) {}
    AccessState access(const std::string& path) const override {
        return denied.count(path) ? AccessState::denied : LiveAccessProbe().access(path);
    }
    std::set<std::string> denied;
};

// A Chromium profile folder with history (urls, visits, downloads), cookies, autofill, favicons
// and a few cache and site-data files.
inline void makeChromiumProfile(const std::filesystem::path& d, int urls, int cookies) {
    std::string sql =
        "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT); CREATE TABLE visits(id INTEGER PRIMARY KEY, url INTEGER);"
        "CREATE TABLE downloads(id INTEGER PRIMARY KEY); CREATE TABLE downloads_url_chains(id INTEGER);"
        "CREATE TABLE keyword_search_terms(url_id INTEGER);";
    for (int i = 0; i < urls; ++i) {
        sql += "INSERT INTO urls(url) VALUES('https://example.com/" + std::to_string(i) + "');";
        sql += "INSERT INTO visits(url) VALUES(" + std::to_string(i + 1) + ");";
    }
    sql += "INSERT INTO downloads DEFAULT VALUES; INSERT INTO downloads_url_chains VALUES(1);";
    makeDatabase(d / "History", sql);
    std::string cookieSql = "CREATE TABLE cookies(host_key TEXT, name TEXT);";
    for (int i = 0; i < cookies; ++i)
        cookieSql += "INSERT INTO cookies VALUES('example.com', 'c" + std::to_string(i) + "');";
    makeDatabase(d / "Network/Cookies", cookieSql);
    makeDatabase(d / "Web Data",
                 "CREATE TABLE autofill(name TEXT, value TEXT); INSERT INTO autofill VALUES('email', 'a@b.c');");
    makeDatabase(d / "Favicons",
                 "CREATE TABLE favicons(id INTEGER); INSERT INTO favicons VALUES(1); INSERT INTO favicons VALUES(2);");
    std::filesystem::create_directories(d / "Local Storage/leveldb");
    std::ofstream(d / "Local Storage/leveldb/000003.log") << std::string(5000, 'x');
    std::filesystem::create_directories(d / "Code Cache/js");
    std::ofstream(d / "Code Cache/js/index") << "cache";
    std::ofstream(d / "Preferences") << "{}";
}

// A Firefox profile folder with places (history and a bookmark), cookies and form history.
inline void makeFirefoxProfile(const std::filesystem::path& d, int places, int cookies) {
    std::string sql = "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT, visit_count INTEGER, last_visit_date "
                      "INTEGER, origin_id INTEGER);"
                      "CREATE TABLE moz_historyvisits(id INTEGER PRIMARY KEY, place_id INTEGER);"
                      "CREATE TABLE moz_bookmarks(id INTEGER PRIMARY KEY, fk INTEGER);"
                      "CREATE TABLE moz_origins(id INTEGER PRIMARY KEY, host TEXT);"
                      "CREATE TABLE moz_annos(id INTEGER PRIMARY KEY, place_id INTEGER, anno_attribute_id INTEGER);"
                      "CREATE TABLE moz_anno_attributes(id INTEGER PRIMARY KEY, name TEXT);"
                      "INSERT INTO moz_anno_attributes VALUES(1, 'downloads/destinationFileURI');"
                      "INSERT INTO moz_origins VALUES(1, 'example.com');";
    for (int i = 1; i <= places; ++i) {
        std::string id = std::to_string(i);
        sql += "INSERT INTO moz_places VALUES(" + id + ", 'https://example.com/" + id + "', 2, 1, 1);";
        sql += "INSERT INTO moz_historyvisits(place_id) VALUES(" + id + ");";
        sql += "INSERT INTO moz_historyvisits(place_id) VALUES(" + id + ");";
    }
    sql += "INSERT INTO moz_bookmarks(fk) VALUES(1); INSERT INTO moz_annos(place_id, anno_attribute_id) VALUES(2, 1);";
    makeDatabase(d / "places.sqlite", sql);
    std::string cookieSql = "CREATE TABLE moz_cookies(id INTEGER PRIMARY KEY, host TEXT);";
    for (int i = 0; i < cookies; ++i) cookieSql += "INSERT INTO moz_cookies(host) VALUES('example.com');";
    makeDatabase(d / "cookies.sqlite", cookieSql);
    makeDatabase(d / "formhistory.sqlite", "CREATE TABLE moz_formhistory(id INTEGER PRIMARY KEY, value TEXT); INSERT "
                                           "INTO moz_formhistory(value) VALUES('x');");
    std::filesystem::create_directories(d / "storage/default/https+++example.com");
    std::ofstream(d / "storage/default/https+++example.com/ls.sqlite") << std::string(3000, 'y');
    std::ofstream(d / "sessionstore.jsonlz4") << "mozLz40";
    std::ofstream(d / "prefs.js") << "// prefs";
}

} // namespace daziru::privacy::test

#include "DaziruPrivacy/CodeSignature.h"
#include "DaziruPrivacy/Support.h"

#include <vector>

namespace daziru::privacy::test {

// Answers tool runs from a table keyed by the tool and its arguments joined with blanks; an
// unknown command could not be started. Remembers every run.
class ScriptedRunner : public CommandRunner {
public:
    std::map<std::string, std::optional<CommandResult>> answers;
    mutable std::vector<std::string> runs;

    std::optional<CommandResult> run(const std::string& tool,
                                     const std::vector<std::string>& arguments) const override {
        std::string line = tool;
        for (const std::string& argument : arguments) line += " " + argument;
        runs.push_back(line);
        auto found = answers.find(line);
        return found == answers.end() ? std::nullopt : found->second;
    }
};

// Grades the listed paths as given and everything else as the live probe does.
class ScriptedSignatures : public CodeSignatureProbe {
public:
    std::map<std::string, SignatureAssessment> grades;
    SignatureAssessment assess(const std::string& path) const override {
        auto found = grades.find(path);
        return found == grades.end() ? LiveCodeSignatureProbe().assess(path) : found->second;
    }
};

inline SignatureAssessment graded(SignatureAssessment::Signer::Kind kind) {
    return {SignatureAssessment::Signer::of(kind), std::nullopt};
}

} // namespace daziru::privacy::test
