/*
 * Lays out and paints one statistic as a block of title, value and optional note, centred
 * vertically in the tile. The setter stores the four inputs and asks for a repaint; painting joins
 * the same four into a key and hands it to the picture together with the drawing code. Title,
 * value and note each get their own way of fitting the width, since only the title may wrap.
 */
#include "VuzavoVuzeraz/Monitor/Views/DetailStat.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vuzavo {

namespace {

QFont titleFont() {
    QFont font = paint::font(9.5, QFont::DemiBold, paint::Design::monospaced);
    // Absolute spacing does not scale with the font, so it stays 1.1 when titleLines tries smaller
    // sizes.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    return font;
}

QFont valueFont() {
    QFont font = paint::font(19, QFont::Light, paint::Design::rounded);
    return font;
}

QFont noteFont() {
    return paint::font(9.5, QFont::Medium, paint::Design::monospaced);
}

// The title in at most two lines of `width`, shrinking to 75 % before the second line is cut.
QStringList titleLines(const QString& title, double width, QFont& font) {
    for (double scale : {1.0, 0.9, 0.8, 0.75}) {
        // Each try starts from the caller's font, so the scales do not multiply up; the font is
        // replaced only once a size is chosen.
        QFont sized = font;
        sized.setPointSizeF(font.pointSizeF() * scale);
        QStringList lines;
        QString rest = title;
        while (!rest.isEmpty() && lines.size() < 2) {
            QStringList words = rest.split(QLatin1Char(' '));
            // The first word is taken unmeasured, so each pass uses up at least one word and the
            // loop ends. A word wider than the line is caught by the check below.
            QString line = words.front();
            int used = 1;
            while (used < words.size() && paint::textWidth(line + QLatin1Char(' ') + words[used], sized) <= width)
                line += QLatin1Char(' ') + words[used++];
            lines << line;
            rest = QStringList(words.mid(used)).join(QLatin1Char(' '));
        }
        bool fits = rest.isEmpty();
        for (const QString& line : lines) fits = fits && paint::textWidth(line, sized) <= width;
        if (fits || scale == 0.75) {
            font = sized;
            // At the smallest scale the leftover words go back onto the second line, so that
            // eliding it shows that something was cut.
            if (!rest.isEmpty() && !lines.isEmpty()) lines.back() += QLatin1Char(' ') + rest;
            for (QString& line : lines) line = paint::elide(line, sized, width);
            return lines;
        }
    }
    return {};
}

} // namespace

DetailStat::DetailStat(QWidget* parent) : QWidget(parent) {
    setFixedHeight(tileHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DetailStat::set(const QString& title, const QString& value, const std::optional<QString>& note, const QColor& tint) {
    if (title == title_ && value == value_ && note == note_ && tint == tint_) return;
    title_ = title;
    value_ = value;
    note_ = note;
    tint_ = tint;
    setAccessibleName(title + QLatin1Char(' ') + value + (note ? QLatin1Char(' ') + *note : QString()));
    update();
}

void DetailStat::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The separator keeps neighbouring fields apart: "1" and "23" must not give the same key as
    // "12" and "3".
    QString key = title_ + QChar(0x1f) + value_ + QChar(0x1f) + note_.value_or(QString()) + QChar(0x1f) + tint_.name(QColor::HexArgb);
    picture_.draw(p, *this, [&](QPainter& q) {
        QRectF r = rect();
        q.fillPath(paint::roundedRect(r, 12), paint::white(0.05));
        paint::strokeInside(q, r, 12, paint::white(0.09), 1);
        // Leaves 11 points on each side; a tile of 22 points or less gets only its panel.
        double width = r.width() - 22;
        if (width <= 0) return;
        QFont title = titleFont();
        QStringList lines = titleLines(paint::upper(title_), width, title);
        QFont value = valueFont();
        QFont note = noteFont();
        double titleLine = paint::lineHeight(title);
        double valueLine = paint::lineHeight(value);
        double noteLine = note_ ? paint::lineHeight(note) : 0;
        // With line heights of 12, 22 and 11, one title line and a note add up to 12 + 3 + 22 + 3
        // + 11 = 51, so the block starts at (66 - 51) / 2 = 7.5.
        double total = titleLine * lines.size() + 3 + valueLine + (note_ ? 3 + noteLine : 0);
        double y = (r.height() - total) / 2;
        q.setFont(title);
        q.setPen(paint::secondaryText());
        for (const QString& line : lines) {
            q.drawText(QRectF(11, y, width, titleLine), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += titleLine;
        }
        y += 3;
        paint::FittedText fitted = paint::fit(value_, value, width, 0.5);
        // The height comes from the unfitted value font, so the note below does not move when the
        // value is drawn in a smaller one.
        QRectF valueRect(11, y, width, valueLine);
        QColor glow = tint_;
        glow.setAlphaF(glow.alphaF() * 0.7);
        paint::withShadow(q, valueRect.adjusted(-2, -2, 2, 2), glow, 7, {}, [&](QPainter& s) {
            s.setFont(fitted.font);
            s.setPen(Qt::white);
            s.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
        });
        y += valueLine;
        if (note_) {
            y += 3;
            paint::FittedText small = paint::fit(*note_, note, width, 0.6);
            q.setFont(small.font);
            q.setPen(paint::secondaryText());
            q.drawText(QRectF(11, y, width, noteLine), Qt::AlignLeft | Qt::AlignVCenter, small.text);
        }
    }, key);
}

} // namespace vuzavo
