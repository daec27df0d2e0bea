/*
 * Turns app dates, sizes and paths, and the reasons a removal failed or was held back, into
 * display strings, text keys and log notes. No state is kept between calls. The key functions
 * return names of texts, not the texts, and share the immutable, append-only and read-only keys,
 * so a block found beforehand and a failed move are explained alike.
 */
#include "VuzavoVuzeraz/Applications/AppFormat.h"

#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/RelativeDate.h"

#include <cerrno>
#include <chrono>

namespace vuzavo {

QString AppFormat::lastUsed(daziru::uninstall::Date date) { return lastUsed(date, std::chrono::system_clock::now()); }

QString AppFormat::lastUsed(daziru::uninstall::Date date, daziru::uninstall::Date now) {
    return RelativeDate::ago(date, now);
}

QString AppFormat::size(std::optional<std::int64_t> bytes) {
    // Tests whether a size is present, not its value, so a measured 0 is formatted as a number.
    return bytes ? ByteFormat::string(*bytes) : QStringLiteral("\u2026");
}

std::string AppFormat::loggedPath(const std::string& path) {
    return daziru::platform::homeRelativeDisplay(path, Sandbox::home());
}

std::string AppFormat::failureKey(const daziru::uninstall::RemovalFailure& failure) {
    using Kind = daziru::uninstall::RemovalFailure::Kind;
    switch (failure.kind) {
    case Kind::noFreeTrashName:
        return "apps.why.trashFull";
    case Kind::trashFailed:
        // A flag read before the move names itself: no administrator could move it either.
        if (failure.reason.starts_with("immutable: ")) return "apps.why.immutable";
        if (failure.reason.starts_with("appendOnly: ")) return "apps.why.appendOnly";
        if (failure.reason.starts_with("readOnly: ")) return "apps.why.readOnly";
        // The code counts only once no prefix matched: EPERM with "readOnly: x" has already
        // returned the read-only key, while EPERM with any other reason gives locked.
        if (failure.code == EACCES || failure.code == EPERM) return "apps.why.locked";
        if (failure.code == EXDEV) return "apps.why.otherVolume";
        return "apps.why.trash";
    case Kind::launchJobStillLoaded:
        return "apps.why.stillLoaded";
    case Kind::toolMissing:
    case Kind::toolFailed:
    case Kind::stillInstalled:
        return "apps.why.installer";
    case Kind::editFailed:
        return "apps.why.edit";
    }
    return "apps.why.trash";
}

std::string AppFormat::blockKey(daziru::uninstall::MoveBlock::Cause cause) {
    using Cause = daziru::uninstall::MoveBlock::Cause;
    switch (cause) {
    case Cause::outsideHome:
        return "apps.why.outside";
    case Cause::immutable:
        return "apps.why.immutable";
    case Cause::appendOnly:
        return "apps.why.appendOnly";
    case Cause::readOnly:
        return "apps.why.readOnly";
    // Falls through to the empty key, which callers must not look up as a text.
    case Cause::notWritable:
        break;
    }
    return {};
}

std::string AppFormat::failureNote(const daziru::uninstall::RemovalFailure& failure) {
    std::string note = failure.reason;
    // The Trash's own words usually say already what helps.
    constexpr std::string_view help = "emptying the Trash makes room";
    // The match is exact. An empty reason becomes the help alone, "full" becomes "full; emptying
    // the Trash makes room", and a reason already holding the phrase stays unchanged.
    if (failure.kind == daziru::uninstall::RemovalFailure::Kind::noFreeTrashName && note.find(help) == std::string::npos) {
        note += (note.empty() ? "" : "; ") + std::string(help);
    }
    return note;
}

} // namespace vuzavo
