#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace vuzavo {

// A tiny tinted pill label. Not interactive; always at its ideal size, so a narrow container
// makes it overflow rather than cut its label. A badge without a title shows its symbol alone.
class Badge : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 16;

    Badge(const QString& title, const QColor& tint, const QString& symbol = {}, QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    QColor tint() const { return tint_; }
    void setTint(const QColor& tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // For rows that draw their badges themselves: the width a badge takes and its drawing into a
    // rectangle of that width and fixedHeight.
    static double widthFor(const QString& title, const QString& symbol);
    // A label elided to the room a badge has for it (through the shared helpers, so a review run
    // knows the cut is meant).
    static QString elidedTitle(const QString& title, double available);
    static void paint(QPainter& painter, const QRectF& rect, const QString& title, const QColor& tint,
                      const QString& symbol);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void resizeToContent();

    QString title_;
    QString symbol_;
    QColor tint_;
};

} // namespace vuzavo
