#pragma once

#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <QAbstractButton>

#include <functional>

namespace vuzavo {

// Selects or clears the suggested removals of a group or tab: a mark and "clutter.selectSuggested",
// or "selection.none" once all are selected. The caller decides what the Bool means for its items.
class ClutterSuggestControl : public QAbstractButton {
    Q_OBJECT
public:
    ClutterSuggestControl(SelectionState state, std::function<void(bool)> action, QWidget* parent = nullptr);

    SelectionState state() const { return state_; }
    void setState(SelectionState state);
    // The key of the label now shown.
    QString titleKey() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SelectionState state_;
    std::function<void(bool)> action_;
};

} // namespace vuzavo
