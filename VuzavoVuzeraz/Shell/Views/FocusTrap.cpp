#include "VuzavoVuzeraz/Shell/Views/FocusTrap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace vuzavo {

namespace {

// The open traps, the last opened last: only it acts.
std::vector<FocusTrap*>& openTraps() {
    static std::vector<FocusTrap*> traps;
    return traps;
}

bool takesTab(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
}

bool inside(const QWidget* layer, const QWidget* widget) {
    return widget && (widget == layer || layer->isAncestorOf(widget));
}

} // namespace

std::vector<QWidget*> stopsIn(const QWidget* layer) {
    std::vector<QWidget*> stops;
    for (QWidget* widget = layer->nextInFocusChain(); widget != layer; widget = widget->nextInFocusChain()) {
        if (inside(layer, widget) && takesTab(widget)) stops.push_back(widget);
    }
    return stops;
}

FocusTrap::FocusTrap(QWidget* layer) : QObject(layer), layer_(layer) {}

FocusTrap::~FocusTrap() { setActive(false); }

void FocusTrap::setActive(bool active) {
    auto& traps = openTraps();
    const auto found = std::find(traps.begin(), traps.end(), this);
    if (active && found == traps.end()) {
        traps.push_back(this);
        qApp->installEventFilter(this);
    } else if (!active && found != traps.end()) {
        traps.erase(found);
        qApp->removeEventFilter(this);
    }
}

bool FocusTrap::holds(const QWidget* widget) const { return inside(layer_, widget); }

void FocusTrap::step(bool forward, bool wrap) {
    const std::vector<QWidget*> stops = stopsIn(layer_);
    if (stops.empty()) {
        layer_->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
    const auto at = std::find(stops.begin(), stops.end(), QApplication::focusWidget());
    std::size_t next = 0;
    if (at == stops.end()) {
        next = forward ? 0 : stops.size() - 1;
    } else {
        const std::size_t here = std::size_t(at - stops.begin());
        if (!wrap && (forward ? here + 1 == stops.size() : here == 0)) return;
        next = forward ? (here + 1) % stops.size() : (here + stops.size() - 1) % stops.size();
    }
    stops[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool FocusTrap::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    if (openTraps().empty() || openTraps().back() != this || !layer_->isVisible()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != layer_->window()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && modifiers == Qt::NoModifier) {
        step(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
    }
    // The menu bar stays the user's while a layer is open (Alt and F10 put the keyboard on it).
    if (holds(widget) || qobject_cast<QMenuBar*>(widget)) return false;
    // A key meant for something behind the layer (the focus left there by a control that gave it
    // up, or on the window itself) goes to the layer instead; one that comes back out of the layer
    // while it is handled there ends.
    if (!redirecting_) {
        redirecting_ = true;
        const std::unique_ptr<QKeyEvent> copy(key->clone());
        QApplication::sendEvent(layer_, copy.get());
        redirecting_ = false;
    }
    return true;
}

} // namespace vuzavo
