#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace vuzavo {

// The interface text of a localisation key, from the English table in the application's
// resources. An unknown key is shown as the key itself (and written to the log once).
QString text(const QString& key);

// The same with its arguments substituted for %1, %2, ... (numbers are the caller's to format
// in the user's locale). Substituted text is never scanned again, so an argument holding "%2"
// stays as it is.
QString text(const QString& key, std::initializer_list<QString> arguments);

// A text with a count as %1, written in the user's locale: "<key>.one" when the count is 1 and
// the table has that key, otherwise "<key>".
QString countText(const QString& key, qint64 count);

// Fills %1...%9 of a format.
QString substitute(const QString& format, std::initializer_list<QString> arguments);

// The table format: one "key = text" per line; blank lines and lines starting with "#" are
// skipped; "\n" in a text is a line break. Lines that do not parse and repeated keys are
// reported in problems (the first definition of a key wins).
struct TextTable {
    QHash<QString, QString> entries;
    QStringList problems;
};
TextTable parseTextTable(const QByteArray& data);

// The bundled table, parsed once.
const TextTable& bundledTexts();

} // namespace vuzavo
