#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace vuzavo {

// The monitor panel's card: a rounded translucent tile with a title row (symbol and caption in
// the tint) above a content column. Takes the width it is offered; exactly `height` high when
// one is given, else as high as its content.
class MonitorCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double padding = 11;
    static constexpr double radius = 14;

    MonitorCard(const QString& titleKey, const QString& symbol, const QColor& tint,
                std::optional<double> height = std::nullopt, QWidget* parent = nullptr);

    // Where the card's content goes (spacing 6, top-aligned).
    QVBoxLayout* content() const { return content_; }
    // The content takes the card's whole height instead of standing at its top.
    void setContentFills();
    QString titleKey() const { return titleKey_; }
    QColor tint() const { return tint_; }
    void setTint(const QColor& tint);

    // The card's surface, for strips that look like a card without being one.
    static void paintSurface(QPainter& painter, const QRectF& rect);
    // The title row's height.
    static double titleHeight();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString titleKey_;
    QString symbol_;
    QColor tint_;
    QVBoxLayout* content_;
};

} // namespace vuzavo
