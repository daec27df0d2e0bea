/*
 * Runs a program through the platform layer and hands back its status and its output, with invalid
 * UTF-8 replaced.
 */
#include "DaziruUninstall/ProcessRunner.h"

#include "DaziruPlatform/ProcessRunner.h"
#include "DaziruUninstall/Text.h"

namespace daziru::uninstall {

std::optional<ProcessRunner::Result> ProcessRunner::run(const std::string& path,
                                                        const std::vector<std::string>& arguments) {
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    argv.push_back(path);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::ProcessOptions options;
    options.captureError = false;
    const platform::ProcessResult result = platform::runProcess(argv, options);
    // Nothing is returned only when the program could not be started; one that ran gives a result
    // whatever its status.
    if (!result.started) return std::nullopt;
    return Result{result.status(), text::replacingInvalidUtf8(result.output)};
}

} // namespace daziru::uninstall
