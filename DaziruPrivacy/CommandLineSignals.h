#pragma once

#include <string>
#include <vector>

namespace daziru::privacy {

// Signs in a start-up item's command line that it mines cryptocurrency or fetches code and runs
// it: what gives such items away on Linux, where programs carry no signature to judge.
struct CommandLineSignals {
    // A mining pool's stratum address, a miner's own options (--donate-level, --randomx, ...), a
    // known miner's name, or a host at a port mining pools use (3333, 4444, 5555, 7777, 14444, ...).
    bool miner = false;
    // curl or wget whose output goes into a shell (a pipe, or "$(...)"), or base64 decoded into a
    // shell.
    bool downloader = false;
    bool operator==(const CommandLineSignals&) const = default;

    // Judges the words of a command line (an inline shell command is one of them). Base64 text
    // among them is decoded once and judged as well.
    static CommandLineSignals of(const std::vector<std::string>& arguments);
};

} // namespace daziru::privacy
