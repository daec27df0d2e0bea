#include "VuzavoVuzeraz/Applications/AppFormat.h"

#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/RelativeDate.h"

#include <chrono>

namespace vuzavo {

QString AppFormat::lastUsed(daziru::uninstall::Date date) { return lastUsed(date, std::chrono::system_clock::now()); }

QString AppFormat::lastUsed(daziru::uninstall::Date date, daziru::uninstall::Date now) {
    return RelativeDate::ago(date, now);
}

QString AppFormat::size(std::optional<std::int64_t> bytes) {
    return bytes ? ByteFormat::string(*bytes) : QStringLiteral("\u2026");
}

std::string AppFormat::loggedPath(const std::string& path) {
    return daziru::platform::homeRelativeDisplay(path, Sandbox::home());
}

} // namespace vuzavo
