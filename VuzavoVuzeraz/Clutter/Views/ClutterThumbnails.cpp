#include "VuzavoVuzeraz/Clutter/Views/ClutterThumbnails.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/XdgFolders.h"
#include "VuzavoVuzeraz/Shell/FixtureClutterFileOperations.h"
#include "VuzavoVuzeraz/Shell/IconFiles.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/ThemeIcons.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace vuzavo {

namespace {

// Larger files are not read for a picture: no image worth a row's thumbnail is this large.
constexpr qint64 maximumImageFile = 256LL << 20;
// The decoded image may take at most this many megabytes (a hostile header cannot claim more).
constexpr int allocationLimitMB = 256;

QCache<QString, ClutterThumbnails::EntryPointer>& cache() {
    static QCache<QString, ClutterThumbnails::EntryPointer> entries(ClutterThumbnails::cacheLimit);
    return entries;
}

// Owned by the application, so its threads are waited for before the application (and the image
// plugins its threads use) goes away.
QThreadPool& workers() {
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(2);
    }
    return *pool;
}

const QMimeDatabase& mimeDatabase() {
    static const QMimeDatabase database;
    return database;
}

// By name only: reading the content to guess would touch the file.
QMimeType mimeByName(const QString& path) {
    return mimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
}

bool isDecodableImage(const QString& path) {
    static const QList<QByteArray> supported = QImageReader::supportedMimeTypes();
    const QMimeType mime = mimeByName(path);
    if (!mime.name().startsWith(QLatin1String("image/"))) return false;
    if (supported.contains(mime.name().toLatin1())) return true;
    for (const QString& alias : mime.aliases()) {
        if (supported.contains(alias.toLatin1())) return true;
    }
    return false;
}

// The file's bytes, opened without updating its access time where the system allows it (only the
// owner may ask for that).
std::optional<QByteArray> readQuietly(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    int fd = daziru::platform::openLeavingAccessTime(name.toStdString(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maximumImageFile) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}

void onMainThread(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

QImage drawnIcon(bool folder, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = pixels * 0.1;
    drawSymbol(painter, QRectF(inset, inset, pixels - 2 * inset, pixels - 2 * inset),
               folder ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill"),
               folder ? paint::colour(Theme::cyan, 0.8) : paint::white(0.55));
    return image;
}

} // namespace

QString ClutterThumbnails::key(const QString& path, double side, bool content) {
    const auto whole = static_cast<long long>(std::trunc(side));
    return QString::number(whole) + QLatin1Char('|') + (content ? QLatin1Char('c') : QLatin1Char('i')) +
           QLatin1Char('|') + QString::fromStdString(clutterPathKey(path.toStdString()));
}

ClutterThumbnails::EntryPointer ClutterThumbnails::cached(const QString& path, double side, bool content) {
    const EntryPointer* found = cache().object(key(path, side, content));
    return found ? *found : nullptr;
}

void ClutterThumbnails::load(const QString& path, double side, bool content, std::function<void(EntryPointer)> done) {
    const QString entryKey = key(path, side, content);
    if (const EntryPointer* found = cache().object(entryKey)) {
        done(*found);
        return;
    }
    const int pixels = std::max(1, int(std::lround(side * scale)));
    auto finish = [entryKey, path, pixels, done = std::move(done)](QImage picture) {
        EntryPointer entry;
        if (!picture.isNull()) {
            entry = std::make_shared<const Entry>(Entry{std::move(picture), false});
        } else {
            QImage image = icon(path, pixels);
            if (!image.isNull()) entry = std::make_shared<const Entry>(Entry{std::move(image), true});
        }
        if (entry) cache().insert(entryKey, new EntryPointer(entry), 1);
        done(entry);
    };
    if (!content) {
        finish({});
        return;
    }
    workers().start([path, pixels, finish = std::move(finish)]() mutable {
        QImage picture;
        if (auto stored = fromThumbnailCache(path, pixels)) {
            picture = std::move(*stored);
        } else {
            picture = decode(path, pixels);
        }
        onMainThread(
            [finish = std::move(finish), picture = std::move(picture)]() mutable { finish(std::move(picture)); });
    });
}

std::optional<QImage> ClutterThumbnails::fromThumbnailCache(const QString& path, int pixels) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
    const QString base = QString::fromStdString(daziru::platform::xdgCacheHome()) + QStringLiteral("/thumbnails/");
    struct Size {
        const char* folder;
        int pixels;
    };
    static constexpr Size sizes[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
    // Big enough ones first, smallest first; then smaller ones, largest first.
    std::vector<Size> order;
    for (const Size& size : sizes) {
        if (size.pixels >= pixels) order.push_back(size);
    }
    for (auto it = std::rbegin(sizes); it != std::rend(sizes); ++it) {
        if (it->pixels < pixels) order.push_back(*it);
    }
    for (const Size& size : order) {
        const QString file = base + QLatin1String(size.folder) + QLatin1Char('/') + name;
        if (!pictureFileUsable(QFile::encodeName(file).toStdString(), "thumbnails")) continue;
        QImageReader reader(file, "png");
        if (!reader.canRead()) continue;
        // A thumbnail of an older version of the file is stale. (The reader's own text lookup splits
        // keys at the first colon, so the key is read from the image.)
        QImage image = reader.read();
        bool ok = false;
        const qint64 mtime = image.text(QStringLiteral("Thumb::MTime")).toLongLong(&ok);
        if (image.isNull() || !ok || mtime != qint64(info.st_mtim.tv_sec)) continue;
        return image;
    }
    return std::nullopt;
}

QImage ClutterThumbnails::decode(const QString& path, int pixels) {
    static const bool limited = [] {
        QImageReader::setAllocationLimit(allocationLimitMB);
        return true;
    }();
    (void)limited;
    if (!isDecodableImage(path)) return {};
    // Qt's PNG reader leaves libpng's errors to libpng, which writes them raw to the error stream.
    if (!pictureFileUsable(QFile::encodeName(path).toStdString(), "thumbnails")) return {};
    auto bytes = readQuietly(path);
    if (!bytes) return {};
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > pixels || size.height() > pixels)) {
        reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding));
    }
    QImage image = reader.read();
    return image;
}

QImage ClutterThumbnails::icon(const QString& path, int pixels) {
    const QFileInfo info(path);
    const bool folder = info.isDir();
    const QMimeType mime =
        folder ? mimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")) : mimeByName(path);
    // Looked up once per type: a list of hundreds of files of a few types asks the theme a few times.
    const QIcon themed = ThemeIcons::icon({mime.iconName(), mime.genericIconName(),
                                           folder ? QStringLiteral("folder") : QStringLiteral("text-x-generic")});
    if (!themed.isNull()) {
        QImage image = themed.pixmap(QSize(pixels, pixels)).toImage();
        if (!image.isNull()) return image;
    }
    return drawnIcon(folder, pixels);
}

void ClutterThumbnails::forgetCache() { cache().clear(); }

void ClutterThumbnails::finishLoads() {
    workers().waitForDone();
    QCoreApplication::sendPostedEvents();
}

} // namespace vuzavo
