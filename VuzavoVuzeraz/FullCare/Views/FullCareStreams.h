#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/HiddenRelease.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace vuzavo {

class FrameTicker;

// One light stream: from a tile's left edge (in the screen's coordinates) into the swirl.
struct StreamSource {
    QPointF origin;
    RGB tint;
    double intensity = 0; // target brightness 0...1; above 1 draws like 1
    bool operator==(const StreamSource&) const = default;
};

// The eased brightness of every stream and how far the motes have travelled. The first frame only
// records its time; from then on each frame moves the intensities toward their targets with a
// time constant of 1 / 2.6 s, a step of at most 0.05 s. The motes' speed eases the same way
// toward 0 while `resting` (the work the streams stand for is over) and toward 1 otherwise; near
// 0 it stops.
class StreamClock {
public:
    std::vector<double> intensities;
    double flow = 0; // seconds of mote travel
    double speed = 1;
    bool resting = false;
    std::optional<double> lastDate;

    // Read on every tick; the motes stand still while motion is reduced.
    std::function<bool()> reducedMotion;

    void tick(double date, const std::vector<double>& targets);
    // The same for frames that come less often than 20 a second: a gap of up to `longestGap`
    // seconds is stepped through in pieces of 0.05 s, so the motes keep their speed; a longer
    // pause still advances 0.05 s only.
    void tickThrough(double date, const std::vector<double>& targets, double longestGap);
    // Whether every intensity has come within `near` of its target.
    bool settled(const std::vector<double>& targets, double near) const;
    // Whether the motes have come to a stop.
    bool stopped() const { return speed == 0; }
};

// Pure drawing of the streams over a shared table of motes built once from fixed seeds.
struct StreamRenderer {
    struct Mote {
        double offset = 0;
        double rate = 0;
        double lane = 0;
        double width = 0;
        double brightness = 0;
        double rank = 0;
        bool operator==(const Mote&) const = default;
    };
    static constexpr int listCount = 8;
    static constexpr int motesPerList = 120;
    static constexpr int pathPoints = 161;
    using MoteList = std::array<Mote, motesPerList>;
    static const std::array<MoteList, listCount>& motes();

    // The 161 points of stream i: a Bézier out of the tile to the ring, then the spiral into the eye.
    static void path(std::vector<QPointF>& points, std::size_t i, QPointF origin, QPointF center, double radius,
                     double eye);
    // The point at position t (0...1) along the points, `side` points to the left of the way.
    static QPointF point(const std::vector<QPointF>& points, double t, double side);
    // Draws the sources (with their eased intensities) additively.
    static void draw(QPainter& painter, const std::vector<StreamSource>& sources, QPointF center, double radius,
                     double eye, double flow);
};

// Draws the streams as StreamRenderer does, for a widget that draws every frame: each stream's
// glow and core are stroked once per geometry into a picture of their own, and those pictures are
// added together into a still layer only when an eased intensity moves by 1/64 or more; each
// frame copies the still layer, adds the motes to it with a small rasteriser of round-capped
// segments, and adds the result to what lies below (additive light). Motes held still (no frames
// move them) are added into the still layer once instead.
class StreamCanvas {
public:
    void draw(QPainter& painter, QSize size, const std::vector<StreamSource>& sources, QPointF center, double radius,
              double eye, double flow, bool motesHeld = false);
    // Gives back the pictures (bodies, still layer, layer); the next draw makes them again.
    void release() { *this = StreamCanvas(); }
    // Where the motes lie at `flow`, in cells of 16 pixels: what a frame that only moves them
    // repaints (with the last one's area). Nothing when the next draw makes its pictures anew
    // (another size or geometry, other sources, a still layer of other levels or with the motes
    // held in it): all repaints.
    std::optional<QRegion> motesArea(QSize size, const std::vector<StreamSource>& sources, QPointF center,
                                     double radius, double eye, double flow) const;

private:
    struct Body {
        QPointF origin;
        QRect area;  // where the pictures lie
        QImage glow; // coverage of the 13-point glow stroke (Alpha8)
        QImage core; // coverage of the 1.1-point core stroke
        std::vector<QPointF> points;
    };
    // A run of still pixels on one row that holds light (the rest of the lit area is dark); its
    // pixels lie from `at` on in the runs' own buffer.
    struct Span {
        int y = 0;
        int x0 = 0;
        int count = 0;
        std::size_t at = 0;
    };
    // Adds the still layer and the motes to `target`, the picture in the canvas's coordinates;
    // only within `parts` when they are given (a window that repaints only some places).
    void addLight(QImage& target, const std::vector<StreamSource>& sources, double flow,
                  const QRegion* parts = nullptr) const;
    // Calls visit(tail, head, glow, core) for each mote lit at `flow`.
    template <typename Visit>
    void forEachMote(const std::vector<StreamSource>& sources, double flow, Visit&& visit) const;
    // A stream's intensity in the still layer's 64ths; 0 for one not drawn.
    static int level(double intensity);
    void makeBodies(QSize size, const std::vector<StreamSource>& sources, QPointF center, double radius, double eye);
    // With `heldAt`, the motes at that flow are in it too.
    void makeStill(QSize size, const std::vector<StreamSource>& sources, std::optional<double> heldAt);

    QSize size_;
    QPointF center_;
    double radius_ = -1;
    double eye_ = -1;
    std::vector<Body> bodies_;
    std::vector<int> levels_; // the intensities in 64ths that the still layer was made for
    std::vector<RGB> tints_;
    std::optional<double> heldAt_;       // the flow of the motes held in the still layer
    std::vector<double> heldIntensities_; // and the intensities they were drawn at
    QImage still_;
    QRect stillArea_;
    std::vector<Span> spans_;
    // The runs' pixels one after another: the light added on every calm frame is read in one
    // sweep rather than a row of the picture apart each (a memory page each, on a large window).
    std::vector<QRgb> runs_;
    QImage layer_;
};

// The light streams layer of the Full Care screen: passive, click-through, hidden from
// accessibility. It takes the window's frames only while a stream can be seen or is meant to: at
// the display rate while a stream swells or fades, at the calm rate once only the motes drift (an
// idle motion, held with the others while the window rests). Once its work is over (resting) and
// the streams have settled with their motes stopped, it takes none; its light stays drawn.
class FullCareStreams : public QWidget, public HiddenRelease {
    Q_OBJECT
public:
    static constexpr double visibleIntensity = 0.015;
    // Half a step of the still layer (which is made again at every 64th): nearer than this to its
    // target, a stream looks settled.
    static constexpr double settledIntensity = 1.0 / 128;

    explicit FullCareStreams(QWidget* parent = nullptr);

    void setSources(std::vector<StreamSource> sources, QPointF center, double radius);
    // The work the streams stand for is over (a result or a finished clean shows): the motes ease
    // to a stop.
    void setResting(bool resting);
    const std::vector<StreamSource>& sources() const { return sources_; }
    QPointF center() const { return center_; }
    double radius() const { return radius_; }
    StreamClock& clock() { return clock_; }
    const StreamClock& clock() const { return clock_; }
    const FrameTicker& ticker() const { return *ticker_; }
    // The sources as drawn now: each with its eased intensity.
    std::vector<StreamSource> drawnSources() const;
    // One frame at `date`: the clock ticks and the layer repaints.
    void frame(double date);
    void releaseHidden() override { canvas_.release(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTicker();

    std::vector<StreamSource> sources_;
    QPointF center_;
    double radius_ = 0;
    StreamClock clock_;
    StreamCanvas canvas_;
    QRegion lastMotes_; // where the last frame's motes lay
    FrameTicker* ticker_;
};

} // namespace vuzavo
