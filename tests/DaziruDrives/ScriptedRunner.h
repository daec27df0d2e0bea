/*
 * Stands in for the real command line tools in the drive tests: a test stores answers under whole
 * command lines, hands the runner to the drive system and afterwards reads which commands were
 * run. Both run overloads end in the streaming one, which records the call, picks the answer and
 * then delivers it. A mutex guards the answers and the records, so commands may arrive from
 * several threads. The helpers below load recorded files, fill in one recorded Mac and turn errors
 * into text that can be compared.
 */
#pragma once

#include "DaziruDrives/DriveCommandRunner.h"
#include "DaziruDrives/DriveTypes.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace daziru::drives::test {

inline std::string fixture(const std::string& name) {
    // Binary mode keeps the recorded bytes as they are, line ends included.
    std::ifstream in(std::filesystem::path(DAZIRU_DRIVES_FIXTURES) / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, because an empty text is
    // found at every position.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Replays recorded tool answers, keyed by the whole command line ("tool arg arg ..."), and
// records every call. A key may hold a sequence of answers: each call takes the next, the last
// repeats. A call without an answer exits 1 with a note, so an unexpected call fails its test.
class ScriptedRunner : public DriveStreamingCommandRunner {
public:
    struct Answer {
        int status = 0;
        std::string output;
        bool startFails = false;
        std::vector<std::string> pieces; // streamed in these pieces when set
    };

    explicit ScriptedRunner(bool streaming = true) : streaming_(streaming) {}

    // Replaces whatever was stored for the command, including a sequence built with then.
    void answer(const std::string& command, Answer reply) { answers_[command] = {std::move(reply)}; }
    void answer(const std::string& command, int status, std::string output) {
        answer(command, Answer{status, std::move(output)});
    }
    // Appends to the sequence. After answer(c, 0, "a") and then(c, 0, "b") the first call gets a
    // and the later ones get b.
    void then(const std::string& command, int status, std::string output) {
        answers_[command].push_back(Answer{status, std::move(output)});
    }
    // The third field makes run throw instead of returning a status, which is how a missing tool
    // differs from one that fails.
    void cannotStart(const std::string& command) { answer(command, Answer{0, {}, true}); }

    using DriveStreamingCommandRunner::run;
    DriveCommandResult run(const std::string& tool, const std::vector<std::string>& arguments,
                           std::optional<double> timeout) override {
        return run(tool, arguments, timeout, {});
    }
    DriveCommandResult run(const std::string& tool, const std::vector<std::string>& arguments,
                           std::optional<double> timeout, const std::function<void(const std::string&)>& onOutput) override {
        // The arguments are joined with single blanks and without quoting, so an empty argument
        // shows as two blanks in a row and a key must be written the same way.
        std::string command = tool;
        for (const auto& argument : arguments) command += " " + argument;
        Answer reply;
        {
            // The lock covers only the records and the choice of the answer. The callback runs
            // after it is released, so it may read calls() without a deadlock on this
            // non-recursive mutex.
            std::lock_guard guard(lock_);
            // Recorded before the answer is looked up, so calls without an answer and tools that
            // cannot start appear in the list too.
            calls_.push_back(command);
            timeouts_.push_back(timeout);
            auto found = answers_.find(command);
            if (found == answers_.end() || found->second.empty())
                return {1, "no recorded answer for " + command};
            reply = found->second.front();
            // The last answer stays in the queue and serves later calls.
            if (found->second.size() > 1) found->second.pop_front();
        }
        if (reply.startFails) throw DriveError::commandFailed("Could not start " + tool + ": No such file or directory");
        // The callback sees the pieces if there are some and otherwise the whole output at once.
        // The returned result carries output alone, so an answer with pieces needs its output set
        // as well when the caller reads both.
        if (onOutput) {
            if (reply.pieces.empty())
                onOutput(reply.output);
            else
                for (const auto& piece : reply.pieces) onOutput(piece);
        }
        return {reply.status, reply.output};
    }

    std::vector<std::string> calls() const {
        // Returns a copy made under the lock, which stays valid while further commands run.
        std::lock_guard guard(lock_);
        return calls_;
    }
    // Runs parallel to calls(): the entry at an index is the time limit passed with the command at
    // that index.
    std::vector<std::optional<double>> timeouts() const {
        std::lock_guard guard(lock_);
        return timeouts_;
    }
    // Calls whose command line contains the text.
    std::vector<std::string> callsWith(const std::string& text) const {
        std::vector<std::string> found;
        // The lock is taken inside calls(); taking it here as well would lock the same mutex
        // twice.
        for (const auto& call : calls())
            if (call.find(text) != std::string::npos) found.push_back(call);
        return found;
    }
    bool streaming() const { return streaming_; }

private:
    bool streaming_;
    mutable std::mutex lock_;
    std::map<std::string, std::deque<Answer>> answers_;
    std::vector<std::string> calls_;
    std::vector<std::optional<double>> timeouts_;
};

// The same answers through the plain interface only.
class PlainRunner : public DriveCommandRunner {
public:
    // Shares the inner runner, so a test can still set answers and read calls through its own
    // pointer. Pieces are never delivered on this path, as no callback is passed on.
    explicit PlainRunner(std::shared_ptr<ScriptedRunner> inner) : inner_(std::move(inner)) {}
    DriveCommandResult run(const std::string& tool, const std::vector<std::string>& arguments,
                           std::optional<double> timeout) override {
        return inner_->run(tool, arguments, timeout);
    }

private:
    std::shared_ptr<ScriptedRunner> inner_;
};

inline constexpr const char* diskutilList = "/usr/sbin/diskutil list -plist";
inline constexpr const char* tmutilInfo = "/usr/bin/tmutil destinationinfo -X";
inline constexpr const char* hdiutilInfo = "/usr/bin/hdiutil info -plist";
inline std::string diskutilInfo(const std::string& id) { return "/usr/sbin/diskutil info -plist " + id; }

// The recorded Mac: an internal SSD with the startup container, and a USB stick disk4 with one
// FAT32 volume STICK.
inline void recordMac(ScriptedRunner& runner) {
    runner.answer(diskutilList, 0, fixture("list.plist"));
    runner.answer(tmutilInfo, 0, fixture("tmutil.plist"));
    runner.answer(hdiutilInfo, 0, fixture("hdiutil.plist"));
    // The startup volume gets the same answer under its identifier and under "/", so both ways of
    // asking agree on it.
    runner.answer(diskutilInfo("disk3s1"), 0, fixture("info-boot.plist"));
    runner.answer(diskutilInfo("/"), 0, fixture("info-boot.plist"));
    runner.answer(diskutilInfo("disk0s2"), 0, fixture("info-disk0s2.plist"));
    runner.answer(diskutilInfo("disk0"), 0, fixture("info-disk0.plist"));
    runner.answer(diskutilInfo("disk4s1"), 0, fixture("info-disk4s1.plist"));
    runner.answer(diskutilInfo("disk4"), 0, fixture("info-disk4.plist"));
}

inline std::string describe(const DriveError& error) {
    // Only refused and commandFailed carry their message into the text; for the other two kinds
    // the name is enough to compare.
    switch (error.kind()) {
    case DriveError::Kind::refused: return "refused: " + error.message();
    case DriveError::Kind::commandFailed: return "commandFailed: " + error.message();
    case DriveError::Kind::notEnoughSpace: return "notEnoughSpace";
    case DriveError::Kind::cancelled: return "cancelled";
    }
    return "?";
}

} // namespace daziru::drives::test
