/*
 * Turns time spans and counts into localized words through ICU. An age is clamped at zero, matched
 * against a table of unit lengths from longest to shortest, and handed to ICU as a negative count,
 * while day, month and year counts share one measure helper. ICU reports failure through a status
 * value, and a failure comes back as an empty string.
 */
#include "VuzavoVuzeraz/Shell/RelativeDate.h"

#include "VuzavoVuzeraz/Shell/IcuText.h"

#include <cmath>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/reldatefmt.h>

namespace vuzavo {

namespace {

using icu_text::toQString;

// The table must run from longest to shortest, because the first step that fits wins.
struct Step {
    double seconds;
    URelativeDateTimeUnit unit;
};

// The largest unit that fits at least once; calendar lengths are the usual averages.
constexpr Step steps[] = {
    {365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH}, {7.0 * 86400, UDAT_REL_UNIT_WEEK},
    {86400, UDAT_REL_UNIT_DAY},          {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
    {1, UDAT_REL_UNIT_SECOND},
};

} // namespace

QString RelativeDate::ago(Date date, Date now, const QLocale& locale) {
    const double elapsed = date >= now ? 0 : std::chrono::duration<double>(now - date).count();
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu_text::locale(locale), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE,
                                             status);
    if (U_FAILURE(status)) {
        return {};
    }
    icu::UnicodeString text;
    for (const Step& step : steps) {
        if (elapsed >= step.seconds) {
            // Rounds down to whole units: 13 days is past the week step, 13 / 7 floors to 1, and
            // the text speaks of one week ago. 364 days misses the year step and gives 12 months.
            const double count = std::floor(elapsed / step.seconds);
            // The minus sign is what makes ICU word it as past.
            formatter.formatNumeric(-count, step.unit, text, status);
            return U_SUCCESS(status) ? toQString(text) : QString();
        }
    }
    // Reached when less than one second has passed, which includes a future date clamped to 0.
    formatter.format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, text, status);
    return U_SUCCESS(status) ? toQString(text) : QString();
}

QString RelativeDate::ago(Date date, const QLocale& locale) {
    return ago(date, std::chrono::system_clock::now(), locale);
}

namespace {

QString measure(int count, icu::MeasureUnit* (*unit)(UErrorCode&), const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::MeasureFormat formatter(icu_text::locale(locale), UMEASFMT_WIDTH_WIDE, status);
    if (U_FAILURE(status)) {
        return {};
    }
    // The Measure takes ownership of the unit that the factory creates, so nothing is deleted
    // here. ICU calls do nothing once status holds a failure, so one check at the end is enough.
    icu::Measure measure(icu::Formattable(count), unit(status), status);
    icu::UnicodeString text;
    icu::FieldPosition position;
    formatter.formatMeasures(&measure, 1, text, position, status);
    return U_SUCCESS(status) ? toQString(text) : QString();
}

} // namespace

QString RelativeDate::days(int count, const QLocale& locale) {
    return measure(count, &icu::MeasureUnit::createDay, locale);
}

QString RelativeDate::months(int count, const QLocale& locale) {
    return measure(count, &icu::MeasureUnit::createMonth, locale);
}

QString RelativeDate::years(int count, const QLocale& locale) {
    return measure(count, &icu::MeasureUnit::createYear, locale);
}

} // namespace vuzavo
