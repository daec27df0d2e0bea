#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace daziru::uninstall {

// A small shell script that starts one program: `exec ~/opt/x/x "$@"`, the same without exec,
// after `cd "<dir>" &&` or a `cd` line, through `env VAR=x`, nohup or setsid, after settings
// (set, export, plain assignments). It is read, never run: words are split as the shell splits
// them, `~`, $HOME, the script's own plain assignments and the usual spellings of its own folder
// ("$(dirname "$0")", the same through readlink -f) are expanded, and anything else the shell
// would work out (other variables, command substitution) leaves the program unknown. A script
// that does more (conditions, loops, functions, pipes, a second program) is no wrapper. One that
// runs a file through an interpreter (`exec java -jar ~/apps/x/x.jar`) or sends its program to
// the background (`nohup ~/apps/x/x &`) names what it starts but cannot be followed to a
// program of its own.
struct WrapperScript {
    std::string written;              // the program's word, quotes removed, as far as it could be read
    std::optional<std::string> path;  // the program as an absolute path, when its word names one
    bool followable = true;           // false: it names what it starts, but no program to go with it

    // Scripts larger than this are no wrappers; nothing more is read of them.
    static constexpr std::size_t maximumSize = 8192;

    // Nothing when the text is no shell script that starts one program. `self`: where the script
    // lies, for what it says of its own folder (empty: unknown).
    static std::optional<WrapperScript> parse(std::string_view text, const std::string& home,
                                              const std::string& self = {});
    // The file read (its final link not followed, at most maximumSize bytes) and parsed.
    static std::optional<WrapperScript> read(const std::string& path, const std::string& home);
};

} // namespace daziru::uninstall
