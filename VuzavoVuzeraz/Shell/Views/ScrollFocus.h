#pragma once

#include <QObject>

class QScrollArea;
class QWidget;

namespace vuzavo {

// A scroll area over content without stops of its own (a sheet's rows) takes the keyboard only
// while its content runs past what it shows, so the arrows and the page keys can bring the rest
// into view (Home and End reach its ends); while it has the focus it draws the ring round what it
// shows. Content that fits takes
// no focus: Tab passes it by. Lives as long as the area.
class ScrollFocus : public QObject {
public:
    explicit ScrollFocus(QScrollArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QScrollArea* area_;
    QWidget* ring_;
};

} // namespace vuzavo
