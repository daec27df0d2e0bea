#include "VuzavoVuzeraz/Contacts/ContactFormat.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace vuzavo {

namespace {

bool fitsField(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// Days of a month of the proleptic Gregorian calendar, the year counted astronomically (0 is
// 1 BC).
int daysIn(std::int64_t year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// A locale's long date format split into its fields (runs of d, M or y) and the literal text
// between them, quotes undone.
struct Piece {
    QChar field; // null for literal text
    qsizetype width = 0;
    QString text;
};

std::vector<Piece> pieces(const QString& format) {
    std::vector<Piece> out;
    auto literal = [&](QChar c) {
        if (out.empty() || !out.back().field.isNull()) out.push_back({});
        out.back().text += c;
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            if (i + 1 < format.size() && format[i + 1] == u'\'') {
                literal(c);
                i += 2;
                continue;
            }
            for (++i; i < format.size(); ++i) {
                if (format[i] != u'\'') {
                    literal(format[i]);
                } else if (i + 1 < format.size() && format[i + 1] == u'\'') {
                    literal(format[i++]);
                } else {
                    break;
                }
            }
            ++i;
        } else if (c == u'd' || c == u'M' || c == u'y') {
            qsizetype end = i;
            while (end < format.size() && format[end] == c) ++end;
            out.push_back({c, end - i, {}});
            i = end;
        } else {
            literal(c);
            ++i;
        }
    }
    return out;
}

// Where the text after a field stops belonging to it: "日" or "." right after it stay with their
// number, a blank or a comma starts what joins it to the next field.
qsizetype suffixLength(const QString& text) {
    qsizetype n = 0;
    while (n < text.size() && !text[n].isSpace() && text[n] != u',' && text[n] != u'\u060C' && text[n] != u'\u3001')
        ++n;
    return n;
}

// Drops the field at `at` with the text that belongs to it: a first field takes the text up to
// the next field along; a last one the text after it and the joint before it, up to what belongs
// to the field before (its own suffix, or an abbreviation's full stop: "1 d., "); one in between
// the text after it.
void drop(std::vector<Piece>& list, std::size_t at) {
    auto isField = [&](std::size_t i) { return i < list.size() && !list[i].field.isNull(); };
    bool before = false, after = false;
    for (std::size_t i = 0; i < at; ++i) before = before || isField(i);
    for (std::size_t i = at + 1; i < list.size(); ++i) after = after || isField(i);
    std::size_t from = at, to = at + 1;
    if (!before) {
        from = 0;
        if (to < list.size() && !isField(to)) ++to;
    } else if (!after) {
        to = list.size();
        if (at > 0 && !isField(at - 1)) {
            Piece& joint = list[at - 1];
            joint.text.truncate(std::max(suffixLength(joint.text), joint.text.lastIndexOf(u'.') + 1));
            if (joint.text.isEmpty()) from = at - 1;
        }
    } else if (to < list.size() && !isField(to)) {
        ++to;
    }
    list.erase(list.begin() + std::ptrdiff_t(from), list.begin() + std::ptrdiff_t(to));
}

// Day and month in the locale's long date, with or without the year: its long format without
// the weekday (and without the year when asked), filled in with the locale's names and digits.
QString longDate(const QLocale& locale, std::int64_t year, int month, int day, bool withYear) {
    std::vector<Piece> list = pieces(locale.dateFormat(QLocale::LongFormat));
    auto dropAll = [&](auto&& unwanted) {
        for (;;) {
            auto found = std::find_if(list.begin(), list.end(),
                                      [&](const Piece& p) { return !p.field.isNull() && unwanted(p); });
            if (found == list.end()) return;
            drop(list, std::size_t(found - list.begin()));
        }
    };
    dropAll([](const Piece& p) { return p.field == u'd' && p.width >= 3; });
    if (!withYear) dropAll([](const Piece& p) { return p.field == u'y'; });
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text;
    for (const Piece& p : list) {
        if (p.field == u'd') {
            text += plain.toString(day);
        } else if (p.field == u'M') {
            text += p.width >= 3 ? locale.monthName(month, p.width == 3 ? QLocale::ShortFormat : QLocale::LongFormat)
                                 : plain.toString(month);
        } else if (p.field == u'y') {
            text += plain.toString(qlonglong(year));
        } else {
            text += p.text;
        }
    }
    return text;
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
    // Formed from Qt's own locale data: a pattern generator of ICU's would load several
    // megabytes of its data for this alone, and keep them after the screen is left.
    const std::int64_t year = date.year.value_or(2000);
    const std::int64_t month = date.month.value_or(1), day = date.day.value_or(1);
    if (!fitsField(year) || month < 1 || month > 12 || day < 1 || day > daysIn(year, int(month))) return {};
    return longDate(locale, year, int(month), int(day), date.year.has_value());
}

} // namespace vuzavo
