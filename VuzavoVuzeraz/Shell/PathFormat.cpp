#include "VuzavoVuzeraz/Shell/PathFormat.h"

#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <QUrl>

namespace vuzavo {

QString PathFormat::shortPath(const QString& path, const QString& home)
{
    QString prefix = home;
    if (prefix.endsWith(QLatin1Char('/'))) {
        prefix.chop(1);
    }
    prefix += QLatin1Char('/');
    // The home folder itself, or a sibling whose name merely starts with the home's, stays whole.
    if (path.startsWith(prefix)) {
        return QLatin1Char('~') + path.mid(prefix.size() - 1);
    }
    return path;
}

QString PathFormat::shortPath(const QString& path)
{
    return shortPath(path, QString::fromStdString(Sandbox::home()));
}

QString PathFormat::shortPath(const QUrl& url)
{
    return shortPath(url.path(QUrl::FullyDecoded));
}

} // namespace vuzavo
