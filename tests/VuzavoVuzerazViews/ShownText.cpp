/*
 * Paints widgets, or a caller's drawing function, onto a device that keeps text instead of pixels,
 * so tests can check what a user would read. QPainter passes its text to the engine, which stores
 * each run with its device position, width and ink. The query functions then read those runs back
 * as whole lines, as joined pieces, as inks or as plain strings. Each query builds its own device,
 * so nothing carries over from one call to the next. The last function paints nothing and asks the
 * font layout directly whether a text has glyphs.
 */
#include "ShownText.h"

#include <QAbstractButton>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QLineF>
#include <QRegularExpression>
#include <QTextItem>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vuzavo::testing {
namespace {

// A paint engine that draws nothing and keeps the text items it is given.
class TextEngine final : public QPaintEngine {
public:
    // Claiming all features tells QPainter it need not emulate any, so text arrives as text items.
    TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        texts.push_back(item.text());
        // Where the run lands on the device: the painter's transform is the engine's to apply.
        const QPointF place = state ? state->transform().map(at) : at;
        QColor ink = state ? state->pen().color() : QColor(Qt::black);
        // Painter opacity is folded into the ink: a pen alpha of 0.5 at opacity 0.5 is kept as
        // 0.25.
        if (state) ink.setAlphaF(float(ink.alphaF() * state->opacity()));
        // Mapping the run's baseline segment puts the width in the same units as the position. An
        // item 40 wide under a scale of 2 is recorded as 80.
        const double width = state ? state->transform().map(QLineF(at, at + QPointF(item.width(), 0))).length()
                                   : item.width();
        runs.push_back({place, item.text(), bool(item.renderFlags() & QTextItem::RightToLeft), ink, width});
    }
    Type type() const override { return QPaintEngine::User; }

    struct Run {
        QPointF at;
        QString text;
        bool rightToLeft = false;
        QColor ink;
        double width = 0;
    };
    QStringList texts;
    std::vector<Run> runs;
};

class TextDevice final : public QPaintDevice {
public:
    explicit TextDevice(QSize size) : size_(size) {}
    ~TextDevice() override = default;
    // QPaintDevice declares this const yet wants a writable engine, hence the mutable member.
    QPaintEngine* paintEngine() const override { return &engine_; }
    QStringList texts() const { return engine_.texts; }
    const std::vector<TextEngine::Run>& runs() const { return engine_.runs; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        // Millimetres follow from 96 dots per inch: 960 pixels are 10 inches, or 254 mm.
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize size_;
    mutable TextEngine engine_;
};

// Gives a run as the eye meets it from left to right. Invisible format characters, such as
// direction marks, are dropped, and a right-to-left run stored as "abc" comes back as "cba".
QString readable(const TextEngine::Run& run) {
    QString drawn;
    for (QChar c : run.text)
        if (c.category() != QChar::Other_Format) drawn += c;
    if (run.rightToLeft) std::reverse(drawn.begin(), drawn.end());
    return drawn;
}

QStringList linesOf(std::vector<TextEngine::Run> runs) {
    // Comparing rounded baselines keeps the order consistent and puts runs at 19.6 and 20.4 on one
    // line, 20. Runs at the same spot stay in paint order.
    std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
        const int ya = qRound(a.at.y()), yb = qRound(b.at.y());
        return ya != yb ? ya < yb : a.at.x() < b.at.x();
    });
    QStringList lines;
    // A start value no real baseline has makes the first run open a line, so lines.back() always
    // has an element.
    int baseline = std::numeric_limits<int>::min();
    for (const auto& run : runs) {
        const QString drawn = readable(run);
        if (qRound(run.at.y()) != baseline) {
            baseline = qRound(run.at.y());
            lines.push_back({});
        }
        lines.back() += drawn;
    }
    return lines;
}

} // namespace

QStringList drawnLines(QWidget& root) {
    TextDevice device(root.size());
    // Passing DrawChildren alone leaves out the window background that render() would otherwise
    // paint too.
    root.render(&device, {}, {}, QWidget::DrawChildren);
    return linesOf(device.runs());
}

QStringList drawnLines(QSize size, const std::function<void(QPainter&)>& draw) {
    TextDevice device(size);
    {
        // The painter must be destroyed, which ends painting, before the runs are read.
        QPainter painter(&device);
        draw(painter);
    }
    return linesOf(device.runs());
}

// Unlike drawnLines, this keeps separate texts on one baseline apart. A run at x 10 with width 30
// ends at 40, so a neighbour starting at 41 is joined to it, while one at 45 starts a new entry.
QStringList drawnTexts(QWidget& root) {
    TextDevice device(root.size());
    root.render(&device, {}, {}, QWidget::DrawChildren);
    std::vector<TextEngine::Run> runs = device.runs();
    std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
        const int ya = qRound(a.at.y()), yb = qRound(b.at.y());
        return ya != yb ? ya < yb : a.at.x() < b.at.x();
    });
    QStringList texts;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const bool joins = i > 0 && qRound(runs[i].at.y()) == qRound(runs[i - 1].at.y()) &&
                           std::abs(runs[i].at.x() - (runs[i - 1].at.x() + runs[i - 1].width)) <= 1.5;
        if (joins)
            texts.back() += readable(runs[i]);
        else
            texts.push_back(readable(runs[i]));
    }
    return texts;
}

std::vector<DrawnInk> drawnInks(QWidget& root) {
    TextDevice device(root.size());
    root.render(&device, {}, {}, QWidget::DrawChildren);
    std::vector<DrawnInk> inks;
    // Runs stay in paint order here, with their text as stored, neither reversed nor stripped.
    for (const auto& run : device.runs()) inks.push_back({run.text, run.ink});
    return inks;
}

double contrastOn(const DrawnInk& ink, const RGB& ground) {
    // Translucent ink is blended with the ground first, since contrast depends on the colour that
    // results.
    const RGB shown = Theme::over(RGB{ink.colour.redF(), ink.colour.greenF(), ink.colour.blueF()}, ink.colour.alphaF(),
                                  ground);
    return Theme::contrast(shown, ground);
}

// Adds texts that are not painted, such as tooltips and accessible names, to the drawn ones.
// Duplicates stay: a label's text can appear both as drawn and as set.
QStringList shownTexts(QWidget& root) {
    TextDevice device(root.size());
    root.render(&device, {}, {}, QWidget::DrawChildren);
    QStringList texts = device.texts();
    const auto add = [&](const QString& text) {
        if (!text.isEmpty()) texts.push_back(text);
    };
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        // Visibility is judged relative to root, so this works even when root itself was never
        // shown.
        if (!widget->isVisibleTo(&root)) continue;
        add(widget->toolTip());
        add(widget->accessibleName());
        add(widget->accessibleDescription());
        if (auto* label = qobject_cast<QLabel*>(widget)) add(label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(button->text());
    }
    return texts;
}

QStringList unfilledTexts(QWidget& root) {
    // Finds QString::arg markers left in a text: "%1 files" matches, "50% done" does not.
    static const QRegularExpression place(QStringLiteral("%[1-9]"));
    return shownTexts(root).filter(place);
}

bool facesDraw(const QString& text) {
    QTextLayout layout(text, QGuiApplication::font());
    layout.beginLayout();
    // Every line needs a width before the next is created; this one is wide enough to avoid
    // wrapping ordinary text. An invalid line means the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(1e6);
    layout.endLayout();
    // Glyph 0 of a face is its box for a character it lacks: fallback found no face with one.
    const auto runs = layout.glyphRuns();
    // A text that yields no glyph runs counts as drawable, because none_of is true for an empty
    // range.
    return std::none_of(runs.begin(), runs.end(), [](const QGlyphRun& run) { return run.glyphIndexes().contains(0); });
}

} // namespace vuzavo::testing
