/*
 * Draws a one-row total: a caption and a quiet detail on the leading side, a glowing figure on the
 * trailing side. The setters store their value and ask for a repaint only when it differs, and
 * paintEvent works the layout out afresh each time. A figure or detail given as text takes
 * precedence over the byte total or the count, whatever the order of the calls.
 */
#include "VuzavoVuzeraz/Shell/Views/SheetTotal.h"

#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

namespace vuzavo {

SheetTotal::SheetTotal(QWidget* parent) : SheetTotal(Theme::cyan, parent) {}

SheetTotal::SheetTotal(RGB accent, QWidget* parent) : QWidget(parent), accent_(accent) {
    setFixedHeight(fixedHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SheetTotal::setCount(std::optional<std::int64_t> count) {
    if (count == count_) return;
    count_ = count;
    update();
}

void SheetTotal::setTotal(std::int64_t total) {
    if (total == total_) return;
    total_ = total;
    update();
}

void SheetTotal::setTexts(const QString& figure, const QString& detail) {
    // An unset figure_ equals no string, so a first call with two empty texts is still stored, and
    // the figure is then empty instead of the formatted bytes.
    if (figure_ == figure && detail_ == detail) return;
    figure_ = figure;
    detail_ = detail;
    update();
}

QString SheetTotal::figureText() const { return figure_.value_or(ByteFormat::string(total_)); }

void SheetTotal::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(14, 0, -14, 0);
    QFont caption = paint::font(10.5, QFont::DemiBold, paint::Design::monospaced);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    const QString captionText = paint::upper(text(QStringLiteral("confirm.total")));
    painter.setFont(caption);
    painter.setPen(paint::tintedText(accent_, 0.9));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, captionText);
    // The count is tested for presence, not for value, so a count of 0 is still written out.
    const QString detail = !detail_.isEmpty() ? detail_
                           : count_          ? countText(QStringLiteral("items.count"), qint64(*count_))
                                             : QString();
    if (!detail.isEmpty()) {
        painter.setFont(paint::font(11, QFont::Normal, paint::Design::monospaced));
        painter.setPen(paint::secondaryText());
        // The offset is measured with the caption's own font, letter spacing included, so the
        // detail begins 12 points after the caption in any language.
        painter.drawText(area.adjusted(paint::textWidth(captionText, caption) + 12, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, detail);
    }

    const QFont number = paint::font(20, QFont::Light, paint::Design::rounded);
    const QString bytes = figureText();
    const double width = paint::textWidth(bytes, number) + 2;
    // The box ends at width() - 14, the same column figureRight() reports. On a widget 400 wide, a
    // text measuring 80 gets the box from 304 to 386.
    const QRectF value(area.right() - width, area.top(), width, area.height());
    paint::withShadow(painter, value.adjusted(-4, 0, 4, 0), paint::colour(accent_, 0.7), 8, {},
                      bytes + QLatin1Char('|') + number.key(), [&](QPainter& glow) {
                          glow.setFont(number);
                          glow.setPen(Qt::white);
                          glow.drawText(value, Qt::AlignRight | Qt::AlignVCenter, bytes);
                      });
}

} // namespace vuzavo
