#pragma once

#include <QColor>
#include <QWidget>

namespace vuzavo {

// A card's large value, shown as given, glowing in its tint; changes are never animated.
class MonitorValue : public QWidget {
    Q_OBJECT
public:
    MonitorValue(const QString& text = {}, const QColor& tint = Qt::white, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setTint(const QColor& tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    static QFont valueFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor tint_;
};

} // namespace vuzavo
