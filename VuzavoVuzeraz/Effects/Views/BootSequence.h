#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QPainter;

namespace vuzavo {

class FrameTicker;
class TaskScope;

// The launch intro laid over the main window: the brand header flickers on, three status lines
// type themselves like a terminal, a credit line fades in, and the whole picture fades out with a
// slight zoom. It calls its finish action on every click, and once more after 4.6 s (2.2 s under
// reduced motion, which also shows everything at once and drops the scanlines and the zoom) or
// when it is hidden before that; the action must be safe to run more than once.
class BootSequence : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<const char*, 3> lineKeys{"boot.line1", "boot.line2", "boot.line3"};

    // `start` in monotonic seconds (Scheduler::main()).
    BootSequence(double start, std::function<void()> onFinish, QWidget* parent = nullptr);
    ~BootSequence() override;

    double start() const { return start_; }
    // Seconds until the finish action runs on its own.
    static double finishDelay();

    // What a status line shows `elapsed` seconds in: the typed part of its text and the cursor.
    struct LineLook {
        QString text;
        bool cursor = false;
        bool promptShown = false;
        bool checkShown = false;
    };
    static LineLook lineLook(const QString& text, int index, double elapsed, bool calm);
    // Opacity of the brand header and of the credit line `elapsed` seconds in.
    static double headerOpacity(double elapsed, bool calm);
    static double creditOpacity(double elapsed, bool calm);
    // Opacity and scale of the whole intro `elapsed` seconds in.
    static double fadeOpacity(double elapsed);
    static double zoom(double elapsed, bool calm);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The timed finish: once, when its time comes or when the intro goes off screen first.
    void finishOnTime();
    // The whole intro at full opacity and its own size.
    void paintStack(QPainter& painter, double elapsed, bool calm);
    void paintContent(QPainter& painter, double elapsed, bool calm);

    double start_;
    std::function<void()> onFinish_;
    FrameTicker* ticker_;
    std::unique_ptr<TaskScope> tasks_;
    bool timedFinishDone_ = false;
};

} // namespace vuzavo
