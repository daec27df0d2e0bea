#include "VuzavoVuzeraz/Shell/StartupFaultText.h"

#include "VuzavoVuzeraz/Shell/Texts.h"

namespace vuzavo {

QString startupFaultText(daziru::platform::StartupFileFault fault) {
    // The keys follow the faults' raw values: "startup.folder", "startup.namedPipe", ...
    const auto raw = daziru::platform::rawValue(fault);
    return text(QStringLiteral("startup.") + QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())));
}

QString startupNotAnEntryText(daziru::platform::StartupFileFault fault) {
    return text(QStringLiteral("startup.notAnEntry"), {startupFaultText(fault)});
}

} // namespace vuzavo
