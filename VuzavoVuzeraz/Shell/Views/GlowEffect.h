#pragma once

#include <QGraphicsEffect>
#include <QImage>
#include <QPainterPath>

#include <vector>

namespace vuzavo {

// Draws soft glows that reach outside the widget (which its own painting cannot), and scales and
// lifts the widget with its glows without changing the layout around it.
class GlowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    struct Glow {
        QPainterPath shape; // in widget coordinates
        QColor colour;
        double radius = 0;
        QPointF offset;
        bool operator==(const Glow&) const = default;
    };

    explicit GlowEffect(QObject* parent = nullptr);

    void setGlows(std::vector<Glow> glows);
    const std::vector<Glow>& glows() const { return m_glows; }
    // Scale about the widget's centre, then move up by lift points.
    void setTransform(double scale, double lift);

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    std::vector<Glow> m_glows;
    std::vector<QImage> m_cache; // one blurred image per glow, made on first draw
    std::vector<QPointF> m_cacheAt;
    double m_scale = 1;
    double m_lift = 0;
};

} // namespace vuzavo
