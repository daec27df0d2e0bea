// The link-swap race against the privacy clean and the launch-item actions: each case scans a
// fresh home, then cleans or removes while another thread keeps exchanging what was scanned (a
// profile folder, a database, its write-ahead log, the autostart or unit folder, a unit file)
// for a link to, or a copy of, an outside twin. Nothing outside may ever change. Used by
// scripts/stress-removal-race; prints "<runs> <steps done> <steps refused> <escapes>".
//
//   privacy_launch_race [runs per case = 100]

#include "DaziruMaintenance/LaunchItemActions.h"
#include "DaziruPrivacy/BrowserPrivacyScanner.h"
#include "DaziruPrivacy/CleanupPlan.h"
#include "DaziruPrivacy/PrivacyExecutor.h"
#include "DaziruPrivacy/SQLiteDatabase.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace daziru;

namespace {

// Builds all the SQL first and runs it as one transaction, so the rows are committed once and not
// one by one: 50 rows make 53 statements with BEGIN, CREATE and COMMIT. The table must not exist
// yet, which holds because each run starts from an emptied work folder.
void database(const fs::path& path, const std::string& table, int rows) {
    fs::create_directories(path.parent_path());
    privacy::SQLiteConnection connection(path.string(), false, true);
    std::string sql = "BEGIN; CREATE TABLE " + table + "(id INTEGER PRIMARY KEY, v TEXT);";
    for (int i = 0; i < rows; ++i) sql += "INSERT INTO " + table + "(v) VALUES('x');";
    connection.execute((sql + "COMMIT;").c_str());
}

void file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // scan reads it.
    std::ofstream(path) << text;
}

// Used for the home and for the outside twin alike. The names must match, so that a path followed
// through a swapped folder link finds a file of the same name outside, which a careless clean
// would then change.
void profile(const fs::path& d) {
    database(d / "History", "urls", 50);
    database(d / "Network/Cookies", "cookies", 5);
    file(d / "Code Cache/js/index", "cache");
    file(d / "GPUCache/data_0", "gpu");
}

// Every file below the folder: its contents, or the rows of a database.
std::map<std::string, std::string> state(const fs::path& folder) {
    std::map<std::string, std::string> result;
    std::error_code error;
    // Links to folders are not entered, as is the iterator's default, and links to files are
    // skipped below, so only what lies in the folder itself is recorded.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file() || it->is_symlink()) continue;
        std::string name = it->path().filename().string();
        // SQLite's side files can come and go just by opening a database, so they would make two
        // equal states differ.
        if (name.ends_with("-journal") || name.ends_with("-wal") || name.ends_with("-shm")) continue;
        std::string value;
        try {
            // The row count stands for the database: the twin's History gives "50", and a clean
            // that reached it would change that number.
            if (name == "History")
                value = std::to_string(
                    privacy::SQLiteConnection(it->path().string(), true, false).scalarInt("SELECT COUNT(*) FROM urls"));
            else if (name == "Cookies")
                value = std::to_string(privacy::SQLiteConnection(it->path().string(), true, false)
                                           .scalarInt("SELECT COUNT(*) FROM cookies"));
            else {
                std::ostringstream text;
                text << std::ifstream(it->path()).rdbuf();
                value = text.str();
            }
        } catch (const std::exception&) {
            // Kept as a value of its own, so a database that was readable before and fails now
            // shows up as a change.
            value = "unreadable";
        }
        result[it->path().string()] = value;
    }
    return result;
}

// Swaps the path for the twin (a link to it, or a copy of it) and back until stopped.
void swapping(const fs::path& path, const fs::path& twin, bool copy, const std::atomic<bool>& stop) {
    std::error_code error;
    fs::path aside = path.string() + ".real";
    while (!stop) {
        fs::rename(path, aside, error);
        if (copy)
            fs::copy_file(twin, path, fs::copy_options::overwrite_existing, error);
        else
            fs::create_symlink(twin, path, error);
        std::this_thread::yield();
        // Removes the link or the copy, never what a link points to.
        fs::remove(path, error);
        fs::rename(aside, path, error);
    }
}

struct Tally {
    // Done and refused count single steps, not runs: a launch run that finds both the autostart
    // entry and the unit adds two. Escapes grows by one per run at most.
    int runs = 0, done = 0, refused = 0, escapes = 0;
};

} // namespace

int main(int argc, char** argv) {
    // With the default of 100, the seven cases make 700 runs.
    int runs = argc > 1 ? std::atoi(argv[1]) : 100;
    Tally tally;
    struct Case {
        const char* name;
        bool launch; // a launch-item removal, else a privacy clean
        // Runs on its own thread and must return soon after the flag is set, since main joins it.
        std::function<void(const fs::path& home, const fs::path& outside, const std::atomic<bool>&)> race;
    };
    // Relative, so it can be appended to the home folder; an absolute path would replace it.
    const fs::path profileOf = ".config/chromium/Default";
    const Case cases[] = {
        {"profile folder", false,
         [&](auto& home, auto& outside, auto& stop) { swapping(home / profileOf, outside / "Default", false, stop); }},
        {"history link", false,
         [&](auto& home, auto& outside, auto& stop) {
             swapping(home / profileOf / "History", outside / "Default/History", false, stop);
         }},
        {"history copy", false,
         [&](auto& home, auto& outside, auto& stop) {
             swapping(home / profileOf / "History", outside / "Default/History", true, stop);
         }},
        {"wal link", false,
         [&](auto& home, auto& outside, auto& stop) {
             // Nothing is put aside here, as the log's name is usually free. If a real log is
             // there, making the link fails and the remove takes that log away instead.
             std::error_code error;
             while (!stop) {
                 fs::create_symlink(outside / "Default/History", home / profileOf / "History-wal", error);
                 std::this_thread::yield();
                 fs::remove(home / profileOf / "History-wal", error);
             }
         }},
        {"autostart folder", true,
         [&](auto& home, auto& outside, auto& stop) {
             swapping(home / ".config/autostart", outside / "autostart", false, stop);
         }},
        {"unit folder", true,
         [&](auto& home, auto& outside, auto& stop) {
             swapping(home / ".config/systemd/user", outside / "systemd", false, stop);
         }},
        {"unit file", true,
         [&](auto& home, auto& outside, auto& stop) {
             swapping(home / ".config/systemd/user/miner.service", outside / "systemd/miner.service", false, stop);
         }},
    };
    for (const Case& c : cases) {
        for (int run = 0; run < runs; ++run) {
            // The process ID keeps two races started side by side apart. All runs of one process
            // share the name, hence the removal before each run.
            fs::path work = fs::temp_directory_path() / ("daziru-race-" + std::to_string(::getpid()));
            fs::remove_all(work);
            fs::path home = work / "home", outside = work / "outside";
            profile(home / profileOf);
            profile(outside / "Default");
            for (const fs::path& base : {home / ".config", outside}) {
                file(base / "autostart/evil.desktop", "[Desktop Entry]\nName=Evil\nExec=/bin/true\n");
                // The unit folder case swaps systemd/user for the outside systemd folder, so the
                // twin has its unit one level higher: both then resolve to miner.service directly
                // below the swapped path.
                file(base / (base == outside ? "systemd/miner.service" : "systemd/user/miner.service"),
                     "[Service]\nExecStart=/bin/true\n");
            }
            // An empty folder in place of /proc, so the machine's real processes do not enter the
            // launch-item scan.
            fs::create_directories(work / "proc");
            ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
            // Resolving needs existing folders, so it comes after they are filled, and before the
            // first state, whose keys are full paths that must be spelled the same in the second.
            home = fs::canonical(home);
            outside = fs::canonical(outside);
            auto before = state(outside);

            std::function<void()> act;
            privacy::PrivacyEnvironment environment;
            environment.home = home.string();
            environment.userTemporaryDirectory = (work / "tmp").string();
            environment.scratchDirectory = (home / ".cache/VuzavoVuzeraz/DaziruPrivacy").string();
            environment.userID = ::getuid();
            environment.linuxPlaces = privacy::LinuxPlaces{(home / ".config").string(), (home / ".cache").string(),
                                                           (home / ".local/share").string()};
            privacy::StaticRunningApplicationProbe nothing({});
            privacy::LiveAccessProbe access;
            // Starts no program and answers each command with status 0 and empty output, so the
            // privacy clean cannot reach the real system this way.
            struct NoCommands : privacy::CommandRunner {
                std::optional<privacy::CommandResult> run(const std::string&,
                                                          const std::vector<std::string>&) const override {
                    return privacy::CommandResult{0, ""};
                }
            } noCommands;
            // The same for launch items: the command is dropped and a default result returned.
            struct Succeeding : maintenance::CommandRunner {
                maintenance::CommandResult run(const maintenance::ShellCommand&) override { return {}; }
            } succeeding;
            std::vector<maintenance::LaunchItem> items;
            maintenance::LinuxLaunchSources sources;
            sources.autostart = {(home / ".config/autostart").string(), {}};
            sources.systemd = {(home / ".config/systemd/user").string(), {}};
            sources.procRoot = (work / "proc").string();
            maintenance::LiveLaunchItemEnvironment launchEnvironment;
            privacy::PrivacyCleanupPlan plan;
            // The scan or plan is finished before the racer starts, so it names the real files.
            // The race is then between what was scanned and what is there when the step acts.
            if (c.launch) {
                items = maintenance::LaunchItemScanner({}, succeeding, launchEnvironment, 501, sources).scan();
            } else {
                auto browsers =
                    privacy::BrowserPrivacyScanner(environment, nothing, access).scan({privacy::Browser::chromium});
                // The profile ID must match the last folder of profileOf, or the plan would select
                // nothing that was built above.
                privacy::ProfileKey key{privacy::Browser::chromium, "Default"};
                plan = privacy::PrivacyPlanner::plan(browsers,
                                                     {{key, privacy::PrivacyCategory::browsingHistory},
                                                      {key, privacy::PrivacyCategory::cookies},
                                                      {key, privacy::PrivacyCategory::cache}},
                                                     {}, {}, std::nullopt, {});
            }
            // The thread holds references to this flag and to both folders, so it must be joined
            // before they go out of scope.
            std::atomic<bool> stop{false};
            std::thread racer([&] { c.race(home, outside, stop); });
            if (c.launch) {
                maintenance::LiveLaunchItemFileOperations files;
                // Gets the same two user folders that the scan read.
                maintenance::LaunchItemManager manager(succeeding, files, 501,
                                                       {sources.autostart.user, sources.systemd.user});
                for (const auto& item : items) {
                    // Any outcome other than done counts as refused; the race makes such outcomes
                    // normal, not an error.
                    bool ok = manager.perform(maintenance::LaunchItemAction::remove, item).kind ==
                              maintenance::LaunchItemActionOutcome::Kind::done;
                    (ok ? tally.done : tally.refused) += 1;
                }
            } else {
                privacy::SystemPrivacyOperations operations(noCommands, environment);
                auto report = privacy::PrivacyExecutor(operations).execute(plan);
                for (const auto& result : report.results)
                    (result.outcome.isSuccess() ? tally.done : tally.refused) += 1;
            }
            // The racer must have ended before the comparison and before the work folder is
            // removed, or it would go on changing files there.
            stop = true;
            racer.join();
            // Compares paths and values, so a file added, lost or changed outside counts as an
            // escape.
            if (state(outside) != before) {
                ++tally.escapes;
                std::fprintf(stderr, "%s, run %d: the outside twin changed\n", c.name, run + 1);
            }
            ++tally.runs;
            fs::remove_all(work);
        }
    }
    std::printf("%d %d %d %d\n", tally.runs, tally.done, tally.refused, tally.escapes);
    // Only escapes fail the run; refused steps do not affect the exit status.
    return tally.escapes == 0 ? 0 : 1;
}
