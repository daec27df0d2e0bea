#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

namespace vuzavo {

// The arrow keys among controls drawn in one line (filter chips, tab tiles, drive cards): the
// arrows along the line move the focus to the neighbour as drawn, Home and End to the ends, and
// the arrows across the line leave it where it is, so no arrow takes the keyboard out of the
// strip. Tab and Shift+Tab leave it as anywhere else. Hidden, disabled and unfocusable members
// are passed over.
class ArrowStrip : public QObject {
public:
    enum class Axis { horizontal, vertical };
    explicit ArrowStrip(Axis axis, QObject* parent = nullptr);

    // Members in drawn order (left to right, or top to bottom).
    void add(QWidget* member);
    void clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QWidget*> stops() const;

    Axis axis_;
    std::vector<QPointer<QWidget>> members_;
};

} // namespace vuzavo
