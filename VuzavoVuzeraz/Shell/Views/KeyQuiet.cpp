#include "VuzavoVuzeraz/Shell/Views/KeyQuiet.h"

#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace vuzavo {

namespace {

// Watches every key and click of the application once the first layer has closed: which key was
// pressed last, and the quiet window while it lasts.
class Watch : public QObject {
public:
    Watch() { qApp->installEventFilter(this); }

    void closed(const QWidget* window) {
        if (!KeyQuiet::pressesStop(lastKey_)) return;
        window_ = window;
        until_ = Scheduler::main().now() + KeyQuiet::seconds;
    }
    bool quiet(const QWidget* window) const {
        return window_ && window_ == window && Scheduler::main().now() < until_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress) {
            window_ = nullptr;
        } else if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* widget = qobject_cast<QWidget*>(watched);
            if (KeyQuiet::pressesStop(key) && widget && quiet(widget->window())) {
                event->accept();
                return true;
            }
            if (type == QEvent::KeyPress) {
                if (!KeyQuiet::pressesStop(key)) window_ = nullptr;
                lastKey_ = key;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int lastKey_ = 0;
    QPointer<const QWidget> window_;
    double until_ = 0;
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
    return shared && window && shared->quiet(window);
}

} // namespace vuzavo
