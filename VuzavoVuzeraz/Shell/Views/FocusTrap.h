#pragma once

#include <QObject>

#include <vector>

class QWidget;

namespace vuzavo {

// The stops inside `layer` (widgets Tab reaches that show and are enabled), in the window's focus
// chain order.
std::vector<QWidget*> stopsIn(const QWidget* layer);

// Keeps the keyboard inside a layer (a sheet) while it is open: Tab and Shift+Tab, wherever the
// focus is in the layer's window, go round the layer's own stops and never reach what lies behind
// it (the rail, the screen's tiles); any other key meant for something behind goes to the layer.
// Of several open layers only the last opened holds.
class FocusTrap : public QObject {
public:
    explicit FocusTrap(QWidget* layer);
    ~FocusTrap() override;

    // While active the trap watches the application's focus and keys.
    void setActive(bool active);
    // Moves the focus to the layer's next (or previous) stop, round from the last to the first
    // when `wrap` (Tab); an arrow stops at either end, so it never jumps onto the far button.
    void step(bool forward, bool wrap = true);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool holds(const QWidget* widget) const;

    QWidget* layer_;
    bool redirecting_ = false;
};

} // namespace vuzavo
