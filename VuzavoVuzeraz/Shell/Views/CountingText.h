#pragma once

#include <QObject>
#include <QString>

class QPainter;
class QRectF;
class QVariantAnimation;
class QWidget;

namespace vuzavo {

// A one-line text (usually a number) whose changed characters roll upwards into place when it
// changes: the old ones rise and fade, the new ones come up from below, while characters that
// stayed the same stand still. Characters are matched from the trailing end, as digits of a
// number are. The owner widget is repainted while a roll runs; nothing ticks at rest.
class CountingText : public QObject {
    Q_OBJECT
public:
    static constexpr double seconds = 0.35;

    // A roll lasts `duration` seconds; `easeInOut` eases both ends, otherwise it slows into place.
    explicit CountingText(QWidget* owner, double duration = seconds, bool easeInOut = false);

    const QString& text() const { return to_; }
    // Shows `text`; when it differs from the shown one and `animated`, the change rolls in.
    void setText(const QString& text, bool animated);
    bool isRolling() const;
    // While a roll runs: the text it leaves and how far it has come (0...1, eased); 1 at rest.
    const QString& previous() const { return from_; }
    double progress() const;
    // Ends a running roll now.
    void finish();

    // Draws the text with the painter's font and pen, vertically centred in `rect` and aligned
    // horizontally as asked.
    void paint(QPainter& painter, const QRectF& rect, int alignment) const;

    // One part of a roll drawn still (in place, opaque), for a look made once per roll: the
    // characters that stay, those leaving (risen by `lift` × progress and faded out as they go)
    // or those arriving (from `lift` × (1 − progress) below, faded in).
    enum class Part { staying, leaving, arriving };
    void paintPart(QPainter& painter, const QRectF& rect, int alignment, Part part) const;
    // How far a rolling character travels with the painter's font.
    static double lift(const QPainter& painter);

private:
    // Draws the parts asked for; `t` places and fades the moving ones as paint() does.
    void draw(QPainter& painter, const QRectF& rect, int alignment, double t, bool staying, bool leaving,
              bool arriving) const;

    QWidget* owner_;
    double duration_;
    bool easeInOut_;
    QString from_;
    QString to_;
    QVariantAnimation* roll_ = nullptr;
};

} // namespace vuzavo
