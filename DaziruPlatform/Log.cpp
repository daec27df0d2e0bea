/*
 * Formats log lines, writes them to the error stream and, while a LogCapture lives, records them.
 * logLine() formats first and takes the mutex only when the atomic flag says that a capture may be
 * running, so ordinary logging needs no lock. A LogCapture holds no data of its own: its methods
 * work on one shared state, which is why a second instance would clear the first one's lines.
 */
#include "DaziruPlatform/Log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace daziru::platform {

namespace {

// One process-wide capture state that is never freed, so a thread logging while a capture
// ends never touches freed memory.
struct CaptureState {
    std::mutex mutex;
    bool active = false;
    bool passThrough = false;
    std::vector<std::string> lines;
};

CaptureState& capture() {
    static auto* state = new CaptureState;
    return *state;
}

// Only a quick hint for logLine(); the active member, read under the mutex, decides.
std::atomic<bool> capturing{false};

// write() may take only part of the data, so the loop goes on with the rest. After an error other
// than EINTR the remainder is dropped, as a failing log has nowhere to report to.
void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

} // namespace

std::string formatLogLine(std::string_view topic, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string line;
    line.reserve(topic.size() + text.size() + 3);
    line.append(topic);
    line.append(": ");
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; as unsigned they go through unchanged and UTF-8 stays readable.
        auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            line.append("\\n");
        } else if (byte == '\r') {
            line.append("\\r");
        } else if (byte == '\t') {
            line.append("\\t");
        } else if (byte < 0x20 || byte == 0x7f) {
            line.append("\\x");
            // Byte 0x1b gives the digits 1 (high half) and b (low half), written as \x1b.
            line.push_back(hex[byte >> 4]);
            line.push_back(hex[byte & 0xf]);
        } else {
            line.push_back(c);
        }
    }
    line.push_back('\n');
    return line;
}

void logLine(std::string_view topic, std::string_view text) {
    std::string line = formatLogLine(topic, text);
    bool write = true;
    if (capturing.load(std::memory_order_acquire)) {
        CaptureState& state = capture();
        std::lock_guard lock(state.mutex);
        // The capture may have ended between the flag check and the lock, in which case the line
        // goes to the error stream as usual.
        if (state.active) {
            state.lines.emplace_back(line, 0, line.size() - 1);
            write = state.passThrough;
        }
    }
    // One write call per line: lines from several threads never interleave.
    if (write) writeAll(STDERR_FILENO, line.data(), line.size());
}

LogCapture::LogCapture() {
    CaptureState& state = capture();
    std::lock_guard lock(state.mutex);
    state.active = true;
    state.passThrough = false;
    state.lines.clear();
    capturing.store(true, std::memory_order_release);
}

LogCapture::~LogCapture() {
    CaptureState& state = capture();
    std::lock_guard lock(state.mutex);
    state.active = false;
    state.lines.clear();
    capturing.store(false, std::memory_order_release);
}

std::vector<std::string> LogCapture::lines() const {
    CaptureState& state = capture();
    std::lock_guard lock(state.mutex);
    return state.lines;
}

std::vector<std::string> LogCapture::linesStartingWith(std::string_view prefix) const {
    std::vector<std::string> result;
    // lines() returns a copy, so the filtering runs without holding the mutex.
    for (auto& line : lines()) {
        if (std::string_view(line).starts_with(prefix)) result.push_back(line);
    }
    return result;
}

void LogCapture::clear() {
    CaptureState& state = capture();
    std::lock_guard lock(state.mutex);
    state.lines.clear();
}

void LogCapture::setPassThrough(bool on) {
    CaptureState& state = capture();
    std::lock_guard lock(state.mutex);
    state.passThrough = on;
}

} // namespace daziru::platform

#include <cstdlib>

namespace daziru::platform {

// Bypasses the capture and its mutex, so the message gets out even while a capture keeps the error
// stream quiet.
void fatalError(std::string_view message) {
    std::string line = formatLogLine("fatal", message);
    writeAll(STDERR_FILENO, line.data(), line.size());
    std::abort();
}

} // namespace daziru::platform
