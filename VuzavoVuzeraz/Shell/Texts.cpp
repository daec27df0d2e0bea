/*
 * Looks up interface texts by key and fills in their arguments. The first lookup reads and parses
 * the table from the resources; later ones share that result, which is never changed again and so
 * needs no lock. Only the set of missing keys already logged changes afterwards, and a mutex
 * guards it. Counted texts pick their key first and then take the same path as other texts.
 */
#include "VuzavoVuzeraz/Shell/Texts.h"

#include "DaziruPlatform/Log.h"

#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QSet>

namespace vuzavo {

namespace {

constexpr auto tablePath = ":/vuzavo/texts/Texts.txt";

// Reads escapes from left to right and consumes both characters of a pair, so an escaped backslash
// followed by "n" gives a backslash and an "n", not a line break. A backslash before any other
// character, or at the end, stays as it is.
QString unescape(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size()) {
            const QChar next = raw[i + 1];
            if (next == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        out += raw[i];
    }
    return out;
}

} // namespace

TextTable parseTextTable(const QByteArray& data) {
    TextTable table;
    const QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (qsizetype number = 0; number < lines.size(); ++number) {
        const QString line = lines[number].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        // Only the first "=" separates, so "a = b = c" gives the key "a" and the text "b = c".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? QString() : line.left(equals).trimmed();
        if (key.isEmpty() || key.contains(QLatin1Char(' '))) {
            table.problems << QStringLiteral("line %1: not \"key = text\"").arg(number + 1);
            continue;
        }
        if (table.entries.contains(key)) {
            table.problems << QStringLiteral("line %1: repeated key %2").arg(number + 1).arg(key);
            continue;
        }
        // Trimming comes before unescaping; the other way round, a "\n" at either end of a text
        // would be trimmed off as white space.
        table.entries.insert(key, unescape(line.mid(equals + 1).trimmed()));
    }
    return table;
}

const TextTable& bundledTexts() {
    // A failed open is cached too: the table then stays empty until the process ends, and each key
    // is shown as itself.
    static const TextTable table = [] {
        QFile file(QString::fromLatin1(tablePath));
        if (!file.open(QIODevice::ReadOnly)) {
            daziru::platform::logLine("ui", "the interface text table is missing from the resources");
            return TextTable{};
        }
        TextTable parsed = parseTextTable(file.readAll());
        for (const QString& problem : parsed.problems) {
            daziru::platform::logLine("ui", ("text table " + problem).toStdString());
        }
        return parsed;
    }();
    return table;
}

QString text(const QString& key) {
    const auto& entries = bundledTexts().entries;
    const auto found = entries.constFind(key);
    if (found != entries.constEnd()) {
        return *found;
    }
    // One line per missing key, not one per repaint.
    static QMutex mutex;
    static QSet<QString> reported;
    {
        QMutexLocker lock(&mutex);
        if (!reported.contains(key)) {
            reported.insert(key);
            daziru::platform::logLine("ui", ("no text for key " + key).toStdString());
        }
    }
    return key;
}

// A placeholder is one digit, so "%12" is argument 1 followed by "2". "%0", a lone "%" and a
// number above the argument count are copied unchanged.
QString substitute(const QString& format, std::initializer_list<QString> arguments) {
    const QString* args = arguments.begin();
    const qsizetype count = qsizetype(arguments.size());
    QString out;
    out.reserve(format.size());
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%') && i + 1 < format.size()) {
            const int digit = format[i + 1].digitValue();
            if (digit >= 1 && digit <= 9 && digit <= count) {
                out += args[digit - 1];
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

QString text(const QString& key, std::initializer_list<QString> arguments) { return substitute(text(key), arguments); }

QString countText(const QString& key, qint64 count) {
    const QString singular = key + QStringLiteral(".one");
    // Checking the table before choosing the singular keeps its absence from being logged as a
    // missing key.
    const QString& chosen = count == 1 && bundledTexts().entries.contains(singular) ? singular : key;
    return text(chosen, {QLocale().toString(count)});
}

} // namespace vuzavo
