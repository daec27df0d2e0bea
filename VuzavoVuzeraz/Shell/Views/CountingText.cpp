/*
 * Keeps the text being left and the text being shown, and paints the change between them from the
 * eased value of one animation. A new text first ends any running roll, then starts its own, whose
 * ticks only ask the owner for a repaint. The owner's painting then calls back here, and progress
 * is read at that moment.
 */
#include "VuzavoVuzeraz/Shell/Views/CountingText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

namespace vuzavo {

CountingText::CountingText(QWidget* owner, double duration, bool easeInOut)
    : QObject(owner), owner_(owner), duration_(duration), easeInOut_(easeInOut) {}

bool CountingText::isRolling() const { return roll_ != nullptr; }

double CountingText::progress() const { return roll_ ? roll_->currentValue().toDouble() : 1.0; }

void CountingText::finish() {
    // Reaching the end stops the animation, and its finished handler runs before this call
    // returns: roll_ is null and from_ equals to_ afterwards.
    if (roll_) roll_->setCurrentTime(roll_->duration());
}

void CountingText::setText(const QString& text, bool animated) {
    if (text == to_) return;
    // Must come before the texts move on: the finished handler copies to_ into from_, so run later
    // it would copy the new text and leave nothing to roll.
    finish();
    from_ = to_;
    to_ = text;
    // The first text has nothing to roll from, and a hidden owner nobody to see it, so both texts
    // are made equal at once.
    if (!animated || from_.isEmpty() || !owner_->isVisible()) {
        from_ = to_;
        owner_->update();
        return;
    }
    roll_ = new QVariantAnimation(this);
    roll_->setStartValue(0.0);
    roll_->setEndValue(1.0);
    roll_->setDuration(int(duration_ * 1000));
    roll_->setEasingCurve(easeInOut_ ? QEasingCurve::InOutCubic : QEasingCurve::OutCubic);
    connect(roll_, &QVariantAnimation::valueChanged, owner_, [this] { owner_->update(); });
    connect(roll_, &QAbstractAnimation::finished, this, [this] {
        roll_ = nullptr;
        from_ = to_;
        owner_->update();
    });
    // The animation deletes itself when it stops, which is why the finished handler must clear
    // roll_.
    roll_->start(QAbstractAnimation::DeleteWhenStopped);
}

void CountingText::paint(QPainter& painter, const QRectF& rect, int alignment) const {
    const double t = progress();
    if (t >= 1 || from_ == to_) {
        painter.drawText(rect, (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, to_);
        return;
    }
    draw(painter, rect, alignment, t, true, true, true);
}

void CountingText::paintPart(QPainter& painter, const QRectF& rect, int alignment, Part part) const {
    // Leaving characters at their start (t = 0) and arriving ones at their end (t = 1), opaque.
    const double opacity = painter.opacity();
    switch (part) {
    case Part::staying:
        draw(painter, rect, alignment, 1, true, false, false);
        break;
    case Part::leaving:
        draw(painter, rect, alignment, 0, false, true, false);
        break;
    case Part::arriving:
        draw(painter, rect, alignment, 1, false, false, true);
        break;
    }
    painter.setOpacity(opacity);
}

double CountingText::lift(const QPainter& painter) { return QFontMetricsF(painter.font()).height() * 0.6; }

void CountingText::draw(QPainter& painter, const QRectF& rect, int alignment, double t, bool staying, bool leaving,
                        bool arriving) const {
    const int horizontal = alignment & Qt::AlignHorizontal_Mask;
    const QFontMetricsF metrics(painter.font());
    // Centres the box of ascent plus descent: with ascent 12, descent 4 and the centre at 20, the
    // baseline is 24 and the box runs from 12 to 28.
    const double baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    const double rise = lift(painter);
    auto start = [&](const QString& text) {
        const double width = metrics.horizontalAdvance(text);
        if (horizontal & Qt::AlignRight) return rect.right() - width;
        if (horizontal & Qt::AlignHCenter) return rect.center().x() - width / 2;
        return rect.left();
    };
    // Whether the character `i` places from the end differs between the two texts.
    auto changed = [&](qsizetype fromEnd) {
        // From "99" to "109" the last 9 stays, the next place differs (9 against 0), and the third
        // has no old character (a is -1), so it counts as changed.
        const qsizetype a = from_.size() - 1 - fromEnd;
        const qsizetype b = to_.size() - 1 - fromEnd;
        return a < 0 || b < 0 || from_[a] != to_[b];
    };
    const double opacity = painter.opacity();
    if (leaving) {
        const double fromX = start(from_);
        for (qsizetype i = 0; i < from_.size(); ++i) {
            if (!changed(from_.size() - 1 - i)) continue;
            painter.setOpacity(opacity * (1 - t));
            // With t at 0.25 and a rise of 10, a leaving character stands 2.5 above the baseline
            // at three quarters opacity, and an arriving one 7.5 below it at one quarter.
            painter.drawText(QPointF(fromX + metrics.horizontalAdvance(from_.left(i)), baseline - t * rise),
                             QString(from_[i]));
        }
    }
    // Staying characters take their place from the new text as well, so they are drawn once, where
    // they will rest.
    const double toX = start(to_);
    for (qsizetype i = 0; i < to_.size(); ++i) {
        const bool rolls = changed(to_.size() - 1 - i);
        if (rolls ? !arriving : !staying) continue;
        painter.setOpacity(rolls ? opacity * t : opacity);
        painter.drawText(QPointF(toX + metrics.horizontalAdvance(to_.left(i)), baseline + (rolls ? (1 - t) * rise : 0)),
                         QString(to_[i]));
    }
    painter.setOpacity(opacity);
}

} // namespace vuzavo
