#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace daziru::platform {

// Writes "topic: text\n" to the error stream in one write, safe from any thread. Control
// characters in the text are escaped ("\n", "\t", "\xNN"), so a file name cannot forge a line.
void logLine(std::string_view topic, std::string_view text);

// The line logLine would write, without writing it.
std::string formatLogLine(std::string_view topic, std::string_view text);

// While an instance lives, every line logged by any thread is also recorded here (tests read
// the order of log lines through it). Instances do not nest.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Each line without its trailing newline.
    std::vector<std::string> lines() const;
    // Lines that begin with the given text.
    std::vector<std::string> linesStartingWith(std::string_view prefix) const;
    void clear();
    // Whether the error stream itself is also written (default false while capturing).
    void setPassThrough(bool on);
};

} // namespace daziru::platform

namespace daziru::platform {

// Writes "fatal: <message>" as a log line and stops the process at once. For faults of the
// calling code that must never reach a file operation.
[[noreturn]] void fatalError(std::string_view message);

} // namespace daziru::platform
