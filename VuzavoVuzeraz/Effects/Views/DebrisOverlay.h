#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <vector>

class QPainter;

namespace vuzavo {

// Where one burst of debris starts: a frame in the "root" space, the moment of the burst in
// seconds after the overlay's start, and one weight (0 to 1) per real item.
struct DebrisSource {
    QRectF frame;
    double delay = 0;
    std::vector<double> weights;
    bool operator==(const DebrisSource&) const = default;
};

// Draws the streaks in flight at a moment. Stateless: each piece's randomness is a hash of its
// source and piece index, so every frame (and every run) shows the same picture for the same time.
class DebrisRenderer {
public:
    // The random number with salt q (1...7) of piece j of source s, in 0...0.99999.
    static double random(std::uint64_t source, std::uint64_t piece, std::uint64_t salt);

    // One streak in flight: its segment, colour position and fade, and whether it has a head.
    struct Piece {
        std::size_t source = 0;
        std::size_t index = 0;
        QPointF tail;
        QPointF head;
        double headProgress = 0; // 0 leaving, 1 arriving
        double fade = 0;
        double weight = 0;
        bool real = false;
    };
    // Every piece in flight `elapsed` seconds after the start.
    static std::vector<Piece> pieces(double elapsed, const std::vector<DebrisSource>& sources, QPointF target,
                                     double eyeRadius);

    // Seconds after the start at which the last piece lands (0 without sources).
    static double lastLanding(const std::vector<DebrisSource>& sources);

    static void draw(QPainter& painter, double elapsed, const std::vector<DebrisSource>& sources, QPointF target,
                     double eyeRadius);
};

class FrameTicker;

// The click-through layer on which the cleaned items fly from their cards into the swirl's eye.
// It takes frames from its window's driver until the last piece has landed.
class DebrisOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DebrisOverlay(QWidget* parent = nullptr);

    // `start` in monotonic seconds (Scheduler::main()).
    void configure(double start, std::vector<DebrisSource> sources, QPointF target, double eyeRadius);

    double start() const { return start_; }
    const std::vector<DebrisSource>& sources() const { return sources_; }
    QPointF target() const { return target_; }
    double eyeRadius() const { return eyeRadius_; }
    const FrameTicker& ticker() const { return *ticker_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step();

    FrameTicker* ticker_;
    double start_ = 0;
    double end_ = 0;
    std::vector<DebrisSource> sources_;
    QPointF target_;
    double eyeRadius_ = 0;
};

} // namespace vuzavo
