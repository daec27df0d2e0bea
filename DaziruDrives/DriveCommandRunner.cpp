/*
 * Runs a command-line tool through the platform's process runner and turns its two output streams
 * into one UTF-8 text with an exit status. While the tool works, pieces pass through a decoder for
 * their stream to the callback, and the collected bytes are decoded again as a whole for the
 * result. A tool that cannot start or overruns its limit becomes a DriveError, while a failing
 * exit status is left to the caller, who can shorten the text with toolMessage.
 */
#include "DaziruDrives/DriveCommandRunner.h"

#include "DaziruDrives/DriveText.h"
#include "DaziruDrives/DriveTypes.h"
#include "DaziruPlatform/ProcessRunner.h"
#include "DaziruPlatform/UnicodeText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace daziru::drives {

namespace {

// The length of the sequence a lead byte starts; 0 for a byte that cannot start one.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // C0 and C1 could only begin overlong forms, and bytes from F5 up would pass U+10FFFF, so none
    // of them starts a sequence.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

} // namespace

std::string Utf8StreamDecoder::feed(std::string_view bytes) {
    pending_.append(bytes);
    // Hold back an unfinished sequence at the end: a lead byte among the last three bytes whose
    // sequence needs more bytes than have come, followed only by continuation bytes.
    std::size_t keep = 0;
    // When the euro sign E2 82 AC arrives without its last byte, 82 is skipped as a continuation,
    // E2 announces three bytes with two present, and both stay for the next call. Looking three
    // bytes back is enough, since an unfinished sequence is never longer.
    for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
        auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;
        std::size_t length = sequenceLength(byte);
        // A complete sequence, or a byte that starts none, leaves keep at 0, so stray bytes go to
        // the sanitizer at once instead of waiting.
        if (length > back) keep = back;
        break;
    }
    std::string whole = platform::sanitizedUtf8(std::string_view(pending_).substr(0, pending_.size() - keep));
    pending_.erase(0, pending_.size() - keep);
    return whole;
}

std::string Utf8StreamDecoder::finish() {
    std::string rest = platform::sanitizedUtf8(pending_);
    pending_.clear();
    return rest;
}

std::string combinedOutput(std::string_view standardOutput, std::string_view standardError) {
    std::string combined(standardOutput);
    if (standardError.empty()) return combined;
    if (!combined.empty() && combined.back() != '\n') combined += '\n';
    combined.append(standardError);
    return combined;
}

std::string toolMessage(std::string_view output) {
    std::vector<std::string> lines;
    for (auto& line : DriveText::splitLines(output)) {
        std::string trimmed = DriveText::trimSpacesAndTabs(line);
        if (!trimmed.empty()) lines.push_back(std::move(trimmed));
    }
    if (lines.empty()) return "Unknown error";
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        std::string lower = *line;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
        if (lower.find("error") != std::string::npos) return *line;
    }
    return lines.back();
}

DriveCommandResult SystemDriveCommandRunner::run(const std::string& tool, const std::vector<std::string>& arguments,
                                                 std::optional<double> timeout) {
    return run(tool, arguments, timeout, {});
}

DriveCommandResult SystemDriveCommandRunner::run(const std::string& tool, const std::vector<std::string>& arguments,
                                                 std::optional<double> timeout,
                                                 const std::function<void(const std::string&)>& onOutput) {
    std::vector<std::string> command;
    command.reserve(arguments.size() + 1);
    command.push_back(tool);
    command.insert(command.end(), arguments.begin(), arguments.end());

    platform::ProcessOptions options;
    options.environment = {{"LC_ALL", "C"}, {"LANG", "C"}};
    options.timeout = timeout;
    // Each stream is decoded on its own, holding back a character split between two reads; the
    // collected bytes are decoded once at the end.
    Utf8StreamDecoder outDecoder;
    Utf8StreamDecoder errDecoder;
    if (onOutput) {
        options.onOutput = [&](bool fromError, std::string_view piece) {
            std::string text = (fromError ? errDecoder : outDecoder).feed(piece);
            if (!text.empty()) onOutput(text);
        };
    }
    platform::ProcessResult result = platform::runProcess(command, options);
    if (!result.started)
        throw DriveError::commandFailed("Could not start " + tool + ": " + std::strerror(result.startError));
    // This comes before the timeout check, so a character cut off at the end still reaches the
    // callback when the tool was stopped at its limit.
    if (onOutput) {
        for (auto* decoder : {&outDecoder, &errDecoder}) {
            std::string rest = decoder->finish();
            if (!rest.empty()) onOutput(rest);
        }
    }
    if (result.timedOut) {
        char seconds[32];
        // %g drops trailing zeros, so a limit of 30.0 reads as "30" in the message.
        std::snprintf(seconds, sizeof seconds, "%g", *timeout);
        throw DriveError::commandFailed(tool + " did not finish within " + seconds + " seconds.");
    }
    return {result.status(), combinedOutput(platform::sanitizedUtf8(result.output), platform::sanitizedUtf8(result.error))};
}

} // namespace daziru::drives
