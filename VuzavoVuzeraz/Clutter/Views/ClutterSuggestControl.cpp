#include "VuzavoVuzeraz/Clutter/Views/ClutterSuggestControl.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {
constexpr double markSide = 15;
constexpr double spacing = 7;
QFont labelFont() { return paint::font(11.5, QFont::Medium); }
} // namespace

ClutterSuggestControl::ClutterSuggestControl(SelectionState state, std::function<void(bool)> action, QWidget* parent)
    : QAbstractButton(parent), state_(state), action_(std::move(action)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus); // a click leaves no focus ring behind
    setAccessibleName(vuzavo::text(titleKey()));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_(state_ != SelectionState::all);
    });
}

void ClutterSuggestControl::setState(SelectionState state) {
    if (state == state_) return;
    state_ = state;
    setAccessibleName(vuzavo::text(titleKey()));
    updateGeometry();
    update();
}

QString ClutterSuggestControl::titleKey() const {
    return state_ == SelectionState::all ? QStringLiteral("selection.none") : QStringLiteral("clutter.selectSuggested");
}

QSize ClutterSuggestControl::sizeHint() const {
    const double width = markSide + spacing + paint::textWidth(vuzavo::text(titleKey()), labelFont());
    return {int(std::ceil(width)), int(std::ceil(std::max(markSide, paint::lineHeight(labelFont()))))};
}

void ClutterSuggestControl::keyPressEvent(QKeyEvent* event) {
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

void ClutterSuggestControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    SelectionMark::paintMark(painter, QRectF(0, cy - markSide / 2, markSide, markSide), state_, true);
    painter.setFont(labelFont());
    painter.setPen(paint::white(0.7));
    painter.drawText(QRectF(markSide + spacing, 0, width() - markSide - spacing, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, vuzavo::text(titleKey()));
    if (hasFocus()) paint::focusRing(painter, QRectF(rect()), 6, 0);
}

} // namespace vuzavo
