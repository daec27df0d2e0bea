#pragma once

// What the confirmation and the empty-Trash sheets share: the summary box, its total row and
// the row of the cancel and action buttons.

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QWidget>

#include <cstdint>
#include <vector>

namespace vuzavo {

class GlowButton;
class QuietButton;

// The "Total" row: caption, count and the byte total glowing in the accent.
class LensTotalRow : public QWidget {
    Q_OBJECT
public:
    LensTotalRow(qint64 count, std::int64_t bytes, RGB accent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 count_;
    std::int64_t bytes_;
    RGB accent_;
};

// The rounded box around a sheet's list and total.
class LensSummaryBox : public QWidget {
    Q_OBJECT
public:
    LensSummaryBox();
    void add(QWidget* widget);
    void divider();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QWidget*> dividers_;
};

// Cancel at its own width, the action taking the rest, 12 points apart.
QWidget* lensButtonRow(QuietButton* cancel, GlowButton* action);

} // namespace vuzavo
