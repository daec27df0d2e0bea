/*
 * Renders the icons that IconArtist draws to PNG files through two functions that share no state:
 * one paints the dock icon anew at each pixel size and replaces files of the same name, the other
 * saves three finished images and only creates new files.
 */
#include "VuzavoVuzeraz/Frame/Views/IconExport.h"

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Monitor/Views/IconArtist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <optional>
#include <utility>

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
                // The inner block ends the painter before the bitmap is saved.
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

QStringList dumpIcons(const QString& folder) {
    QStringList written;
    QFileInfo place(folder);
    if (!place.isDir()) return written;
    const std::pair<const char*, QImage> icons[] = {
        {"dock.png", IconArtist::dockIcon(std::nullopt)},
        {"dock-progress.png", IconArtist::dockIcon(0.62)},
        {"menubar.png", IconArtist::menuBarGlyph(0.6, Qt::black, 2)},
    };
    QDir dir(place.absoluteFilePath());
    for (const auto& [name, image] : icons) {
        QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        // NewOnly creates the file or fails: an existing file, or a link in its place, stays.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // exists() follows links and is false for a dangling one, so the link itself is asked
            // about too; other failures to open are skipped without a log line.
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
                daziru::platform::logLine("icons", "not overwritten: " + path.toStdString());
            continue;
        }
        if (image.isNull() || !image.save(&file, "PNG")) {
            // Opening has already created the file, so a failed save would leave an empty or
            // partial one behind.
            file.remove();
            continue;
        }
        written << path;
    }
    return written;
}

} // namespace vuzavo
