#include "VuzavoVuzeraz/Frame/Views/IconExport.h"

#include "VuzavoVuzeraz/Monitor/Views/IconArtist.h"

#include <QDir>
#include <QImage>
#include <QPainter>

namespace vuzavo {

void exportApplicationIcons(const QString& folder) {
    QDir dir(QDir::current().absoluteFilePath(folder));
    dir.mkpath(QStringLiteral("."));
    for (int size : {16, 32, 128, 256, 512}) {
        for (int scale : {1, 2}) {
            int pixels = size * scale;
            QImage bitmap(pixels, pixels, QImage::Format_ARGB32);
            if (bitmap.isNull()) continue;
            bitmap.fill(Qt::transparent);
            {
                QPainter painter(&bitmap);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.scale(pixels / IconArtist::dockSize, pixels / IconArtist::dockSize);
                IconArtist::drawDockIcon(painter, std::nullopt);
            }
            QString name = QStringLiteral("icon_%1x%1%2")
                               .arg(size)
                               .arg(scale == 1 ? QStringLiteral(".png") : QStringLiteral("@2x.png"));
            bitmap.save(dir.filePath(name), "PNG");
        }
    }
}

} // namespace vuzavo
