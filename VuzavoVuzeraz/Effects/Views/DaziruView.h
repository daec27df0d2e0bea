#pragma once

#include "VuzavoVuzeraz/Effects/DaziruClock.h"
#include "VuzavoVuzeraz/Effects/Views/PerspectiveWarp.h"
#include "VuzavoVuzeraz/Effects/Views/ShockRipple.h"
#include "VuzavoVuzeraz/Shell/ScanPhase.h"
#include "VuzavoVuzeraz/Shell/Views/HiddenRelease.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vuzavo {

namespace paint {
class TextCutMemory;
}
class BackdropView;
struct LensEffect;
class FrameTicker;
class PointerState;

// The plain swirl for a scan phase: idles slowly when ready, spins up while scanning, races while
// cleaning and calms down when clean. Redrawn by its window's frame driver while shown: at the
// display rate while it races or the screen glitches, at the calm rate while it only idles. A
// small instance (a decoration on a sheet) works the same way with its own clock.
class DaziruView : public QWidget, public HiddenRelease {
    Q_OBJECT
public:
    explicit DaziruView(ScanPhase phase, QWidget* parent = nullptr);

    ScanPhase phase() const { return phase_; }
    void setPhase(ScanPhase phase);
    const DaziruClock& clock() const { return clock_; }
    DaziruClock& clock() { return clock_; }
    const FrameTicker& ticker() const { return *ticker_; }
    void releaseHidden() override { layer_ = {}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScanPhase phase_;
    DaziruClock clock_;
    FrameTicker* ticker_;
    QImage layer_; // the swirl before the glitch lens
};

// The large interactive swirl: the byte readout in its eye, a lens over it, the progress arc, a
// tilt toward the pointer and a shock wave when cleaning ends. Its clock is the main one.
class DaziruStageCore : public QWidget, public HiddenRelease {
    Q_OBJECT
public:
    DaziruStageCore(PointerState& pointer, QWidget* parent = nullptr);

    ScanPhase phase() const { return phase_; }
    std::int64_t bytes() const { return bytes_; }
    double progress() const { return progress_; }
    const DaziruClock& clock() const { return clock_; }
    DaziruClock& clock() { return clock_; }
    const FrameTicker& ticker() const { return *ticker_; }

    void setPhase(ScanPhase phase);
    void setBytes(std::int64_t bytes);
    void setProgress(double progress);
    // The shock ripple over the stage, its centre in the parent's coordinates.
    void setRipple(const ShockRipple& ripple);
    // The backdrop the stage lies over (nothing else between them): the stage then paints opaque,
    // its piece of the backdrop under the swirl in one picture, so a frame is one copy onto the
    // window and the backdrop is not painted again beneath it.
    void setBackdrop(BackdropView* backdrop);

    // The caption key of the readout for a phase: "readout.<phase>".
    static QString readoutKey(ScanPhase phase);
    // The caption shown for a phase; a stage whose number means something else in that phase
    // names its own caption.
    virtual QString captionKey(ScanPhase phase) const { return readoutKey(phase); }
    // The tilt targets (degrees about the horizontal and the vertical axis) for a pointer over a
    // stage of `size`: at most 7 each way, none without a pointer, under reduced motion or at size 0.
    static std::pair<double, double> tiltTargets(std::optional<QPointF> pointer, QSizeF size);
    // The stage of `size` turned by tiltX degrees about its horizontal axis, then tiltY about its
    // vertical one, in perspective (the eye max(w, h) / 0.45 away): positive angles turn the top
    // and the right side away, so the stage faces the pointer.
    static QTransform tiltTransform(QSizeF size, double tiltX, double tiltY);
    // The byte count the readout shows `elapsed` seconds after it began to move from `from` to `to`
    // (a spring of response 0.28 s and damping 0.85).
    static double countedBytes(double from, double to, double elapsed);
    // Its layers, the kept pictures and the readouts: made again when next painted.
    void releaseHidden() override;
    // The readout alone, as the eye shows it without the lens, in the stage's coordinates.
    void paintReadoutAtRest(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void advance();
    void step();
    bool racing(double now) const;
    // Where the swirl is drawn on its picture, and where it lands on the stage (tilted).
    QRect layerArea() const;
    QRect swirlArea() const;
    bool tilted() const;
    QTransform tiltTransform() const;
    // The readout, enlarged by `scale` (the lens): from a picture while nothing in it moves.
    void paintReadout(QPainter& painter, QPointF centre, double eye, double now, double scale);
    void paintReadoutContent(QPainter& painter, QPointF centre, double eye, double now, double scale);
    // The caption, number and unit at the eye's own size.
    void paintReadoutLines(QPainter& painter, QPointF centre, double eye, double now);
    void paintNumber(QPainter& painter, QRectF box, const QString& number, const QFont& font);
    // Over a backdrop: the moving layers over kept pictures of the slow ones, the lens and the
    // ripple on that, laid over the backdrop's piece (in perspective when tilted) in one picture.
    void paintOverBackdrop(QPainter& painter, const QRegion& region, QRect area, double scale, const LensEffect& lens,
                           const QTransform* tilt);
    // Where the stage's top left lies on the backdrop's picture, in pixels.
    QPoint backdropOffset() const;
    // The backdrop under the stage's pixel (0, 0), rows `underStride_` pixels apart: the
    // backdrop's own picture, or a piece of it where the stage reaches beyond it.
    const std::uint32_t* backdropRows(QSize pixels);
    // Fills `image` with the backdrop's piece from `offset` (pixels) on, the night colour where
    // the backdrop ends.
    void copyBackdrop(QImage& image, QPoint offset) const;
    // Makes `frame_` an opaque picture of the stage's size.
    void prepareFrame();
    // Hands Qt the frame's pixels within `target`, whole.
    void blitFrame(QPainter& painter, QRect target) const;

    PointerState& pointer_;
    ScanPhase phase_ = ScanPhase::ready;
    std::int64_t bytes_ = 0;
    double progress_ = 0;
    DaziruClock clock_;
    FrameTicker* ticker_;
    QImage layer_; // the swirl and readout before the lens and the tilt
    QPointer<BackdropView> backdrop_;
    QImage frame_; // over a backdrop: its piece with the swirl laid over
    // Untilted over a backdrop: the backdrop's piece, the slow layers (the halo, then the halo
    // with the bloom) as transparent pictures, each made again only when what it shows changes,
    // and the swirl of a frame.
    QImage piece_;
    int pieceCompositions_ = -1;
    QPoint pieceOffset_;
    qsizetype underStride_ = 0;
    QImage halo_;
    int haloStep_ = -1;
    QImage slow_;
    std::array<int, 3> slowKey_{-1, -1, -1};
    QRect slowArea_;
    QImage swirl_;
    // Where each pixel of a tilted frame samples the swirl, kept while the tilt holds still.
    perspective_warp::WarpMap warpMap_;
    QRect painted_; // where the last frame landed
    ShockRipple ripple_;

    // Readout transitions: the caption and unit cross-fade, the number counts.
    ScanPhase captionFrom_ = ScanPhase::ready;
    double captionSince_ = -1e9;
    QString unitFrom_;
    QString unitShown_;
    double unitSince_ = -1e9;
    double countFrom_ = 0;
    double countSince_ = -1e9;

    // The settled readout at the few lens scales of an idle swirl; emptied when its text changes.
    struct ReadoutPicture {
        QString key;
        QImage image;
        QPointF origin;
        std::shared_ptr<paint::TextCutMemory> cuts; // what its texts had to cut
    };
    std::vector<ReadoutPicture> readouts_;

    // The number's glow, made again only when the number or its size changes.
    QImage glow_;
    QString glowText_;
    double glowSize_ = 0;
    QSizeF glowBox_;
};

} // namespace vuzavo
