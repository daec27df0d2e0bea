#pragma once

#include <QAbstractButton>

class QPainter;

namespace vuzavo {

class Ease;
class Halo;

// A selectable pill for filters, tabs and choices. It never changes its selection itself: the
// caller changes its model on click and sets the new value.
class Chip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 26;

    // title is shown as given (the caller localises it).
    Chip(const QString& title, const QString& symbol = {}, bool selected = false, QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHovering() const { return hovering_; }

    // Label opacity for the current state: 1.0 selected, 0.85 hovered, 0.62 otherwise.
    double contentOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // For cards that draw their chips themselves: the width a chip takes and its drawing into a
    // rectangle of that width and fixedHeight. `selection` (0...1) eases between the looks.
    static double widthFor(const QString& title, const QString& symbol, bool selected);
    // The title as a chip of `width` draws it: whole when it fits, else cut at its end in reading
    // order (the left of right-to-left text) with an ellipsis.
    static QString shownTitle(const QString& title, const QString& symbol, bool selected, double width);
    static void paint(QPainter& painter, const QRectF& rect, const QString& title, const QString& symbol, bool selected,
                      double selection, bool hovering, bool focused);

signals:
    void selectedChanged(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateGlow();

    QString title_;
    QString symbol_;
    bool selected_;
    bool hovering_ = false;
    Ease* selection_; // 0...1
    Halo* halo_;
};

} // namespace vuzavo
