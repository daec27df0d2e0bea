/*
 * Fades and scales overlays in and out. A layer that comes in stays live and is painted through a
 * graphics effect; one that goes is replaced by a grabbed picture in a sibling widget, so the
 * layer itself can be deleted meanwhile. Both take their look from one progress value, driven by
 * an animation that is a child of the widget it serves. The animation's object name is the shared
 * key: leaving uses it to stop a running entrance, and finishing uses it to find what still runs.
 */
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vuzavo {

namespace {

const char* const animationName = "layerTransition";
// Set on a layer while it comes in through its effect; the change reaches the layer as an event
// (a sheet shields what lies beneath its card only while painted as at rest).
const char* const enteringName = "layerEntering";

// The look of a layer part way through its transition: 0 is gone, 1 is at rest.
struct Look {
    double opacity = 1;
    double scale = 1;
    // Opacity is the progress itself. From a scale of 1.04, progress 0.5 gives opacity 0.5 and
    // scale 1.04 - 0.04 * 0.5 = 1.02.
    static Look at(double progress, double scaleFrom) { return {progress, scaleFrom + (1 - scaleFrom) * progress}; }
};

// Multiplies the opacity the painter already has, and scales about the area's centre by moving
// that centre to the origin and back.
void paintScaled(QPainter& painter, const QRectF& area, Look look, const auto& draw) {
    painter.save();
    painter.setOpacity(painter.opacity() * look.opacity);
    if (look.scale != 1) {
        const QPointF centre = area.center();
        painter.translate(centre);
        painter.scale(look.scale, look.scale);
        painter.translate(-centre);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    draw();
    painter.restore();
}

// Paints a live layer faded and scaled while it comes in.
class EnterEffect : public QGraphicsEffect {
public:
    EnterEffect(double scaleFrom, QObject* parent) : QGraphicsEffect(parent), scaleFrom_(scaleFrom) {}

    double progress() const { return progress_; }
    void setProgress(double progress) {
        progress_ = progress;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        const Look look = Look::at(progress_, scaleFrom_);
        // At rest the source is drawn directly, without the detour through a pixmap.
        if (look.opacity >= 1 && look.scale == 1) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull()) return;
        paintScaled(*painter, sourceBoundingRect(Qt::LogicalCoordinates), look,
                    [&] { painter->drawPixmap(offset, source); });
    }

private:
    double scaleFrom_;
    double progress_ = 0;
};

// The picture of a layer that went, fading out where it stood. It takes no input.
class LeavingLayer : public QWidget {
public:
    LeavingLayer(QWidget* parent, QPixmap picture, double scaleFrom)
        : QWidget(parent), picture_(std::move(picture)), scaleFrom_(scaleFrom) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    void setProgress(double progress) {
        progress_ = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintScaled(painter, rect(), Look::at(progress_, scaleFrom_), [&] { painter.drawPixmap(rect(), picture_); });
    }

private:
    QPixmap picture_;
    double scaleFrom_;
    double progress_ = 1;
};

// The time shrinks with the distance: at 0.2 seconds a full fade takes 200 ms, one from 0.4 to 0
// only 80 ms. At least 1 ms, so that the animation still runs and finishes.
QVariantAnimation* animate(QObject* owner, double from, double to, double seconds) {
    auto* animation = new QVariantAnimation(owner);
    animation->setObjectName(animationName);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(std::max(1, int(std::lround(seconds * 1000 * std::abs(to - from)))));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    return animation;
}

} // namespace

void enterLayer(QWidget* layer, LayerTransition transition) {
    // The layer must be shown before this call; a hidden one gets no transition.
    if (!layer || transition.duration <= 0 || !layer->isVisible()) return;
    auto* effect = new EnterEffect(transition.scaleFrom, layer);
    layer->setGraphicsEffect(effect);
    layer->setProperty(enteringName, true);
    // The widget owns its effect and deletes it when another is set, so the end handler has to
    // check that this one is still in place.
    QPointer<QGraphicsEffect> ours = effect;
    auto* animation = animate(layer, 0, 1, transition.duration);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant& value) { effect->setProgress(value.toDouble()); });
    QObject::connect(animation, &QAbstractAnimation::finished, layer, [layer, ours] {
        // Without the effect the layer draws directly again.
        if (ours && layer->graphicsEffect() == ours) layer->setGraphicsEffect(nullptr);
        layer->setProperty(enteringName, QVariant());
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void leaveLayer(QWidget* layer, LayerTransition transition) {
    if (!layer || transition.duration <= 0 || !layer->isVisible() || !layer->parentWidget()) return;
    // A layer that goes while still coming in leaves from where it got to.
    double from = 1;
    // The effect goes before the grab: the picture then shows the layer at rest, and the progress
    // is applied once, by LeavingLayer. The property is cleared here because an animation stopped
    // midway does not emit finished.
    if (auto* entering = dynamic_cast<EnterEffect*>(layer->graphicsEffect())) {
        from = entering->progress();
        layer->setGraphicsEffect(nullptr);
        layer->setProperty(enteringName, QVariant());
    }
    for (auto* running : layer->findChildren<QVariantAnimation*>(animationName, Qt::FindDirectChildrenOnly)) {
        running->stop();
    }
    // Nothing of the layer had appeared yet, so there is nothing to fade out.
    if (from <= 0) return;
    auto* leaving = new LeavingLayer(layer->parentWidget(), layer->grab(), transition.scaleFrom);
    leaving->setGeometry(layer->geometry());
    leaving->setProgress(from);
    // Directly under the layer, so siblings above it stay above the picture.
    leaving->stackUnder(layer);
    leaving->show();
    auto* animation = animate(leaving, from, 0, transition.duration);
    QObject::connect(animation, &QVariantAnimation::valueChanged, leaving,
                     [leaving](const QVariant& value) { leaving->setProgress(value.toDouble()); });
    QObject::connect(animation, &QAbstractAnimation::finished, leaving, [leaving] {
        leaving->hide();
        leaving->deleteLater();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void finishLayerTransitions(QWidget* root) {
    if (!root) return;
    const auto found = root->findChildren<QVariantAnimation*>(animationName);
    // Finishing an animation runs its handlers, which may delete others in the list; the QPointers
    // then read null.
    const std::vector<QPointer<QVariantAnimation>> animations(found.begin(), found.end());
    for (const auto& animation : animations) {
        if (animation && animation->state() == QAbstractAnimation::Running) {
            // Jumping to the end applies the last value and emits finished, so the usual clean-up
            // runs.
            animation->setCurrentTime(animation->totalDuration());
        }
    }
}

} // namespace vuzavo
