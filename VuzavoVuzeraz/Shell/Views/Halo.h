#pragma once

#include <QGraphicsEffect>
#include <QImage>
#include <QPainterPath>
#include <QPointer>

#include <vector>

class QWidget;

namespace vuzavo {

// Soft glows around a widget that reach beyond its rectangle. A child widget cannot paint
// outside itself, so the glows are painted by the nearest ancestor that has room for them,
// right after that ancestor paints itself and before its children: the widget (and every
// transparent container between) is then drawn over its own glow.
class Halo : public QObject {
    Q_OBJECT
public:
    struct Glow {
        QPainterPath shape; // in the owner's coordinates
        QColor colour;
        double radius = 0;
        QPointF offset;
        bool operator==(const Glow&) const = default;
    };

    explicit Halo(QWidget* owner);
    ~Halo() override;

    void setGlows(std::vector<Glow> glows);
    const std::vector<Glow>& glows() const { return glows_; }
    // The owner's drawing is scaled about its centre and lifted; the glows follow.
    void setTransform(double scale, double lift);

    // The widget that paints the glows (null while the owner has no parent).
    QWidget* host() const { return host_; }

    // Paints the glows into painter, whose coordinates are the host's.
    void paintInto(QPainter& painter, QWidget* host);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRectF boundsInOwner() const;
    void refresh();
    void chooseHost();

    QWidget* owner_;
    QPointer<QWidget> host_;
    std::vector<Glow> glows_;
    std::vector<QImage> images_; // blurred, one per glow, made when first painted
    std::vector<QPointF> imageAt_;
    double scale_ = 1;
    double lift_ = 0;
    QRect painted_; // last area updated in the host
};

// Scales a widget about its centre and lifts it, without changing the layout around it.
class LiftEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit LiftEffect(QObject* parent = nullptr);
    void setTransform(double scale, double lift);

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    double scale_ = 1;
    double lift_ = 0;
};

} // namespace vuzavo
