/*
 * Drives a widget's opacity from an Ease that runs between 0 and 1. setShown() sets the target,
 * and apply() turns each value on the way into opacity, visibility and, where the space is kept,
 * whether the widget takes input.
 */
#include "VuzavoVuzeraz/Effects/Views/SidePanelFader.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <algorithm>

namespace vuzavo {

SidePanelFader::SidePanelFader(QWidget* widget, double seconds, bool keepsSpace)
    : QObject(widget), widget_(widget), ease_(new Ease(seconds, 1, this)), keepsSpace_(keepsSpace) {
    connect(ease_, &Ease::valueChanged, this, [this] { apply(); });
}

void SidePanelFader::setShown(bool shown, bool animate) {
    // The first call passes even if it asks for the initial state, so that apply() runs at least
    // once.
    if (shown == shown_ && started_) {
        return;
    }
    started_ = true;
    shown_ = shown;
    ease_->setTarget(shown ? 1 : 0);
    if (!animate || Motion::reduced()) {
        ease_->finish();
    }
    apply();
}

void SidePanelFader::finish() {
    ease_->finish();
    apply();
}

void SidePanelFader::apply() {
    const double value = std::clamp(ease_->value(), 0.0, 1.0);
    if (value >= 0.999) {
        // The widget owns its effect and deletes it here, so the pointer must be cleared with it;
        // the next fade makes a new one.
        widget_->setGraphicsEffect(nullptr);
        effect_ = nullptr;
    } else {
        if (!effect_) {
            effect_ = new QGraphicsOpacityEffect;
            widget_->setGraphicsEffect(effect_);
        }
        effect_->setOpacity(value);
    }
    // Fading in counts as present from the start, fading out until the value has all but reached
    // 0.
    const bool present = shown_ || value > 0.001;
    if (keepsSpace_) {
        // Faded out, the content goes too (glows drawn outside it would stay otherwise).
        widget_->setAttribute(Qt::WA_TransparentForMouseEvents, !shown_);
        widget_->setEnabled(shown_);
        widget_->setVisible(true);
        for (QWidget* child : widget_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            child->setVisible(present);
        }
    } else {
        widget_->setVisible(present);
    }
}

} // namespace vuzavo
