/*
 * Shows one card centred over a backdrop that fills the screen. The module given to the
 * constructor picks the card's symbol and the title, which also serves as the screen's accessible
 * name. Both children get their geometry in resizeEvent, and the card then lays out its drawing
 * from its own size.
 */
#include "VuzavoVuzeraz/Effects/Views/PlaceholderScreen.h"

#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

#include <algorithm>

namespace vuzavo {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

constexpr QSize cardSize{520, 260};

class Card : public QWidget {
public:
    Card(AppModule module, QString title, QWidget* parent)
        : QWidget(parent), module_(module), title_(std::move(title)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QRectF box(QPointF(0, 0), size());
        cardGlass(painter, box, 22, false);
        paint::strokeInside(painter, box, 22, paint::white(0.08), 1);

        QRectF symbol(box.center().x() - 26, 34, 52, 52);
        drawSymbol(painter, symbol, qt(railSymbol(module_)), paint::gradient(Theme::spectrumDiagonal(), symbol),
                   SymbolWeight::semibold);

        QFont titleFont = paint::font(20, QFont::DemiBold);
        paint::FittedText title = paint::fit(title_, titleFont, box.width() - 48, 0.7);
        painter.setFont(title.font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(24, 104, box.width() - 48, 34), Qt::AlignCenter, title.text);

        painter.setFont(paint::font(13, QFont::Normal));
        painter.setPen(paint::white(0.6));
        paint::drawWrapped(painter, QRectF(48, 146, box.width() - 96, 80), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         text(QStringLiteral("placeholder.message")));
    }

private:
    AppModule module_;
    QString title_;
};

} // namespace

// title() reads module_ while card_ is being initialised, so module_ must stay declared before
// card_ in the class.
PlaceholderScreen::PlaceholderScreen(AppModule module, QWidget* parent)
    : QWidget(parent), module_(module), backdrop_(new BackdropView(this)), card_(new Card(module, title(), this)) {
    setAccessibleName(title());
}

QString PlaceholderScreen::title() const {
    return text(QStringLiteral("placeholder.title"), {text(qt(titleKey(module_)))});
}

void PlaceholderScreen::resizeEvent(QResizeEvent*) {
    backdrop_->setGeometry(rect());
    // Keeps 24 points free at each side: a screen 400 wide gives a card of 352, one 600 wide the
    // full 520, and below 48 the width stops at 0. The height stays 260, so on a screen 200 high
    // the card starts at -30 and is cut off evenly at top and bottom.
    QSize size(std::min(cardSize.width(), std::max(0, width() - 48)), cardSize.height());
    card_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

} // namespace vuzavo
