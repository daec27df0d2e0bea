#pragma once

#include "DaziruPrivacy/CodeSignature.h"
#include "DaziruPrivacy/Environment.h"
#include "DaziruPrivacy/Operations.h"
#include "DaziruPrivacy/Support.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vuzavo {

// Asks browsers to quit. Called on the main thread; answers there, through `done`, with true when
// every instance is gone.
class ProtectionBrowserQuitter {
public:
    virtual ~ProtectionBrowserQuitter() = default;
    virtual void quit(std::vector<std::string> bundleIdentifiers, std::function<void(bool)> done) = 0;
};

// The browsers that count as running in a fixture run; shared by the fixture parts and the
// launch hook that pretends to open one.
class ProtectionFixtureState {
public:
    explicit ProtectionFixtureState(std::set<std::string> running) : running_(std::move(running)) {}
    std::set<std::string> running() const {
        std::lock_guard lock(mutex_);
        return running_;
    }
    void insert(const std::vector<std::string>& identifiers) {
        std::lock_guard lock(mutex_);
        running_.insert(identifiers.begin(), identifiers.end());
    }
    void erase(const std::vector<std::string>& identifiers) {
        std::lock_guard lock(mutex_);
        for (const std::string& identifier : identifiers) running_.erase(identifier);
    }

private:
    mutable std::mutex mutex_;
    std::set<std::string> running_;
};

// Everything through which the Protection module touches the system, chosen once when its model
// is made: the engine's live parts, or the fixture parts that answer from ".daziru-fixture/
// protection.json", change files only inside the fixture home and only log system changes.
// Copies share the parts; the parts are safe to use from the scan's worker thread.
struct ProtectionEnvironment {
    daziru::privacy::PrivacyEnvironment privacy;
    std::shared_ptr<const daziru::privacy::RunningApplicationProbe> running;
    std::shared_ptr<const daziru::privacy::AccessProbe> access;
    std::shared_ptr<const daziru::privacy::CodeSignatureProbe> signatures;
    std::shared_ptr<const daziru::privacy::CommandRunner> commands;
    std::shared_ptr<const daziru::privacy::PrivacyOperations> operations;
    std::shared_ptr<ProtectionBrowserQuitter> quitter;
    std::shared_ptr<ProtectionFixtureState> fixture; // fixture runs only
    // Where the browsers' desktop entries are looked up for their icons; the XDG data folders
    // when absent. A fixture home looks only inside itself.
    std::optional<std::vector<std::string>> iconFolders;

    static ProtectionEnvironment make();
    static ProtectionEnvironment live();
    // Over the fixture home `home`; `fullDiskAccess` says whether the protected folders read.
    static ProtectionEnvironment fixtureAt(const std::string& home, bool fullDiskAccess);
    // A fixture home in the Linux layout: the live Linux places (they resolve inside the home) and
    // removals into its freedesktop Trash, with the fixture's running browsers and tools.
    static ProtectionEnvironment linuxLayoutAt(const std::string& home);
};

} // namespace vuzavo
