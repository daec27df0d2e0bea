#include "VuzavoVuzeraz/Shell/PathFormat.h"

#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <QUrl>

namespace vuzavo {

QString PathFormat::shortPath(const QString& path, const QString& home)
{
    return QString::fromStdString(daziru::platform::homeRelativeDisplay(path.toStdString(), home.toStdString()));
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
