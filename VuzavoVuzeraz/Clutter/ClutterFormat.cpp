/*
 * Turns dates, age limits, counts, file sizes and the starter of a download into the words the
 * clutter screen shows. Dates, spans and counts go through the one fixed locale() here. The
 * functions build on each other, as moment does on day and measure on onDisk. An empty string
 * means there is nothing to say, and callers such as measure test for it.
 */
#include "VuzavoVuzeraz/Clutter/ClutterFormat.h"

#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/RelativeDate.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <QDateTime>

#include <algorithm>

namespace vuzavo {

namespace {

// Drops what is finer than a millisecond and yields the time in the system's time zone, so the day
// shown is the user's local day.
QDateTime local(ClutterFormat::Date date) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(millis);
}

} // namespace

const QLocale& ClutterFormat::locale() {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english;
}

QString ClutterFormat::day(Date date) { return locale().toString(local(date).date(), QStringLiteral("MMM d, yyyy")); }

QString ClutterFormat::moment(Date date) {
    const QDateTime time = local(date);
    return day(date) + QStringLiteral(", ") + locale().toString(time.time(), QLocale::ShortFormat);
}

QString ClutterFormat::ago(Date date) { return ago(date, std::chrono::system_clock::now()); }

// Taking the earlier of the two keeps a date ahead of the clock from giving a negative age.
QString ClutterFormat::ago(Date date, Date now) { return RelativeDate::ago(std::min(date, now), now, locale()); }

QString ClutterFormat::span(ClutterAgeFilter age) {
    // There is no default case, so a compiler can warn when a new filter is missing here; the
    // return after the switch covers a value outside the enum.
    switch (age) {
    case ClutterAgeFilter::any:
        return {};
    case ClutterAgeFilter::month1:
        return RelativeDate::months(1, locale());
    case ClutterAgeFilter::months3:
        return RelativeDate::months(3, locale());
    case ClutterAgeFilter::months6:
        return RelativeDate::months(6, locale());
    case ClutterAgeFilter::year1:
        return RelativeDate::years(1, locale());
    case ClutterAgeFilter::years2:
        return RelativeDate::years(2, locale());
    }
    return {};
}

QString ClutterFormat::number(std::int64_t value) { return locale().toString(static_cast<qlonglong>(value)); }

QString ClutterFormat::onDisk(std::int64_t length, std::int64_t allocated) {
    // Blocks rounded up, or a few holes, are no news; under nine tenths of the length is.
    if (allocated < 0 || allocated >= length - length / 10) return {};
    return text(QStringLiteral("clutter.onDisk"), {ByteFormat::string(allocated)});
}

QString ClutterFormat::measure(std::int64_t length, std::int64_t allocated) {
    const QString taken = onDisk(length, allocated);
    return taken.isEmpty() ? ByteFormat::string(length) : ByteFormat::string(length) + QStringLiteral(" · ") + taken;
}

QString ClutterFormat::startedBy(const daziru::clutter::DownloadItem& item) {
    if (!item.startedBy) return {};
    using Kind = daziru::clutter::ProgramStarter::Kind;
    const auto& starter = *item.startedBy;
    const QString entry = QString::fromStdString(std::string(daziru::platform::lastPathComponent(starter.entry)));
    // For the item "/d/app" and the program "/d/app/bin/run", skipping the item's length and the
    // slash leaves "bin/run". The min() keeps the offset within the string, as substr throws
    // beyond its end.
    if (starter.program != item.url) {
        // A folder: the program inside it, by its place in the folder.
        const QString program =
            QString::fromStdString(starter.program.substr(std::min(starter.program.size(), item.url.size() + 1)));
        return text(QStringLiteral("clutter.holdsProgram"), {program, entry});
    }
    switch (starter.kind) {
    case Kind::menuEntry:
        return text(QStringLiteral("clutter.runByMenu"), {entry});
    case Kind::autostartEntry:
        return text(QStringLiteral("clutter.runByAutostart"), {entry});
    case Kind::unit:
        return text(QStringLiteral("clutter.runByUnit"), {entry});
    }
    return {};
}

} // namespace vuzavo
