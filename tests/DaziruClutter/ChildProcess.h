#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace daziru::test {

// Runs work in a forked child that has dropped to the unprivileged user nobody (65534) and
// returns what it printed; nothing when the child could not drop privileges or crashed. Tests run
// as root, and root reads any folder, so permission cases must run this way.
inline std::optional<std::string> runAsNobody(const std::function<std::string()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        std::string out = work();
        const char* data = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            ssize_t written = ::write(pipeFds[1], data, left);
            if (written <= 0) ::_exit(4);
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}

} // namespace daziru::test
