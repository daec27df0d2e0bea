/*
 * Shows a selection mark with a label beside it and turns a click into a request to select
 * everything or nothing. The mark is a child widget that draws itself, while this class paints the
 * label and the focus ring. A click does not change the state: it emits selectAll, and the owner
 * is expected to answer with setState, which updates mark, label and size together.
 */
#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {
QFont labelFont() { return paint::font(11.5, QFont::Medium); }
// Room around the mark and the label for the focus ring, so the ring never crosses them.
constexpr double ringRoom = 4;
} // namespace

SelectAllControl::SelectAllControl(SelectionState state, QWidget* parent)
    : QAbstractButton(parent), state_(state), mark_(new SelectionMark(state, true, markSize, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setText(vuzavo::text(titleKey()));
    setAccessibleName(text());
    // The value is worked out at the moment of the click, so it follows the latest setState.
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
    // The two labels differ in width, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

QString SelectAllControl::titleKey() const {
    return state_ == SelectionState::all ? QStringLiteral("selection.none") : QStringLiteral("selection.all");
}

QSize SelectAllControl::sizeHint() const {
    const double width = markSize + spacing + paint::textWidth(vuzavo::text(titleKey()), labelFont());
    const double height = std::max(markSize, paint::lineHeight(labelFont()));
    // With a label 60 wide the width is 15 + 7 + 60 + 8 = 90, plus one spare, so 91. A line lower
    // than the mark gives a height of 15 + 8 = 23.
    return {int(std::ceil(width + 2 * ringRoom)) + 1, int(std::ceil(height + 2 * ringRoom))};
}

QSize SelectAllControl::minimumSizeHint() const { return sizeHint(); }

void SelectAllControl::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    mark_->move(int(ringRoom), int(std::round((height() - markSize) / 2)));
}

void SelectAllControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(labelFont());
    p.setPen(paint::white(isEnabled() ? 0.7 : 0.3));
    // Starts the label where sizeHint counted it: 4 + 15 + 7 = 26.
    const double x = ringRoom + markSize + spacing;
    p.drawText(QRectF(x, 0, std::max(0.0, width() - x), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) paint::focusRing(p, QRectF(rect()), 6, 0);
}

void SelectAllControl::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // The mark dims by a flag of its own, which has to be kept equal to this widget's enabled
    // state.
    if (event->type() == QEvent::EnabledChange) mark_->setMarkEnabled(isEnabled());
}

void SelectAllControl::keyPressEvent(QKeyEvent* event) {
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

} // namespace vuzavo
