/*
 * Forks a copy of the test process, runs a closure there and carries its string back through a
 * pipe, so what the closure does to its own process, such as giving up root, ends with the child.
 * The parent collects the text until end of file, then lets the exit status decide whether it is
 * returned as it is or behind a failure prefix.
 */
#include "tests/Support/ChildProcess.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace daziru::test {

std::string runInChild(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& error) {
            result = std::string("exception: ") + error.what();
        }
        const char* data = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            // A write may take only part of the text, so the pointer and the remainder move on by
            // what was accepted.
            ssize_t written = ::write(pipeFds[1], data, left);
            if (written <= 0) break;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    // Reading comes before waitpid: a child with more text than the pipe holds would block in
    // write while the parent waited for it.
    for (;;) {
        ssize_t count = ::read(pipeFds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        result.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child did not exit cleanly: " + result;
    return result;
}

std::string becomeNobody() {
    constexpr uid_t nobody = 65534;
    // The groups and the group id go first, because after setuid the process no longer has the
    // right to change them.
    if (::setgroups(0, nullptr) != 0) return std::string("setgroups: ") + std::strerror(errno);
    if (::setgid(nobody) != 0) return std::string("setgid: ") + std::strerror(errno);
    if (::setuid(nobody) != 0) return std::string("setuid: ") + std::strerror(errno);
    return {};
}

} // namespace daziru::test
