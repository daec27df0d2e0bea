#pragma once

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QWidget>

namespace vuzavo {

class Halo;

// The highlighted first line of a result sheet: a ring with a checkmark, an upper-case caption and
// a large value (already formatted by the caller, for example the bytes freed).
class FreedLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 74;

    FreedLine(const QString& titleKey, const QString& value, QWidget* parent = nullptr);

    QString titleKey() const { return titleKey_; }
    QString value() const { return value_; }
    void setValue(const QString& value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // How often its look (ring, caption, value and their shadows) was drawn anew.
    int lookPaints() const { return lookPaints_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintLook(QPainter& p);

    QString titleKey_;
    QString value_;
    Halo* halo_;
    // Kept while the texts and the size stay: whatever moves around a result repaints the line.
    paint::WidgetPicture look_;
    int lookPaints_ = 0;
};

} // namespace vuzavo
