/*
 * A button made of a selection mark and a title that offers to select the suggested items or, once
 * all are selected, to select none. A click leaves its own state alone: it passes the wanted
 * outcome to the action, and the mark and title follow when setState is called. The title,
 * accessible name and size hint all derive from that one state.
 */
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
// Room for the focus ring round the mark and the title, as the select-all control keeps: drawn on
// the edge, the ring crossed the mark and the title's last letter.
constexpr double ringRoom = 4;
QFont labelFont() { return paint::font(11.5, QFont::Medium); }
} // namespace

ClutterSuggestControl::ClutterSuggestControl(SelectionState state, std::function<void(bool)> action, QWidget* parent)
    : QAbstractButton(parent), state_(state), action_(std::move(action)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus); // a click leaves no focus ring behind
    setAccessibleName(vuzavo::text(titleKey()));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Any state short of all asks for selection, so a partial one is completed rather than
        // cleared. An empty action is allowed and makes the click do nothing.
        if (action_) action_(state_ != SelectionState::all);
    });
}

void ClutterSuggestControl::setState(SelectionState state) {
    if (state == state_) return;
    state_ = state;
    setAccessibleName(vuzavo::text(titleKey()));
    // The two titles differ in width, so the layout has to ask for the size hint again.
    updateGeometry();
    update();
}

QString ClutterSuggestControl::titleKey() const {
    return state_ == SelectionState::all ? QStringLiteral("selection.none") : QStringLiteral("clutter.selectSuggested");
}

QSize ClutterSuggestControl::sizeHint() const {
    const double width = markSide + spacing + paint::textWidth(vuzavo::text(titleKey()), labelFont());
    const double height = std::max(markSide, paint::lineHeight(labelFont()));
    // Mirrors the offsets in paintEvent. A title 80 wide gives 15 + 7 + 80 + 8 = 110, plus 1 to
    // spare; painting then leaves it 111 - 26 - 4 = 81.
    return {int(std::ceil(width + 2 * ringRoom)) + 1, int(std::ceil(height + 2 * ringRoom))};
}

void ClutterSuggestControl::keyPressEvent(QKeyEvent* event) {
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

void ClutterSuggestControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    SelectionMark::paintMark(painter, QRectF(ringRoom, cy - markSide / 2, markSide, markSide), state_, true);
    painter.setFont(labelFont());
    painter.setPen(paint::white(0.7));
    const double textLeft = ringRoom + markSide + spacing;
    painter.drawText(QRectF(textLeft, 0, width() - textLeft - ringRoom, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     vuzavo::text(titleKey()));
    if (hasFocus()) paint::focusRing(painter, QRectF(rect()), 6, 0);
}

} // namespace vuzavo
