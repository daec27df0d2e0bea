#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vuzavo {

// File pictures for the clutter lists: a picture of the content (from the freedesktop thumbnail
// cache when it holds a current one, else decoded on a worker thread) or the file's icon, kept in
// one memory cache of 600 entries for the whole process. Used on the main thread.
struct ClutterThumbnails {
    struct Entry {
        QImage image;
        bool isIcon = false;
    };
    using EntryPointer = std::shared_ptr<const Entry>;

    static constexpr int cacheLimit = 600;
    static constexpr double scale = 2;

    // "<side truncated>|<c or i>|<path key>".
    static QString key(const QString& path, double side, bool content);
    // The cached entry, if any.
    static EntryPointer cached(const QString& path, double side, bool content);
    // Loads the entry (cached afterwards); `done` runs on the main thread, with null when nothing
    // could be made (nothing is cached then, so a later showing asks again).
    static void load(const QString& path, double side, bool content, std::function<void(EntryPointer)> done);

    // The parts of a load, for tests and benchmarks; callable from any thread.
    // A current picture of the file from the freedesktop thumbnail cache at least `pixels` wide.
    static std::optional<QImage> fromThumbnailCache(const QString& path, int pixels);
    // The file's image decoded to fit `pixels`, read without touching its access time where the
    // system allows; null for files that are not images or cannot be decoded.
    static QImage decode(const QString& path, int pixels);
    // The icon of the file's type from the icon theme, else a drawn generic file (or folder) icon.
    // Main thread only.
    static QImage icon(const QString& path, int pixels);

private:
    friend struct ClutterThumbnailsTestAccess;
    // Empties the memory cache.
    static void forgetCache();
    // Waits for the loads under way and delivers their answers.
    static void finishLoads();
};

} // namespace vuzavo
