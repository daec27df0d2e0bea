/*
 * Lets one process per runtime folder run the application, using an advisory file lock to decide
 * who is first and a Unix socket to reach that process. claim takes the lock or, while another
 * process holds it, keeps sending the show request until it is answered or patience runs out. The
 * winner replaces the socket and lets a Qt notifier call accept for incoming requests, so they are
 * served only while its event loop runs. When the folder, lock or socket cannot be used, the
 * process still starts as first.
 */
#include "VuzavoVuzeraz/Frame/SingleInstance.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

namespace vuzavo {

using daziru::platform::logLine;

namespace {

// Both messages travel without their terminating zero, 5 and 3 bytes long, and fit the 7 bytes
// each side reads into its zeroed buffer.
constexpr char showRequest[] = "show\n";
constexpr char showReply[] = "ok\n";

// Fails when the path and its terminating zero do not fit sun_path, rather than cutting it to
// another name. With a 108-byte sun_path, 107 characters is the longest accepted.
bool instanceSocketAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The folder exists (made here when missing), belongs to this user and only this user may write
// into it: nobody else can put a socket of theirs in its place.
bool isPrivateRuntimeFolder(const std::string& folder) {
    // Only the last folder of the path is made; a missing parent makes this fail.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat status {};
    // lstat does not follow a symbolic link, so a link in the folder's place is refused even if it
    // leads to a directory.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    // 022 covers the write bits of group and others: 0755 passes, while 0775 & 022 leaves 020 and
    // is refused.
    return status.st_uid == ::getuid() && (status.st_mode & 022) == 0;
}

// Asks the listener at `path` to show its window: true once it answered.
bool askRunningToShow(const std::string& path) {
    sockaddr_un address{};
    if (!instanceSocketAddress(path, address)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool answered = false;
    // MSG_NOSIGNAL turns a listener that has gone away into a failed send instead of a SIGPIPE
    // that would end this process.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, showRequest, sizeof showRequest - 1, MSG_NOSIGNAL) == ssize_t(sizeof showRequest - 1)) {
        pollfd wait{fd, POLLIN, 0};
        char answer[8] = {};
        // connect succeeds as soon as the kernel queues the connection, so the wait of 2 seconds
        // covers a holder that is slow to reach accept.
        answered = ::poll(&wait, 1, 2000) == 1 && ::recv(fd, answer, sizeof answer - 1, 0) > 0 &&
                   std::strcmp(answer, showReply) == 0;
    }
    ::close(fd);
    return answered;
}

} // namespace

SingleInstance::SingleInstance(std::string folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    // The notifier goes before its descriptor is closed, and the lock is released last: a new
    // start could otherwise bind its socket first and have it unlinked here.
    notifier_.reset();
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink((folder_ + "/instance.socket").c_str());
    }
    if (lock_ >= 0) ::close(lock_);
}

bool SingleInstance::runsApart(const std::vector<std::string>& variableNames) {
    constexpr std::string_view preferences[] = {"DAZIRU_BOOT", "DAZIRU_MUTE", "DAZIRU_VOICE_VOLUME"};
    for (const std::string& name : variableNames) {
        // Variables without the prefix never count: HOME with DAZIRU_MUTE gives false, and adding
        // any other DAZIRU_ name gives true.
        if (!name.starts_with("DAZIRU_")) continue;
        if (std::find(std::begin(preferences), std::end(preferences), name) == std::end(preferences)) return true;
    }
    return false;
}

std::string SingleInstance::sessionFolder() {
    auto runtime = daziru::platform::processEnvValue("XDG_RUNTIME_DIR");
    // A relative value is treated like a missing one, since it would depend on the working
    // directory.
    if (!runtime || !runtime->starts_with('/')) return {};
    return *runtime + "/VuzavoVuzeraz";
}

SingleInstance::Role SingleInstance::claim(double patience) {
    const std::string socketPath = folder_ + "/instance.socket";
    if (!isPrivateRuntimeFolder(folder_)) {
        logLine("instance", "no private runtime folder, running without the one-instance check");
        return Role::first;
    }
    // The deadline is checked only after a failed attempt, so even a patience of 0 tries once, and
    // an attempt begun in time may run past it.
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience);
    while (true) {
        lock_ = ::open((folder_ + "/instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock_ < 0) {
            logLine("instance", "cannot open the lock, running without the one-instance check");
            return Role::first;
        }
        // The kernel drops the lock when its holder ends, even by a crash, so a lock file left on
        // disk blocks nobody.
        if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) break;
        ::close(lock_);
        lock_ = -1;
        // Another start holds the lock: it answers once it listens.
        if (askRunningToShow(socketPath)) {
            logLine("instance", "already running, its window was shown");
            return Role::raised;
        }
        if (std::chrono::steady_clock::now() >= until) {
            logLine("instance", "already running, but it did not answer");
            return Role::unreached;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // The lock is ours: a socket left by a process that ended is replaced.
    sockaddr_un address{};
    // The lock stays held without a listener here, so later starts get no answer.
    if (!instanceSocketAddress(socketPath, address)) return Role::first;
    ::unlink(socketPath.c_str());
    // Non-blocking, so that accept can empty the queue and return instead of stalling the main
    // thread.
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0) {
        logLine("instance", "cannot listen for later starts");
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        return Role::first;
    }
    notifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { accept(); });
    return Role::first;
}

void SingleInstance::accept() {
    while (true) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        // Only this user reaches the folder; the peer is checked all the same.
        ucred peer{};
        socklen_t length = sizeof peer;
        // The kernel records the peer's user when it connects, so the client cannot state another
        // one.
        bool same = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
        pollfd wait{fd, POLLIN, 0};
        char asked[8] = {};
        bool show = same && ::poll(&wait, 1, 1000) == 1 && ::recv(fd, asked, sizeof asked - 1, 0) > 0 &&
                    std::strcmp(asked, showRequest) == 0;
        if (show) {
            logLine("instance", "a later start asked for the window");
            // The callback runs before the reply, so a later start that reads the reply knows the
            // request was handled.
            if (onShow_) onShow_();
            ::send(fd, showReply, sizeof showReply - 1, MSG_NOSIGNAL);
        }
        ::close(fd);
    }
}

} // namespace vuzavo
