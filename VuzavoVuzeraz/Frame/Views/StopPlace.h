#pragma once

#include <QByteArray>

#include <vector>

class QWidget;

namespace vuzavo {

// Where a keyboard stop stands in a module's screen, told so that it can be found again in the
// screen made anew from the same model (a module shown again after a switch): the way down from
// the screen, each step the child's type and its place among the siblings of that type.
class StopPlace {
public:
    // The place of `stop` in `screen`; empty when it does not lie there.
    static StopPlace of(const QWidget* screen, const QWidget* stop);
    bool empty() const { return steps_.empty(); }
    // The widget at this place in `screen` when it is there and Tab reaches it; else null.
    QWidget* in(const QWidget* screen) const;

private:
    struct Step {
        QByteArray type;
        int index = 0;
    };
    std::vector<Step> steps_;
};

} // namespace vuzavo
