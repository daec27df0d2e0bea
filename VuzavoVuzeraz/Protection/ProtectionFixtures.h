#pragma once

#include "DaziruPrivacy/CodeSignature.h"
#include "DaziruPrivacy/Environment.h"
#include "DaziruPrivacy/Operations.h"
#include "DaziruPrivacy/Support.h"
#include "VuzavoVuzeraz/Protection/ProtectionEnvironment.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

// The decoded ".daziru-fixture/protection.json": browsers running at start, signature facts by
// home-relative real path, tool answers by command line or by tool alone.
struct ProtectionFixtureFacts {
    struct Signature {
        std::string signer;
        std::optional<std::string> team;
        std::optional<bool> notarized;
        bool operator==(const Signature&) const = default;
    };
    struct Command {
        std::int32_t status = 0;
        std::string output;
        bool operator==(const Command&) const = default;
    };
    std::vector<std::string> running;
    std::map<std::string, Signature> signatures;
    std::map<std::string, Command> commands;
    bool operator==(const ProtectionFixtureFacts&) const = default;

    static constexpr const char* fileName = "protection.json";
    // All or nothing: a file that cannot be read, is not JSON, has a wrong type or lacks a
    // required key gives empty facts.
    static ProtectionFixtureFacts read(const std::string& path);
    static std::optional<ProtectionFixtureFacts> decode(const std::string& text);
};

class FixtureRunningProbe : public daziru::privacy::RunningApplicationProbe {
public:
    explicit FixtureRunningProbe(std::shared_ptr<ProtectionFixtureState> state) : state(std::move(state)) {}
    std::set<std::string> runningBundleIdentifiers() const override { return state->running(); }
    std::shared_ptr<ProtectionFixtureState> state;
};

// The real answer inside the fixture home, with the protected folders denied when Full Disk
// Access counts as missing.
class FixtureAccessProbe : public daziru::privacy::AccessProbe {
public:
    explicit FixtureAccessProbe(std::vector<std::string> deniedPrefixes) : deniedPrefixes(std::move(deniedPrefixes)) {}
    daziru::privacy::AccessState access(const std::string& path) const override;
    std::vector<std::string> deniedPrefixes;
};

class FixtureSignatureProbe : public daziru::privacy::CodeSignatureProbe {
public:
    FixtureSignatureProbe(std::string home, std::shared_ptr<const ProtectionFixtureFacts> facts)
        : home(std::move(home)), facts(std::move(facts)) {}
    daziru::privacy::SignatureAssessment assess(const std::string& path) const override;
    std::string home;
    std::shared_ptr<const ProtectionFixtureFacts> facts;
};

class FixtureCommandRunner : public daziru::privacy::CommandRunner {
public:
    explicit FixtureCommandRunner(std::shared_ptr<const ProtectionFixtureFacts> facts) : facts(std::move(facts)) {}
    std::optional<daziru::privacy::CommandResult> run(const std::string& tool,
                                                      const std::vector<std::string>& arguments) const override;
    std::shared_ptr<const ProtectionFixtureFacts> facts;
};

// The Linux layout's tools: answers from the fixture facts where they name the command line or
// the tool; anything else is not run but logged "(fixture, not executed)" and answers as a
// machine whose service manager knows none of the fixture's units (is-active: inactive).
class LinuxLayoutCommandRunner final : public FixtureCommandRunner {
public:
    using FixtureCommandRunner::FixtureCommandRunner;
    std::optional<daziru::privacy::CommandResult> run(const std::string& tool,
                                                      const std::vector<std::string>& arguments) const override;
};

// Removals happen for real, but only inside the fixture home (into its Trash); launch jobs and
// the thumbnail cache tool are only logged.
class ProtectionFixtureOperations : public daziru::privacy::PrivacyOperations {
public:
    ProtectionFixtureOperations(std::shared_ptr<ProtectionFixtureState> state,
                                daziru::privacy::PrivacyEnvironment environment)
        : state(std::move(state)), environment(std::move(environment)) {}
    std::set<std::string> runningBundleIdentifiers() const override { return state->running(); }
    bool itemExists(const std::string& path) const override;
    bool requiresAuthorization(const std::string& path) const override;
    daziru::platform::Expected<std::optional<std::string>, daziru::privacy::TrashFailure>
    moveToTrash(const std::string& path, const std::optional<daziru::platform::ScannedItem>& scanned) const override;
    std::int64_t clearRows(const std::string& database, daziru::privacy::DatabaseClearRecipe recipe,
                           const std::optional<daziru::platform::ScannedItem>& scanned) const override;
    bool bootOut(const std::string& label, const daziru::privacy::LaunchDomain& domain) const override;
    bool resetQuickLookCache() const override;

    std::shared_ptr<ProtectionFixtureState> state;
    daziru::privacy::PrivacyEnvironment environment;
};

// Only logs; the browsers leave the running set 0.6 s later.
class FixtureBrowserQuitter : public ProtectionBrowserQuitter {
public:
    explicit FixtureBrowserQuitter(std::shared_ptr<ProtectionFixtureState> state) : state(std::move(state)) {}
    void quit(std::vector<std::string> bundleIdentifiers, std::function<void(bool)> done) override;
    std::shared_ptr<ProtectionFixtureState> state;
};

} // namespace vuzavo
