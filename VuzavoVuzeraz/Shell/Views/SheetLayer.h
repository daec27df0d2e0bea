#pragma once

namespace vuzavo {

// Keeps one overlay of a screen (a sheet or a stage) in step with its model: made and raised while
// it is wanted and missing; hidden at once and deleted when the event loop comes round once it is
// no longer wanted, as its own button may have started the change. `Holder` is a raw or a QPointer.
template <class Holder, class Make>
void syncLayer(Holder& layer, bool wanted, Make&& make) {
    if (wanted && !layer) {
        layer = make();
        layer->show();
        layer->raise();
    } else if (!wanted && layer) {
        layer->hide();
        layer->deleteLater();
        layer = nullptr;
    }
}

} // namespace vuzavo
