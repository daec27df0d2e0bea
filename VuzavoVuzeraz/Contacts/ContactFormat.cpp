#include "VuzavoVuzeraz/Contacts/ContactFormat.h"

#include "VuzavoVuzeraz/Shell/IcuText.h"

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace vuzavo {

namespace {

using icu_text::toQString;

bool fitsField(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// The formatter of a locale's pattern for the skeleton "dMMMMy" (with the year) or "dMMMM",
// made once per thread: the pattern generator is costly, and cards format dates as they paint.
icu::SimpleDateFormat* formatterFor(const icu::Locale& where, bool withYear) {
    thread_local std::map<std::pair<std::string, bool>, std::unique_ptr<icu::SimpleDateFormat>> made;
    auto& slot = made[{where.getName(), withYear}];
    if (slot) return slot.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status)) return nullptr;
    const icu::UnicodeString pattern =
        generator->getBestPattern(icu::UnicodeString(withYear ? u"dMMMMy" : u"dMMMM"), status);
    if (U_FAILURE(status)) return nullptr;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, where, status);
    if (U_FAILURE(status)) return nullptr;
    slot = std::move(formatter);
    return slot.get();
}

} // namespace

QString ContactFormat::phone(const std::string& value) {
    QString number = QString::fromStdString(value).trimmed();
    if (number.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive)) number = number.mid(4).trimmed();
    if (number.isEmpty()) return number;
    // Isolated left to right, so the text around it neither moves it nor is moved by it. Inside,
    // Arabic-Indic digits still count as right to left for the separators between them, which
    // would draw the groups in reverse; a left-to-right mark after each separator holds it in
    // place. Letters keep their own direction.
    const QChar mark(0x200E); // LEFT-TO-RIGHT MARK
    QString shown(QChar(0x2066)); // LEFT-TO-RIGHT ISOLATE
    shown.reserve(number.size() * 2 + 2);
    for (QChar c : number) {
        shown += c;
        switch (c.direction()) {
        case QChar::DirWS:
        case QChar::DirCS:
        case QChar::DirES:
        case QChar::DirET:
        case QChar::DirON:
            shown += mark;
            break;
        default:
            break;
        }
    }
    return shown + QChar(0x2069); // POP DIRECTIONAL ISOLATE
}

QString ContactFormat::date(const daziru::contacts::ContactDate& date, const QLocale& locale) {
    const std::int64_t year = date.year.value_or(2000);
    if (!fitsField(year) || (date.month && !fitsField(*date.month)) || (date.day && !fitsField(*date.day))) return {};
    const icu::Locale where = icu_text::locale(locale);
    UErrorCode status = U_ZERO_ERROR;
    // Calendar and formatter both in UTC, so the day formed is the day shown.
    std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    icu::GregorianCalendar calendar(*utc, where, status);
    if (U_FAILURE(status)) return {};
    calendar.clear();
    calendar.setLenient(false); // 30 February is no date, not 2 March
    calendar.set(UCAL_EXTENDED_YEAR, std::int32_t(year));
    if (date.month) calendar.set(UCAL_MONTH, std::int32_t(*date.month) - 1);
    if (date.day) calendar.set(UCAL_DATE, std::int32_t(*date.day));
    const UDate moment = calendar.getTime(status);
    if (U_FAILURE(status)) return {};

    icu::SimpleDateFormat* formatter = formatterFor(where, date.year.has_value());
    if (!formatter) return {};
    formatter->setCalendar(calendar);
    icu::UnicodeString text;
    formatter->format(moment, text);
    return toQString(text);
}

} // namespace vuzavo
