#pragma once

#include "DaziruPrivacy/Environment.h"
#include "VuzavoVuzeraz/Protection/ProtectionEnvironment.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace vuzavo {

// Asks this user's browser processes to end with SIGTERM, never SIGKILL, through process file
// descriptors (pidfd_open, pidfd_send_signal), so a process id reused meanwhile is never hit;
// then checks every 0.25 s, at most 40 times, whether they have ended.
class LiveBrowserQuitter : public ProtectionBrowserQuitter {
public:
    // The processes of the given bundle identifiers; the /proc walk plus the profile lock holders
    // by default.
    using Finder = std::function<std::vector<pid_t>(const std::vector<std::string>& bundleIdentifiers)>;

    explicit LiveBrowserQuitter(Finder finder = {});
    void quit(std::vector<std::string> bundleIdentifiers, std::function<void(bool)> done) override;

    // This user's processes whose executable belongs to one of the bundle identifiers, and the
    // processes that hold the browsers' profile locks.
    static std::vector<pid_t> browserProcesses(const std::vector<std::string>& bundleIdentifiers,
                                               const daziru::privacy::PrivacyEnvironment& environment);

private:
    Finder finder_;
};

} // namespace vuzavo
