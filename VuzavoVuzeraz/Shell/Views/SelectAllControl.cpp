#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {
QFont labelFont() { return paint::font(11.5, QFont::Medium); }
} // namespace

SelectAllControl::SelectAllControl(SelectionState state, QWidget* parent)
    : QAbstractButton(parent), state_(state), mark_(new SelectionMark(state, true, markSize, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setText(vuzavo::text(titleKey()));
    setAccessibleName(text());
    connect(this, &QAbstractButton::clicked, this, [this] { emit selectAll(actionValue()); });
    resize(sizeHint());
}

void SelectAllControl::setState(SelectionState state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    mark_->setState(state);
    setText(vuzavo::text(titleKey()));
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString SelectAllControl::titleKey() const {
    return state_ == SelectionState::all ? QStringLiteral("selection.none") : QStringLiteral("selection.all");
}

QSize SelectAllControl::sizeHint() const {
    const double width = markSize + spacing + paint::textWidth(vuzavo::text(titleKey()), labelFont());
    return {int(std::ceil(width)) + 1, int(std::ceil(std::max(markSize, paint::lineHeight(labelFont()))))};
}

QSize SelectAllControl::minimumSizeHint() const { return sizeHint(); }

void SelectAllControl::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    mark_->move(0, int(std::round((height() - markSize) / 2)));
}

void SelectAllControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(labelFont());
    p.setPen(paint::white(0.7));
    const double x = markSize + spacing;
    p.drawText(QRectF(x, 0, std::max(0.0, width() - x), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        const double textEnd = x + paint::textWidth(text(), labelFont()) + 6;
        paint::focusRing(p, QRectF(0, 0, std::min(double(width()), textEnd), height()), 6, 0);
    }
}

void SelectAllControl::keyPressEvent(QKeyEvent* event) {
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

} // namespace vuzavo
