#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace vuzavo {

// Keeps the keyboard inside a layer (a sheet) while it is open: Tab and Shift+Tab go round the
// layer's own stops, and focus that lands behind it in the same window by any means but a click
// is taken back to where it last was inside. Of several open layers only the last opened holds.
class FocusTrap : public QObject {
public:
    explicit FocusTrap(QWidget* layer);
    ~FocusTrap() override;

    // While active the trap watches the application's focus and keys.
    void setActive(bool active);
    bool isActive() const;
    // Moves the focus to the layer's next (or previous) stop, round from the last to the first.
    void step(bool forward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool holds(const QWidget* widget) const;

    QWidget* layer_;
    QPointer<QWidget> last_;
};

} // namespace vuzavo
