#pragma once

#include <QLocale>
#include <QString>

#include <chrono>

namespace vuzavo {

// Dates and day spans as words, in the user's language (ICU's relative date-time and measure
// formatters): "3 days ago", "90 days".
struct RelativeDate {
    using Date = std::chrono::system_clock::time_point;

    // How long ago `date` was, seen from `now`, in full words and in the largest whole unit
    // ("2 hours ago"). A date after `now` reads as now.
    static QString ago(Date date, Date now, const QLocale& locale = QLocale());
    // The same seen from the present moment.
    static QString ago(Date date, const QLocale& locale = QLocale());

    // A number of days in full words, "90 days"; empty when the language has no such form.
    static QString days(int count, const QLocale& locale = QLocale());
    // The same for months and years, "6 months", "1 year".
    static QString months(int count, const QLocale& locale = QLocale());
    static QString years(int count, const QLocale& locale = QLocale());
};

} // namespace vuzavo
