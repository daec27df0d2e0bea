#include "VuzavoVuzeraz/Shell/Views/KeyQuiet.h"

#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace vuzavo {

namespace {

// Keys of one kind do one thing: Return, Enter and Space press the focused stop, Escape goes back.
enum class KeyKind { other, press, back };

KeyKind kindOf(int key) {
    if (KeyQuiet::pressesStop(key)) return KeyKind::press;
    return key == Qt::Key_Escape ? KeyKind::back : KeyKind::other;
}

// Watches every key and click of the application once the first layer has closed: which key was
// pressed last, and the quiet window while it lasts.
class Watch : public QObject {
public:
    Watch() { qApp->installEventFilter(this); }

    void closed(const QWidget* window) {
        // Ahead of the filters installed since (a sheet's trap takes Tab for itself): any other
        // key ends the quiet, Tab within the sheet too.
        qApp->installEventFilter(this);
        const KeyKind kind = kindOf(lastKey_);
        if (kind == KeyKind::other) return;
        const double now = Scheduler::main().now();
        // Only the key that closed it, handled just now, is kept from repeating: a layer that
        // closes by itself long after the last key (work ending, a timer) quiets nothing.
        if (now < lastSeen_ || now - lastSeen_ > KeyQuiet::seconds) return;
        window_ = window;
        kind_ = kind;
        until_ = now + KeyQuiet::seconds;
        // On the window system's clock: the last key's stamp, and the time since it was handled.
        untilStamp_ = lastStamp_ == 0 ? 0 : lastStamp_ + quint64((now - lastSeen_ + KeyQuiet::seconds) * 1000);
    }
    bool quiet(const QWidget* window, KeyKind kind, quint64 stamp = 0) const {
        if (!window_ || window_ != window || kind != kind_) return false;
        if (Scheduler::main().now() < until_) return true;
        // Pressed in time, handled late.
        return stamp != 0 && untilStamp_ != 0 && stamp >= lastStamp_ && stamp < untilStamp_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress) {
            window_ = nullptr;
            lastKey_ = 0;
        } else if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            const KeyKind kind = kindOf(key->key());
            auto* widget = qobject_cast<QWidget*>(watched);
            if (kind != KeyKind::other && widget && quiet(widget->window(), kind, key->timestamp())) {
                event->accept();
                return true;
            }
            if (type == QEvent::KeyPress) {
                if (kind != kind_) window_ = nullptr;
                lastKey_ = key->key();
                lastStamp_ = key->timestamp();
                lastSeen_ = Scheduler::main().now();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int lastKey_ = 0;
    quint64 lastStamp_ = 0;
    double lastSeen_ = 0;
    QPointer<const QWidget> window_;
    KeyKind kind_ = KeyKind::other;
    double until_ = 0;
    quint64 untilStamp_ = 0;
};

Watch* watch() {
    static Watch* shared = nullptr;
    if (!shared && qApp) {
        shared = new Watch;
        shared->setParent(qApp);
        QObject::connect(qApp, &QObject::destroyed, [] { shared = nullptr; });
    }
    return shared;
}

} // namespace

bool KeyQuiet::pressesStop(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space; }

void KeyQuiet::watchKeys() { watch(); }

void KeyQuiet::layerClosed(const QWidget* window) {
    if (Watch* shared = watch(); shared && window) shared->closed(window);
}

bool KeyQuiet::isQuiet(const QWidget* window) {
    Watch* shared = watch();
    return shared && window && shared->quiet(window, KeyKind::press);
}

} // namespace vuzavo
