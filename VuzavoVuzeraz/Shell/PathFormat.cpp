#include "VuzavoVuzeraz/Shell/PathFormat.h"

#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <QUrl>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>

namespace vuzavo {

QString PathFormat::shortPath(const QString& path, const QString& home) {
    return QString::fromStdString(daziru::platform::homeRelativeDisplay(path.toStdString(), home.toStdString()));
}

namespace {

// The home with symbolic links resolved, remembered for the last home asked about: paths found by
// a scan are resolved, yet the user knows them under the home as given.
QString resolvedHome(const std::string& home) {
    static std::mutex lock;
    static std::string known;
    static QString resolved;
    std::lock_guard guard(lock);
    if (home != known) {
        char buffer[PATH_MAX];
        resolved = ::realpath(home.c_str(), buffer) ? QString::fromStdString(buffer) : QString::fromStdString(home);
        known = home;
    }
    return resolved;
}

} // namespace

QString PathFormat::shortPath(const QString& path) {
    const std::string& home = Sandbox::home();
    QString shown = shortPath(path, QString::fromStdString(home));
    if (shown.startsWith(QLatin1Char('~'))) return shown;
    return shortPath(path, resolvedHome(home));
}

QString PathFormat::shortFolder(const QString& folder) {
    if (shortPath(folder + QLatin1Char('/')) == QStringLiteral("~/")) return QStringLiteral("~");
    return shortPath(folder);
}

QString PathFormat::shortPath(const QUrl& url) { return shortPath(url.path(QUrl::FullyDecoded)); }

} // namespace vuzavo
