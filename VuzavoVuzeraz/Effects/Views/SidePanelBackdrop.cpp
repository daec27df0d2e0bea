#include "VuzavoVuzeraz/Effects/Views/SidePanelBackdrop.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QLinearGradient>
#include <QPainter>

namespace vuzavo {

SidePanelBackdrop::SidePanelBackdrop(QWidget* parent) : QWidget(parent) {
    setFixedWidth(panelWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SidePanelBackdrop::paintEvent(QPaintEvent*) {
    // The veil never changes at a size: made once, then copied under whatever repaints.
    QPainter painter(this);
    veil_.draw(painter, *this, [this](QPainter& p) {
        const QRectF r = rect();
        // No system material here: a faint grey veil stands in for the ultra-thin one.
        p.fillRect(r, QColor::fromRgbF(0.55f, 0.55f, 0.62f, 0.5f * 0.18f));
        p.fillRect(r, paint::colour(Theme::night, 0.45));
        QLinearGradient wash(0, r.top(), 0, r.center().y());
        wash.setColorAt(0, paint::white(0.05));
        wash.setColorAt(1, paint::white(0));
        p.fillRect(r, wash);
        QLinearGradient edge(0, r.top(), 0, r.bottom());
        edge.setColorAt(0, paint::colour(Theme::cyan, 0));
        edge.setColorAt(1.0 / 3, paint::colour(Theme::cyan, 0.55));
        edge.setColorAt(2.0 / 3, paint::colour(Theme::magenta, 0.45));
        edge.setColorAt(1, paint::colour(Theme::magenta, 0));
        p.fillRect(QRectF(r.left(), r.top(), 1, r.height()), edge);
    });
}

} // namespace vuzavo
