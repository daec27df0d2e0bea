#pragma once

#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QObject>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

class VoicePlayer;

// A process activity that keeps a scripted test run from being throttled while the machine is
// idle. Linux throttles no background application, so holding the token changes nothing; it is
// kept so the run states what it is.
struct ProcessActivity {
    std::string reason;
    bool operator==(const ProcessActivity&) const = default;
};

// The process-wide concerns of the application around its windows: the log file when started
// from a desktop launcher, the scripted-test activity and the goodbye at quit. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    enum class TerminateReply { terminateNow, terminateLater };

    // `voice` gives the voice player when the goodbye needs it (the shared one is made on first
    // use, after the log redirect); `terminate` ends the event loop, after the goodbye's clip.
    AppDelegate(std::function<VoicePlayer&()> voice, Scheduler& scheduler, std::function<void()> terminate);
    ~AppDelegate() override;

    // The launch steps: the log redirect, then the scripted-test activity.
    void applicationDidFinishLaunching();

    // A request to quit. The first one plays the goodbye clip and terminates min(clip + 0.15,
    // 1.8) s later; without a clip, or on a second request, it terminates at once.
    TerminateReply applicationShouldTerminate();
    // Asks, and terminates at once when the answer is terminateNow.
    void requestTermination();

    bool saidGoodbye() const { return saidGoodbye_; }
    const std::optional<ProcessActivity>& testActivity() const { return testActivity_; }

    // Whether a variable name starting "DAZIRU_" other than the voice volume and boot switches is
    // among the names.
    static bool isScriptedTestRun(const std::vector<std::string>& variableNames);
    // The names of the process environment's variables.
    static std::vector<std::string> environmentNames();

private:
    std::function<VoicePlayer&()> voice_;
    TaskScope tasks_;
    std::function<void()> terminate_;
    std::optional<ProcessActivity> testActivity_;
    bool saidGoodbye_ = false;
};

// The log file of a desktop launch: "VuzavoVuzeraz.log" in the "VuzavoVuzeraz" folder of the XDG
// state home ($XDG_STATE_HOME when absolute, else ~/.local/state of the real home, never the
// fixture home).
std::string launchLogPath();

// Whether an error stream on `fd` means the application was started from a desktop launcher: a
// character device that is not a terminal (/dev/null), or a socket (the session's journal). A
// terminal, a file and a pipe are left alone.
bool launchedFromDesktop(int fd);

// Appends `fd` to the file at `path` (creating its folder), line-buffers `stream` (the C stream
// on that descriptor, may be null) and writes "---- <UTC ISO 8601 date> VuzavoVuzeraz started".
// False, with the stream unchanged, when the file cannot be opened.
bool appendStreamToLog(int fd, std::FILE* stream, const std::string& path);

// Redirects the error stream when launchedFromDesktop(2). Returns whether it did.
bool keepLogWhenLaunchedFromDesktop();

} // namespace vuzavo
