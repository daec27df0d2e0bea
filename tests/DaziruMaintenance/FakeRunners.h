/*
 * Test doubles for the two command runners, which start no process. A test supplies a function
 * that picks the result for each command or batch; the double stores what it was asked to run and
 * returns that answer. Tests then compare the stored calls, in order, with what they expected.
 */
#pragma once

#include "DaziruMaintenance/CommandRunner.h"
#include "DaziruMaintenance/PrivilegedRunner.h"

#include <functional>
#include <string>
#include <vector>

namespace daziru::maintenance::test {

// Answers each command from a function (default: status 0, no output) and records the calls.
class ScriptedRunner : public CommandRunner {
public:
    using Answer = std::function<CommandResult(const ShellCommand&)>;
    // An empty function is allowed here: run checks for it and returns a default CommandResult.
    explicit ScriptedRunner(Answer answer = {}) : answer_(std::move(answer)) {}
    CommandResult run(const ShellCommand& command) override {
        // The call is stored before the answer is computed, so an answer function that looks at
        // calls finds the current command as the last one.
        calls.push_back(command);
        return answer_ ? answer_(command) : CommandResult{};
    }
    // The calls as shell lines, for compact expectations.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        for (const auto& call : calls) result.push_back(call.shellLine());
        return result;
    }
    std::vector<ShellCommand> calls;

private:
    Answer answer_;
};

class ScriptedPrivilegedRunner : public PrivilegedRunner {
public:
    using Answer = std::function<PrivilegedBatchOutcome(const std::vector<PrivilegedCommand>&)>;
    // There is no default answer here. An empty std::function would throw std::bad_function_call
    // on the first batch.
    explicit ScriptedPrivilegedRunner(Answer answer) : answer_(std::move(answer)) {}
    PrivilegedBatchOutcome runBatch(const std::vector<PrivilegedCommand>& commands) override {
        batches.push_back(commands);
        return answer_(commands);
    }
    // One entry per runBatch call, so a test can tell one batch of two commands from two batches
    // of one.
    std::vector<std::vector<PrivilegedCommand>> batches;

private:
    Answer answer_;
};

// inline lets several test files include this header without clashing definitions.
inline CommandResult resultWith(int status, std::string output = {}, std::string error = {}, bool timedOut = false) {
    return CommandResult{status, std::move(output), std::move(error), timedOut};
}

} // namespace daziru::maintenance::test
