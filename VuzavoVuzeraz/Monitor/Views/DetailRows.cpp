/*
 * Sizes and paints a list that stores no rows: the count is asked anew on each refit and paint, so
 * the owner calls refit after changing its rows.
 */
#include "VuzavoVuzeraz/Monitor/Views/DetailRows.h"

#include <QPainter>

namespace vuzavo {

DetailRows::DetailRows(double rowHeight, double spacing, std::function<int()> count, PaintRow paintRow, QWidget* parent)
    : QWidget(parent), rowHeight_(rowHeight), spacing_(spacing), count_(std::move(count)), paintRow_(std::move(paintRow)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DetailRows::refit() {
    int count = count_();
    // Three rows of 18 with spacing 7 give 54 + 14 = 68.
    setFixedHeight(count == 0 ? 0 : int(count * rowHeight_ + (count - 1) * spacing_));
    update();
}

void DetailRows::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double width = this->width() - 14;
    int count = count_();
    for (int row = 0; row < count; ++row) paintRow_(p, row, QRectF(0, row * (rowHeight_ + spacing_), width, rowHeight_));
}

} // namespace vuzavo
