#pragma once

#include <QString>

class QUrl;

namespace vuzavo {

// A file path for display: inside the home folder (the fixture home in fixture mode) it starts
// with a tilde, "~/Library/Caches", whether it is written under the home as given or with its
// links resolved; any other path is shown whole.
struct PathFormat {
    static QString shortPath(const QString& path);
    // The URL's path, not percent-encoded.
    static QString shortPath(const QUrl& url);
    // The same against a given home folder.
    static QString shortPath(const QString& path, const QString& home);
    // A folder that holds an item, for display: as shortPath, and the home itself "~", so that
    // what lies in the home reads "~" beside what lies deeper ("~/Films").
    static QString shortFolder(const QString& folder);
};

} // namespace vuzavo
