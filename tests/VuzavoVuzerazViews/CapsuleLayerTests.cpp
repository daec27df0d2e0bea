#include "VuzavoVuzeraz/Effects/DaziruClock.h"
#include "VuzavoVuzeraz/Effects/Views/CapsuleLayer.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

// The coverage a segment gives a pixel centre, worked out directly: what the layer's row loops
// must reproduce wherever the runs, groups of pixels and clip put them.
struct Expected {
    QPointF a, b;
    double width;
    float edge() const { return float(std::max(width / 2, 0.5) + 0.5); }
    float distance(int x, int y) const {
        float ax = float(a.x());
        float ay = float(a.y());
        float dx = float(b.x() - a.x());
        float dy = float(b.y() - a.y());
        float lengthSquared = dx * dx + dy * dy;
        float inverse = lengthSquared > 1e-12f ? 1 / lengthSquared : 0;
        float px = float(x) + 0.5f - ax;
        float py = float(y) + 0.5f - ay;
        float t = std::clamp((px * dx + py * dy) * inverse, 0.0f, 1.0f);
        float ex = px - t * dx;
        float ey = py - t * dy;
        return std::sqrt(ex * ex + ey * ey);
    }
};

int channel(std::uint32_t pixel, int k) { return int((pixel >> (8 * k)) & 0xff); }

struct Case {
    QPointF a, b;
    double width;
};

// Long and short, steep and flat, upright and level, a dot, and segments leaving the 40 × 30 layer
// on every side.
const Case cases[] = {
    {{3.2, 4.7}, {35.1, 9.3}, 1.4},    {{20.5, 2.1}, {21.7, 27.9}, 3.6},  {{5.0, 25.0}, {30.0, 3.0}, 0.6},
    {{17.3, 15.2}, {17.3, 15.2}, 2.2}, {{-4.0, 10.2}, {6.3, 12.8}, 5.1},  {{33.6, 20.4}, {44.0, 17.0}, 2.7},
    {{12.0, -3.0}, {15.5, 2.5}, 1.9},  {{25.2, 27.7}, {29.9, 34.0}, 4.4}, {{38.2, 1.5}, {39.6, 28.4}, 1.0},
    {{0.4, 0.6}, {0.9, 29.5}, 2.0},    {{10.5, 3.0}, {10.5, 26.0}, 3.2},  {{4.0, 14.5}, {33.0, 14.5}, 2.4}};

} // namespace

TEST(CapsuleLayer, SegmentsCoverTheirPixelsAcrossRunsAndClipOnTheLayerAndOnATarget) {
    const RGB colour{0.9, 0.4, 0.7};
    const RGB core{1.0, 0.95, 0.8};
    for (const Case& c : cases) {
        Expected glow{c.a, c.b, c.width};
        Expected narrow{c.a, c.b, c.width / 3};
        for (bool onTarget : {false, true}) {
            // On a target the layer's area lies partly outside it, so its clip cuts rows short.
            const std::uint32_t under = 0xff102030;
            QImage target(36, 34, QImage::Format_ARGB32_Premultiplied);
            target.fill(under);
            const QRect area(-3, 2, 40, 30);
            auto read = [&](CapsuleLayer& layer, int x, int y) -> std::uint32_t {
                if (!onTarget) return layer.image().pixel(x, y);
                QPoint at = QPoint(x, y) + area.topLeft();
                return target.rect().contains(at) ? target.pixel(at) : 0;
            };
            auto start = [&](CapsuleLayer& layer) {
                target.fill(under);
                if (onTarget) {
                    layer.beginOn(target, area);
                } else {
                    layer.begin(area.size());
                }
            };
            for (int kind = 0; kind < 3; ++kind) {
                CapsuleLayer layer;
                start(layer);
                // Drawn twice: the second stroke lays on what the first left (sums stop at 255,
                // the lighter of two stays).
                for (int k = 0; k < 2; ++k) {
                    if (kind == 0) layer.add(c.a, c.b, c.width, colour, 0.55);
                    if (kind == 1) layer.add(c.a, c.b, c.width, colour, 0.55, CapsuleLayer::Blend::lighten);
                    if (kind == 2) layer.addGlowing(c.a, c.b, c.width, colour, 0.3, c.width / 3, core, 0.9);
                }
                for (int y = 0; y < area.height(); ++y) {
                    for (int x = 0; x < area.width(); ++x) {
                        QPoint at = QPoint(x, y) + area.topLeft();
                        bool visible = !onTarget || target.rect().contains(at);
                        if (!visible) continue;
                        std::uint32_t got = read(layer, x, y);
                        std::uint32_t base = onTarget ? under : 0;
                        float d = glow.distance(x, y);
                        for (int ch = 0; ch < 4; ++ch) {
                            double strength = 0.55 * std::min(c.width, 1.0) * 255;
                            double rgb[4] = {colour.b, colour.g, colour.r, 1};
                            double once = d < glow.edge() ? rgb[ch] * strength * std::min(glow.edge() - d, 1.0f) : 0;
                            if (kind == 2) {
                                double g = 0.3 * std::min(c.width, 1.0) * 255;
                                double s = 0.9 * std::min(c.width / 3, 1.0) * 255;
                                double coreRgb[4] = {core.b, core.g, core.r, 1};
                                once = d < glow.edge() ? rgb[ch] * g * std::min(glow.edge() - d, 1.0f) +
                                                             coreRgb[ch] * s * std::clamp(narrow.edge() - d, 0.0f, 1.0f)
                                                       : 0;
                            }
                            int step = int(std::lround(once));
                            int expected = kind == 1 ? std::max(channel(base, ch), step)
                                                     : std::min(255, channel(base, ch) + 2 * step);
                            ASSERT_NEAR(channel(got, ch), expected, 2)
                                << "case " << (&c - cases) << " kind " << kind << " target " << onTarget << " at " << x
                                << "," << y << " channel " << ch;
                        }
                    }
                }
                // Nothing outside the layer's area on the target.
                if (onTarget) {
                    for (int y = 0; y < target.height(); ++y) {
                        for (int x = 0; x < target.width(); ++x) {
                            if (!area.contains(x, y)) {
                                ASSERT_EQ(target.pixel(x, y), under) << x << "," << y;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(CapsuleLayer, ALayerUsedAgainStartsClearWhereverItWasDrawnOn) {
    // The layer clears only the blocks it drew on; a frame after a busy one must start clear.
    CapsuleLayer layer;
    layer.begin(QSize(300, 40));
    for (int k = 0; k < 30; ++k) layer.add(QPointF(k * 10 + 1.5, 3), QPointF(k * 10 + 4.5, 36), 3, {1, 1, 1}, 1);
    layer.begin(QSize(300, 40));
    layer.add(QPointF(150, 20), QPointF(151, 21), 1, {1, 1, 1}, 1);
    int drawn = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 300; ++x) drawn += layer.image().pixel(x, y) != 0;
    }
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, 12);
    int inSpans = 0;
    layer.forEachTouchedSpan([&](int y, int from, int to) {
        for (int x = from; x <= to; ++x) inSpans += layer.image().pixel(x, y) != 0;
    });
    EXPECT_EQ(inSpans, drawn);
}

TEST(DaziruRenderer, LayersLaidOnByHandMatchThePainter) {
    // Unclipped, the swirl's layers go straight onto the picture or are laid on by hand; clipped,
    // through the painter. The rings are laid over at an opacity that follows the energy, which
    // the painter truncates to 256ths. The slow layers alone, as a stage keeps them: the bloom is
    // laid straight over the halo rather than through a picture of its own.
    using Layers = DaziruRenderer::Layers;
    for (ScanPhase phase : {ScanPhase::ready, ScanPhase::scanning, ScanPhase::done, ScanPhase::cleaning})
        for (std::vector<Layers> layers : {std::vector{Layers::all}, std::vector{Layers::halo, Layers::bloom}}) {
            DaziruClock clock;
            clock.setPhaseTargets(phase);
            clock.speed = clock.targetSpeed;
            clock.density = clock.targetDensity;
            clock.sweep = clock.targetSweep;
            clock.energy = clock.targetEnergy;
            QImage byHand(260, 240, QImage::Format_ARGB32_Premultiplied);
            byHand.fill(QColor(20, 12, 44));
            QImage byPainter = byHand.copy();
            for (QImage* image : {&byHand, &byPainter}) {
                QPainter painter(image);
                if (image == &byPainter) painter.setClipRect(image->rect());
                for (Layers layer : layers) DaziruRenderer::draw(painter, QSizeF(image->size()), clock, layer);
            }
            int largest = 0;
            for (int y = 0; y < byHand.height(); ++y) {
                for (int x = 0; x < byHand.width(); ++x) {
                    for (int ch = 0; ch < 4; ++ch) {
                        largest = std::max(
                            largest, std::abs(channel(byHand.pixel(x, y), ch) - channel(byPainter.pixel(x, y), ch)));
                    }
                }
            }
            EXPECT_LE(largest, 1) << rawValue(phase) << " in " << layers.size() << " steps";
        }
}

TEST(CapsuleLayer, AKeptRingDrawsWhatARingWorkedOutPixelByPixelDraws) {
    // Soft bands summed in colours round the ring, and a wedge laid over what is there with most
    // of its turn clear (whole runs passed over); rings cut by the layer's edges; a few frames
    // each, turning, over a layer that already holds something.
    CapsuleLayer::RingColours turning;
    CapsuleLayer::RingColours wedge{};
    for (std::size_t i = 0; i < turning.size(); ++i) {
        float f = float(i) / float(turning.size());
        turning[i] = {200 * f, 90, 180 * (1 - f), 220};
        if (f >= 0.7f)
            wedge[i] = {40 * (f - 0.7f) / 0.3f, 160 * (f - 0.7f) / 0.3f, 200 * (f - 0.7f) / 0.3f,
                        200 * (f - 0.7f) / 0.3f};
    }
    struct Ring {
        QPointF centre;
        double radius;
        CapsuleLayer::Bands bands;
        const CapsuleLayer::RingColours* colours;
        bool over;
    };
    const Ring rings[] = {{{60.3, 55.7}, 30, {{9.5, 7.25, 5.5}, 3, 0.22}, &turning, false},
                          {{8.2, 20.5}, 25.5, {{1.3}, 1, 1}, &turning, false},
                          {{70, 100}, 40, {{18}, 1, 1}, &wedge, true},
                          {{60, 60}, 35, {{21}, 1, 1}, &wedge, true}};
    for (const Ring& ring : rings) {
        CapsuleLayer kept;
        CapsuleLayer direct;
        for (int frame = 0; frame < 3; ++frame) {
            double start = 0.9 + 1.7 * frame;
            double reach = ring.bands.halves[0] + 1 - 0.4 * frame;
            for (CapsuleLayer* layer : {&kept, &direct}) {
                layer->begin(QSize(120, 110));
                // Something under the ring to lay over or add to.
                layer->add(QPointF(5, 5), QPointF(115, 105), 9, {0.3, 0.5, 0.7}, 0.6);
            }
            kept.addSteadyRing(ring.centre, ring.radius, reach, ring.bands, *ring.colours, start, ring.over);
            direct.addRing(
                ring.centre, ring.radius, reach,
                [&](double offset) {
                    double total = 0;
                    for (int k = 0; k < ring.bands.count; ++k) {
                        total += ring.bands.weight *
                                 std::clamp(ring.bands.halves[std::size_t(k)] + 0.5 - std::abs(offset), 0.0, 1.0);
                    }
                    return total;
                },
                [&](double angle) {
                    double f = (angle - start) / (2 * 3.141592653589793);
                    f -= std::floor(f);
                    return (*ring.colours)[std::min<std::size_t>(std::size_t(f * 256), 255)];
                },
                ring.over);
            int largest = 0;
            for (int y = 0; y < 110; ++y) {
                for (int x = 0; x < 120; ++x) {
                    for (int ch = 0; ch < 4; ++ch) {
                        largest = std::max(largest, std::abs(channel(kept.image().pixel(x, y), ch) -
                                                             channel(direct.image().pixel(x, y), ch)));
                    }
                }
            }
            EXPECT_LE(largest, 1) << "ring " << (&ring - rings) << " frame " << frame;
        }
    }
}
