/*
 * Stands in for the live probes, command runner, operations and browser quitter, so protection can
 * run against a fixture home. Facts decoded from JSON feed the signature probe and the command
 * runners. The operations and the quitter share a state object that holds the running browsers:
 * the quitter erases from it, and later queries see the change. Trash moves and row deletions act
 * on real files, and a path given without a scanned item must first resolve to a place inside the
 * fixture home. Launch jobs, quits and Linux commands without a recorded answer are only logged.
 */
#include "VuzavoVuzeraz/Protection/ProtectionFixtures.h"

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedScan.h"
#include "DaziruPrivacy/SQLiteDatabase.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace vuzavo {

using namespace daziru::privacy;
using daziru::platform::logLine;

namespace {

// With a null buffer realpath allocates the result, so it is copied and then freed here. Nullopt
// covers a path that does not exist; callers then fall back to the parent or the plain path, or
// refuse.
std::optional<std::string> realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

constexpr std::int32_t sqlitePermissionDenied = 3; // SQLITE_PERM

// False when no fixture home is set, so the operations refuse rather than act on a real home.
// Callers pass a path whose parent, at least, has been resolved.
bool insideFixture(const std::string& path) {
    const auto& home = Sandbox::fixtureHome();
    return home && Sandbox::isInside(path, *home);
}

} // namespace

// MARK: Facts

std::optional<ProtectionFixtureFacts> ProtectionFixtureFacts::decode(const std::string& text) {
    // With exceptions off, malformed text gives a discarded value, which is not an object either,
    // so bad JSON and a top-level array end the same way.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    ProtectionFixtureFacts facts;
    // Each of the three sections may be absent and then leaves its container empty; one that is
    // present with a wrong type rejects the whole text.
    if (auto running = json.find("running"); running != json.end()) {
        if (!running->is_array()) return std::nullopt;
        for (const auto& entry : *running) {
            if (!entry.is_string()) return std::nullopt;
            facts.running.push_back(entry.get<std::string>());
        }
    }
    if (auto signatures = json.find("signatures"); signatures != json.end()) {
        if (!signatures->is_object()) return std::nullopt;
        for (const auto& [path, value] : signatures->items()) {
            if (!value.is_object()) return std::nullopt;
            Signature signature;
            auto signer = value.find("signer");
            if (signer == value.end() || !signer->is_string()) return std::nullopt;
            signature.signer = signer->get<std::string>();
            if (auto team = value.find("team"); team != value.end()) {
                if (!team->is_string()) return std::nullopt;
                signature.team = team->get<std::string>();
            }
            if (auto notarized = value.find("notarized"); notarized != value.end()) {
                if (!notarized->is_boolean()) return std::nullopt;
                signature.notarized = notarized->get<bool>();
            }
            facts.signatures.emplace(path, std::move(signature));
        }
    }
    if (auto commands = json.find("commands"); commands != json.end()) {
        if (!commands->is_object()) return std::nullopt;
        for (const auto& [line, value] : commands->items()) {
            if (!value.is_object()) return std::nullopt;
            auto status = value.find("status");
            auto output = value.find("output");
            if (status == value.end() || !status->is_number_integer() || output == value.end() ||
                !output->is_string()) {
                return std::nullopt;
            }
            // The JSON library keeps non-negative integers as unsigned, and a plain cast could
            // wrap: 18446744073709551615 would become -1 and pass the range check. Clamped to
            // INT64_MAX first, it fails that check as it must.
            std::int64_t number =
                status->is_number_unsigned()
                    ? static_cast<std::int64_t>(std::min<std::uint64_t>(status->get<std::uint64_t>(), INT64_MAX))
                    : status->get<std::int64_t>();
            if (number < std::numeric_limits<std::int32_t>::min() ||
                number > std::numeric_limits<std::int32_t>::max()) {
                return std::nullopt;
            }
            facts.commands.emplace(line, Command{static_cast<std::int32_t>(number), output->get<std::string>()});
        }
    }
    return facts;
}

// Callers cannot tell a missing file from a rejected one. With empty facts the signature probe
// answers live and FixtureCommandRunner answers nullopt to everything.
ProtectionFixtureFacts ProtectionFixtureFacts::read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return decode(text.str()).value_or(ProtectionFixtureFacts{});
}

// MARK: Probes

AccessState FixtureAccessProbe::access(const std::string& path) const {
    // The live answer comes first so that a missing path stays missing even below a denied prefix;
    // denial only replaces the answer for something that is there.
    AccessState live = LiveAccessProbe().access(path);
    if (live == AccessState::missing) return live;
    for (const std::string& prefix : deniedPrefixes) {
        if (Sandbox::isInside(path, prefix)) return AccessState::denied;
    }
    return live;
}

SignatureAssessment FixtureSignatureProbe::assess(const std::string& path) const {
    using Signer = SignatureAssessment::Signer;
    // Facts are keyed by real path relative to home, so links are resolved before the lookup. For
    // home "/tmp/h", "/tmp/h/Apps/a" gives the key "Apps/a", while the slash in the prefix keeps
    // "/tmp/h2/a" out. home must itself be a resolved path without a trailing slash, or no fact
    // will match.
    std::string resolved = realPath(path).value_or(path);
    std::string prefix = home + "/";
    if (resolved.size() > prefix.size() && resolved.compare(0, prefix.size(), prefix) == 0) {
        auto fact = facts->signatures.find(resolved.substr(prefix.size()));
        if (fact != facts->signatures.end()) {
            SignatureAssessment assessment;
            assessment.teamIdentifier = fact->second.team;
            const std::string& signer = fact->second.signer;
            // decode checks only that the signer is a string, so the names are interpreted here
            // and one that is not listed counts as unsigned. The notarized fact matters for
            // "developerID" alone.
            if (signer == "apple")
                assessment.signer = Signer::of(Signer::Kind::apple);
            else if (signer == "appStore")
                assessment.signer = Signer::of(Signer::Kind::appStore);
            else if (signer == "developerID")
                assessment.signer = Signer::developerID(fact->second.notarized);
            else if (signer == "other")
                assessment.signer = Signer::of(Signer::Kind::otherCertificate);
            else if (signer == "adHoc")
                assessment.signer = Signer::of(Signer::Kind::adHoc);
            else if (signer == "invalid")
                assessment.signer = Signer::invalid(-67061);
            else
                assessment.signer = Signer::of(Signer::Kind::unsigned_);
            return assessment;
        }
    }
    // Without a fact, or outside home, the file's real signature is assessed.
    return LiveCodeSignatureProbe().assess(path);
}

std::optional<CommandResult> FixtureCommandRunner::run(const std::string& tool,
                                                       const std::vector<std::string>& arguments) const {
    // Facts must spell the command as it is joined here, with single spaces. Tool "/bin/x" with
    // arguments "a" and "b" looks for "/bin/x a b" first, then for "/bin/x" as an answer to any
    // arguments. Nullopt means no answer is recorded; nothing is executed.
    std::string line = tool;
    for (const std::string& argument : arguments) line += " " + argument;
    auto found = facts->commands.find(line);
    if (found == facts->commands.end()) found = facts->commands.find(tool);
    if (found == facts->commands.end()) return std::nullopt;
    return CommandResult{found->second.status, found->second.output};
}

std::optional<CommandResult> LinuxLayoutCommandRunner::run(const std::string& tool,
                                                           const std::vector<std::string>& arguments) const {
    if (auto answer = FixtureCommandRunner::run(tool, arguments)) return answer;
    std::string line = tool;
    for (const std::string& argument : arguments) line += " " + argument;
    logLine("protection", line + " (fixture, not executed)");
    // The verb may stand anywhere among the arguments, as after "--user". Status 3 with "inactive"
    // is what systemctl reports for a unit that is not running.
    for (const std::string& argument : arguments) {
        if (argument == "is-active") return CommandResult{3, "inactive\n"};
        if (argument == "is-enabled") return CommandResult{1, ""};
    }
    // Other commands count as succeeded without output, so unlike the base class this runner gives
    // a result for every command.
    return CommandResult{0, ""};
}

// MARK: Operations

bool ProtectionFixtureOperations::itemExists(const std::string& path) const {
    // lstat looks at the entry itself, so a link whose target is gone still counts as an item that
    // can be removed.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool ProtectionFixtureOperations::requiresAuthorization(const std::string& path) const {
    // The fixture's machine-wide places need administrator rights whoever runs, as the live ones.
    std::string root = standardizedPath(environment.systemRoot);
    // The shared users' folder is open to every user (sticky, as /tmp): what the user owns there
    // is theirs to remove.
    struct stat owner {};
    // Worked out before the next check because the shared folder lies inside root too. With root
    // "/fx", the user's own "/fx/Users/Shared/a" skips the administrator rule but still has to
    // pass the write checks below. A root of "/" turns both rules off, since every path would be
    // inside it.
    const bool shared = root != "/" && isInside(standardizedPath(path), joinPath(root, "Users/Shared")) &&
                        ::lstat(path.c_str(), &owner) == 0 && owner.st_uid == ::getuid();
    if (root != "/" && !shared && isInside(standardizedPath(path), root)) return true;
    // Moving an entry away changes its parent folder, so the parent must be writable.
    if (::access(parentPath(path).c_str(), W_OK) != 0) return true;
    struct stat info {};
    // A folder that moves to another parent must be writable itself, because its ".." entry
    // changes. lstat keeps a link to a folder from being judged as a folder.
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ::access(path.c_str(), W_OK) != 0;
    return false;
}

daziru::platform::Expected<std::optional<std::string>, TrashFailure>
ProtectionFixtureOperations::moveToTrash(const std::string& path,
                                         const std::optional<daziru::platform::ScannedItem>& scanned) const {
    std::string item = daziru::platform::withoutTrailingSlashes(path);
    if (scanned) {
        // Reached below the folder the scan pinned, so a link swapped in since leads nowhere.
        auto pinned = daziru::platform::reachScanned(*scanned);
        // A scanned item that can no longer be reached fails with ESTALE. Falling back to the
        // plain path would give up the protection of the pinned folder.
        if (!pinned) return daziru::platform::unexpected(TrashFailure{ESTALE, pinned.error().message});
        try {
            return std::optional<std::string>(Sandbox::moveToFixtureTrash(*pinned));
        } catch (const std::filesystem::filesystem_error& error) {
            int code = error.code().value();
            // A code of 0 would read as no error, so EIO takes its place.
            return daziru::platform::unexpected(TrashFailure{code ? code : EIO, error.what()});
        }
    }
    // A path from a plan may lead out of the fixture home (a parent that is a link, a program
    // named by a fixture property list): refuse it here rather than let the guard end the run.
    auto parent = realPath(parentPath(item));
    // Only the parent was resolved: what counts is where the entry lies, not where it points if it
    // is a link. A parent that does not exist is refused as well.
    if (!parent || !insideFixture(*parent)) {
        return daziru::platform::unexpected(TrashFailure{EACCES, "outside the fixture home: " + item});
    }
    try {
        return std::optional<std::string>(Sandbox::moveToFixtureTrash(item));
    } catch (const std::filesystem::filesystem_error& error) {
        int code = error.code().value();
        return daziru::platform::unexpected(TrashFailure{code ? code : EIO, error.what()});
    }
}

std::int64_t ProtectionFixtureOperations::clearRows(const std::string& database, DatabaseClearRecipe recipe,
                                                    const std::optional<daziru::platform::ScannedItem>& scanned) const {
    // SQLite writes through a linked file, so the whole resolved path must stay inside.
    auto resolved = realPath(database);
    // realpath fails for a database that does not exist, so its parent is resolved and the name
    // added back; the location can then still be checked. If the parent is missing too, the call
    // throws below.
    if (!resolved) {
        auto parent = realPath(parentPath(database));
        if (parent) resolved = joinPath(*parent, lastPathComponent(database));
    }
    if (!resolved || !insideFixture(*resolved)) throw DatabaseError::openFailed(sqlitePermissionDenied);
    if (scanned) return DatabaseCleaner::clear(*scanned, recipe);
    return DatabaseCleaner::clear(database, recipe);
}

bool ProtectionFixtureOperations::bootOut(const std::string& label, const LaunchDomain& domain) const {
    // Only the wording depends on the kind of unit. Success is reported and the shared state stays
    // as it was.
    logLine("protection", isSystemdUserUnit(label, domain)
                              ? "systemctl --user disable --now (fixture, not executed) " + label
                              : "launchctl bootout (fixture, not executed) " + domain.target() + "/" + label);
    return true;
}

bool ProtectionFixtureOperations::resetQuickLookCache() const {
    logLine("protection", "qlmanage -r cache (fixture, not executed)");
    // The cache lies in the folder "C" beside the temporary folder: "/x/T" leads to
    // "/x/C/com.apple.QuickLook.thumbnailcache". A cache that is not there counts as reset, and an
    // existing one goes through moveToTrash and so through its check on the fixture home.
    std::string folder =
        standardizedPath(joinPath(environment.userTemporaryDirectory, "../C/com.apple.QuickLook.thumbnailcache"));
    if (!itemExists(folder)) return true;
    return moveToTrash(folder, std::nullopt).has_value();
}

// MARK: Quitter

void FixtureBrowserQuitter::quit(std::vector<std::string> bundleIdentifiers, std::function<void(bool)> done) {
    // The running set only narrows what is logged; the erasure below covers all identifiers passed
    // in.
    std::set<std::string> running = state->running();
    std::vector<std::string> quitting;
    for (const std::string& identifier : bundleIdentifiers) {
        if (running.count(identifier)) quitting.push_back(identifier);
    }
    // Sorted and without duplicates, so the log line does not depend on the request: "b", "a", "b"
    // logs "a, b".
    std::sort(quitting.begin(), quitting.end());
    quitting.erase(std::unique(quitting.begin(), quitting.end()), quitting.end());
    std::string joined;
    for (const std::string& identifier : quitting) joined += (joined.empty() ? "" : ", ") + identifier;
    logLine("protection", "quit (fixture, not executed) " + joined);
    // The closure holds the shared state and not this, so the quitter may be gone when it fires.
    // The identifiers are erased before done runs, so a callback that asks for the running
    // browsers no longer finds them.
    Scheduler::main().after(0.6, [state = state, identifiers = std::move(bundleIdentifiers), done = std::move(done)] {
        state->erase(identifiers);
        done(true);
    });
}

} // namespace vuzavo
