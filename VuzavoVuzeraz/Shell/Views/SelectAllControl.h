#pragma once

#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <QAbstractButton>

namespace vuzavo {

class SelectionMark;

// Selects or clears a whole list at once: a tri-state mark and "Select All", or "Select None"
// when everything is selected. A click emits `selectAll` with true unless the state is `all`.
// Disabled (a list with nothing that can be chosen), mark and label are dimmed.
class SelectAllControl : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double markSize = 15;
    static constexpr double spacing = 7;

    explicit SelectAllControl(SelectionState state = SelectionState::none, QWidget* parent = nullptr);

    SelectionState state() const { return state_; }
    void setState(SelectionState state);
    // "selection.none" when everything is selected, else "selection.all".
    QString titleKey() const;
    // What a click passes on.
    bool actionValue() const { return state_ != SelectionState::all; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectAll(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    SelectionState state_;
    SelectionMark* mark_;
};

} // namespace vuzavo
