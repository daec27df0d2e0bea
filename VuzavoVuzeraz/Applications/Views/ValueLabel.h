#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSizeF>
#include <QWidget>

namespace vuzavo {

// One line of text in a given font and colour, optionally with a soft glow behind it, centred in
// its box; it may shrink to minScale of its size before it is cut. The Applications panels show
// their figures with it.
class ValueLabel : public QWidget {
    Q_OBJECT
public:
    ValueLabel(const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setGlow(const QColor& colour, double radius);
    void setMinScale(double scale) { minScale_ = scale; }
    void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }
    // Extra space between letters, in points.
    void setTracking(double points);
    // A figure in the eye of a swirl this size shrinks until it stands within the eye's clear
    // middle, clear of the ring and its marks.
    void setEye(QSizeF swirl);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont shownFont() const;

    QString text_;
    QFont font_;
    QColor colour_;
    QColor glow_;
    double glowRadius_ = 0;
    double minScale_ = 1;
    Qt::Alignment alignment_ = Qt::AlignCenter;
    QSizeF eye_;
};

} // namespace vuzavo
