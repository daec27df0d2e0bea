#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <vector>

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
    // Labels stacked in this order, without gaps between them, in the eye of a swirl this size
    // shrink together, by the one scale at which every line stands within the eye's clear middle.
    static void stackInEye(QSizeF swirl, const std::vector<ValueLabel*>& stack);
    // In such a stack this label shrinks only down to `scale` of its size, where it still reads,
    // while the eye has room for that: a small unit under a large number.
    void setEyeLeast(double scale);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont shownFont() const;
    // The glow's room around the text on every side.
    int margin() const;
    // What setText, setGlow and setTracking change in every label of the stack.
    void relayOut();

    QString text_;
    QFont font_;
    QColor colour_;
    QColor glow_;
    double glowRadius_ = 0;
    double minScale_ = 1;
    Qt::Alignment alignment_ = Qt::AlignCenter;
    QSizeF eye_;
    double eyeLeast_ = 0;
    std::vector<QPointer<ValueLabel>> stack_; // this label among them
};

} // namespace vuzavo
