#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

namespace vuzavo {

// Calls its step on every display frame (about 60 a second) for as long as its widget is shown,
// and not at all while it is hidden, so an animated view costs nothing off screen.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    // By default the step repaints the widget.
    explicit FrameTicker(QWidget* widget, std::function<void()> step = {});

    // Stops the frames while the widget stays shown (an effect that has nothing to draw).
    void setPaused(bool paused);
    bool isRunning() const { return timer_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QWidget* widget_;
    std::function<void()> step_;
    QTimer timer_;
    bool paused_ = false;
};

} // namespace vuzavo
