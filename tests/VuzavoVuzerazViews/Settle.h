#pragma once

#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QWidget>

#include <initializer_list>
#include <vector>

namespace vuzavo::test {

// Counts the paints a widget takes.
struct PaintCount : QObject {
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// Waits until none of `watched` paints or asks to paint for `quietMs`: a test that counts what
// one cause repaints must first let the widgets finish what the steps before it left pending (a
// first show, a layout pass, an ending transition), or it counts those too, and then passes or
// fails by what ran before it. Parts of the window that move by design (a backdrop's drift, a
// turning light) are not waited for. False when they never came to rest within `limitMs`.
inline bool settlePaints(QWidget* root, std::initializer_list<QWidget*> watched, int quietMs = 150,
                         int limitMs = 5000) {
    struct Watch : QObject {
        std::vector<QWidget*> widgets;
        QElapsedTimer sinceLast;
        bool eventFilter(QObject* object, QEvent* event) override {
            const auto type = event->type();
            if (type == QEvent::Paint || type == QEvent::UpdateRequest || type == QEvent::UpdateLater) {
                for (QWidget* widget : widgets) {
                    if (object == widget) sinceLast.restart();
                }
            }
            return false;
        }
    } watch;
    watch.widgets.assign(watched.begin(), watched.end());
    watch.sinceLast.start();
    QCoreApplication::instance()->installEventFilter(&watch);
    finishLayerTransitions(root);
    QElapsedTimer total;
    total.start();
    bool settled = false;
    while (total.elapsed() < limitMs) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (watch.sinceLast.elapsed() >= quietMs) {
            settled = true;
            break;
        }
        QThread::msleep(5);
    }
    QCoreApplication::instance()->removeEventFilter(&watch);
    return settled;
}

} // namespace vuzavo::test
