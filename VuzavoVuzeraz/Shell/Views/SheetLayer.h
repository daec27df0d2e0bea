#pragma once

class QWidget;

namespace vuzavo {

// How an overlay of a screen comes and goes: faded over `seconds` (0 = at once), sheets also
// scaled from `scaleFrom` about their centre as they come and back to it as they go. The screen
// that presents the overlay chooses; ModuleSheet has no transition of its own.
struct LayerTransition {
    static constexpr double seconds = 0.2;

    double duration = 0;
    double scaleFrom = 1;

    static constexpr LayerTransition none() { return {}; }
    // Opacity with a scale from 1.04; under reduced motion the opacity alone (nothing moves).
    static constexpr LayerTransition sheet(bool reducedMotion) { return {seconds, reducedMotion ? 1.0 : 1.04}; }
    // A stage over the whole window: opacity alone.
    static constexpr LayerTransition stage() { return {seconds, 1}; }
};

// Fades a layer that was just shown in. The layer is live at once (clicks and keys reach it);
// the fade paints it through an effect that is removed at the end, so a layer at rest costs
// nothing, and nothing ticks once the transition is over.
void enterLayer(QWidget* layer, LayerTransition transition);
// Leaves a picture of a layer that is about to go, fading out where it stood while the layer
// itself is hidden and deleted at once. Nothing happens for a layer that cannot be seen.
void leaveLayer(QWidget* layer, LayerTransition transition);
// Ends every layer transition under `root` now (review pictures and tests).
void finishLayerTransitions(QWidget* root);

// Keeps one overlay of a screen (a sheet or a stage) in step with its model: made and raised while
// it is wanted and missing; hidden at once and deleted when the event loop comes round once it is
// no longer wanted, as its own button may have started the change. `Holder` is a raw or a QPointer.
template <class Holder, class Make>
void syncLayer(Holder& layer, bool wanted, Make&& make, LayerTransition transition = LayerTransition::none()) {
    if (wanted && !layer) {
        layer = make();
        layer->show();
        layer->raise();
        enterLayer(layer, transition);
    } else if (!wanted && layer) {
        leaveLayer(layer, transition);
        layer->hide();
        layer->deleteLater();
        layer = nullptr;
    }
}

} // namespace vuzavo
