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
    const std::vector<Glow>& glows() const { return m_glows; }
    // The owner's drawing is scaled about its centre and lifted; the glows follow.
    void setTransform(double scale, double lift);

    // The widget that paints the glows (null while the owner has no parent).
    QWidget* host() const { return m_host; }

    // Paints the glows into painter, whose coordinates are the host's.
    void paintInto(QPainter& painter, QWidget* host);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRectF boundsInOwner() const;
    void refresh();
    void chooseHost();

    QWidget* m_owner;
    QPointer<QWidget> m_host;
    std::vector<Glow> m_glows;
    std::vector<QImage> m_images; // blurred, one per glow, made when first painted
    std::vector<QPointF> m_imageAt;
    double m_scale = 1;
    double m_lift = 0;
    QRect m_painted; // last area updated in the host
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
    double m_scale = 1;
    double m_lift = 0;
};

} // namespace vuzavo
