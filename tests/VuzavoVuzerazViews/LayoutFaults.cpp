#include "LayoutFaults.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QPaintEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace vuzavo::testing {
namespace {

// A paint engine that draws nothing and learns what text a widget draws itself, where (in the
// widget's coordinates, within the painter's clip), whether a clip cuts it, and which filled
// shapes it draws over it afterwards.
struct DrawnText {
    QString text;
    QRectF box;       // where its glyphs lie, inside the clip
    bool cut = false; // the clip hides part of it
    QRectF whole;     // where its glyphs lie, clip or not
    int order = 0;
};
struct DrawnShape {
    QRectF box;
    int order = 0;
};
class TextSeen final : public QPaintEngine {
public:
    TextSeen() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i) polygon << points[i];
        filled(polygon.boundingRect());
    }
    void drawPath(const QPainterPath& path) override { filled(path.boundingRect()); }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) filled(rects[i]);
    }
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        const QString text = item.text().trimmed();
        if (text.isEmpty()) return;
        seen = true;
        const QRectF glyphs(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        QRectF box = painter()->transform().mapRect(glyphs);
        const QRectF whole = box;
        bool cut = false;
        if (painter()->hasClipping()) {
            const QRectF clip = painter()->transform().mapRect(painter()->clipBoundingRect());
            const QRectF inside = box.intersected(clip);
            // A glyph's side bearing may touch the clip; a cut hides more than a point of it.
            cut = inside.width() < box.width() - 1.5 || inside.height() < box.height() * 0.75;
            box = inside;
        }
        if (!box.isEmpty()) texts.push_back({text, box, cut, whole, ++order});
    }
    Type type() const override { return QPaintEngine::User; }
    bool seen = false;
    int order = 0;
    std::vector<DrawnText> texts;
    std::vector<DrawnShape> shapes;

private:
    // A filled shape (a capsule, a card, a button's face) lies over what was drawn below it;
    // strokes do not count.
    void filled(const QRectF& local) {
        if (painter()->brush().style() == Qt::NoBrush) return;
        QRectF box = painter()->transform().mapRect(local);
        if (painter()->hasClipping())
            box = box.intersected(painter()->transform().mapRect(painter()->clipBoundingRect()));
        if (!box.isEmpty()) shapes.push_back({box, ++order});
    }
};

class TextProbe final : public QPaintDevice {
public:
    explicit TextProbe(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    const TextSeen& seen() const { return engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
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
    mutable TextSeen engine_;
};

// What `widget` draws itself, its children left out.
const TextSeen& drawnBy(QWidget& widget, TextProbe& probe) {
    widget.render(&probe, {}, {}, QWidget::RenderFlags());
    return probe.seen();
}

bool showsText(QWidget& widget) {
    if (!widget.accessibleName().trimmed().isEmpty()) return true;
    if (auto* label = qobject_cast<QLabel*>(&widget); label && !label->text().isEmpty()) return true;
    if (auto* button = qobject_cast<QAbstractButton*>(&widget); button && !button->text().isEmpty()) return true;
    if (widget.size().isEmpty()) return false;
    TextProbe probe(widget.size());
    widget.render(&probe, {}, {}, QWidget::RenderFlags());
    return probe.seen().seen;
}

QString name(const QWidget& widget) {
    QString shown = widget.accessibleName();
    if (shown.isEmpty()) shown = widget.objectName();
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget); button && shown.isEmpty()) shown = button->text();
    if (auto* label = qobject_cast<const QLabel*>(&widget); label && shown.isEmpty()) shown = label->text();
    QString result = QString::fromLatin1(widget.metaObject()->className());
    if (!shown.isEmpty()) result += QStringLiteral(" \"") + shown + QLatin1Char('"');
    return result;
}

QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The widgets a layout places, through its nested layouts, and the pairs it lays over each other
// on purpose (a negative spacing between neighbours); stacked layouts lay theirs over each other
// by design and are left out.
struct Placed {
    std::vector<QWidget*> widgets;
    std::vector<QSize> least; // the least size the layout knows each to need
    std::vector<std::pair<QWidget*, QWidget*>> meantOverlaps;
};
void placedBy(QLayout& layout, Placed& placed) {
    if (qobject_cast<QStackedLayout*>(&layout)) return;
    QWidget* previous = nullptr;
    bool tucked = false;
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (QWidget* widget = item->widget()) {
            if (previous && tucked) placed.meantOverlaps.emplace_back(previous, widget);
            placed.widgets.push_back(widget);
            // A text that wraps needs its height at the width it was given, not at its least width.
            QSize least = item->minimumSize();
            if (item->hasHeightForWidth()) least.setHeight(item->heightForWidth(widget->width()));
            placed.least.push_back(least);
            previous = widget;
            tucked = false;
        } else if (QLayout* inner = item->layout()) {
            placedBy(*inner, placed);
            previous = nullptr;
        } else if (item->spacerItem()) {
            const QSize hint = item->sizeHint();
            tucked = tucked || hint.width() < 0 || hint.height() < 0;
        }
    }
}

// Where `widget` shows in `root`: its rectangle cut by every ancestor's edge, scroll windows too.
QRect shownArea(QWidget& widget, QWidget& root) {
    if (&widget == &root) return root.rect(); // its own parents (a window around it) lie outside
    QRect area(widget.mapTo(&root, QPoint(0, 0)), widget.size());
    for (QWidget* at = widget.parentWidget(); at && at != &root; at = at->parentWidget())
        area &= QRect(at->mapTo(&root, QPoint(0, 0)), at->size());
    return area & root.rect();
}

// Whether text of `below` lying under `above` can be a fault: not when `above` holds it (a label
// on a button's face), not when `above` is stacked beneath it (painted first), not for two widgets
// of one layout (the overlap check above sees those, and lets tucked neighbours be), and not when
// either lies in a layer that covers their common ancestor whole (a sheet, a fade), which is meant
// to lie over everything.
bool mayHide(QWidget* above, QWidget* below, const std::set<const QWidget*>& laidOut) {
    if (above->isAncestorOf(below)) return false;
    if (below->isAncestorOf(above)) return true;
    QWidget* a = above;
    while (a->parentWidget() && !a->parentWidget()->isAncestorOf(below)) a = a->parentWidget();
    QWidget* common = a->parentWidget();
    if (!common) return false;
    QWidget* b = below;
    while (b->parentWidget() != common) b = b->parentWidget();
    if (common->children().indexOf(a) < common->children().indexOf(b)) return false; // siblings paint in order
    if (laidOut.contains(a) && laidOut.contains(b)) return false;
    return !a->geometry().contains(common->rect()) && !b->geometry().contains(common->rect());
}

// Whether `widget` (with its children) paints anything solid over `box` (in `root`): a round
// or mostly clear widget may lie over a text's rectangle without hiding any of it.
bool opaqueOver(QWidget& widget, QWidget& root, const QRectF& box) {
    const QRect local = box.translated(-QPointF(widget.mapTo(&root, QPoint(0, 0)))).toAlignedRect() & widget.rect();
    if (local.isEmpty()) return false;
    QImage picture(widget.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    widget.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    int solid = 0;
    for (int y = local.top(); y <= local.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = local.left(); x <= local.right(); ++x) solid += qAlpha(line[x]) > 60;
    }
    return solid >= 6;
}

// Two boxes share more than a sliver (a glyph's bearing or a hairline).
bool sharesMore(const QRectF& a, const QRectF& b) {
    const QRectF common = a.intersected(b);
    return common.width() > 2 && common.height() > 2;
}

QString rectText(const QRectF& r) { return rectText(r.toAlignedRect()); }

bool isScrollViewport(const QWidget& widget) {
    auto* area = qobject_cast<QAbstractScrollArea*>(widget.parentWidget());
    return area && area->viewport() == &widget;
}

// The scroll area whose window `widget` shows in (it or an ancestor is the area's viewport).
QAbstractScrollArea* scrolledIn(QWidget& widget) {
    for (QWidget* at = &widget; at; at = at->parentWidget())
        if (isScrollViewport(*at)) return static_cast<QAbstractScrollArea*>(at->parentWidget());
    return nullptr;
}

// Whether a bar floating over a list hides none of its rows for good: the list scrolled to its end
// draws no text of `below` under the bar's `over` (in `root`), so every row can be brought clear
// of it (the list keeps room below its last row at least as high as the bar).
bool scrollsClear(QAbstractScrollArea& area, QWidget& below, QWidget& root, const QRect& over) {
    QScrollBar* bar = area.verticalScrollBar();
    const int was = bar->value();
    bar->setValue(bar->maximum());
    TextProbe probe(below.size());
    const TextSeen& drawn = drawnBy(below, probe);
    const QPointF origin = below.mapTo(&root, QPoint(0, 0));
    const bool clear = std::none_of(drawn.texts.begin(), drawn.texts.end(), [&](const DrawnText& text) {
        return sharesMore(QRectF(over), text.box.translated(origin));
    });
    bar->setValue(was);
    return clear;
}

} // namespace

QStringList layoutFaults(QWidget& root) {
    QStringList faults;
    const QList<QWidget*> all = root.findChildren<QWidget*>();
    std::vector<QWidget*> everyone{&root};
    everyone.insert(everyone.end(), all.begin(), all.end());
    std::set<const QWidget*> laidOut; // placed by their parent's layout
    for (QWidget* parent : everyone) {
        if (!parent->isVisibleTo(&root) || !parent->layout()) continue;
        Placed placed;
        placedBy(*parent->layout(), placed);
        laidOut.insert(placed.widgets.begin(), placed.widgets.end());
        std::vector<QWidget*> widgets;
        std::vector<QSize> needs;
        for (std::size_t i = 0; i < placed.widgets.size(); ++i) {
            QWidget* w = placed.widgets[i];
            if (!w->isVisibleTo(&root) || w->size().isEmpty()) continue;
            widgets.push_back(w);
            needs.push_back(placed.least[i]);
        }
        auto meant = [&](QWidget* a, QWidget* b) {
            return std::find(placed.meantOverlaps.begin(), placed.meantOverlaps.end(), std::pair(a, b)) !=
                   placed.meantOverlaps.end();
        };
        for (std::size_t i = 0; i < widgets.size(); ++i) {
            // Given less than the least it asks for, it draws over its own edge.
            const QSize least = needs[i];
            const QSize size = widgets[i]->size();
            if (least.isValid() && (size.width() < least.width() || size.height() < least.height()))
                faults.push_back(name(*widgets[i]) + QStringLiteral(" squeezed to %1x%2, needs %3x%4")
                                                         .arg(size.width())
                                                         .arg(size.height())
                                                         .arg(least.width())
                                                         .arg(least.height()));
            for (std::size_t j = i + 1; j < widgets.size(); ++j) {
                const QRect common = widgets[i]->geometry().intersected(widgets[j]->geometry());
                if (common.isEmpty() || meant(widgets[i], widgets[j])) continue;
                faults.push_back(name(*widgets[i]) + QStringLiteral(" overlaps ") + name(*widgets[j]) +
                                 QStringLiteral(" by ") + rectText(common));
            }
        }
    }
    for (QWidget* widget : all) {
        if (!widget->isVisibleTo(&root) || widget->size().isEmpty()) continue;
        // Whether any ancestor's edge (below a scroll area's window onto its content) cuts it.
        QRect inner = widget->rect();
        const QWidget* hider = nullptr;
        for (QWidget* at = widget; at != &root && at->parentWidget(); at = at->parentWidget()) {
            QWidget* parent = at->parentWidget();
            if (isScrollViewport(*parent)) break;
            inner.translate(at->pos());
            if (!parent->rect().contains(inner)) {
                hider = parent;
                break;
            }
        }
        if (!hider || !showsText(*widget)) continue;
        faults.push_back(name(*widget) + QStringLiteral(" at ") +
                         rectText(QRect(widget->mapTo(&root, QPoint(0, 0)), widget->size())) +
                         QStringLiteral(" reaches outside ") + name(*hider) + QStringLiteral(" at ") +
                         rectText(QRect(hider->mapTo(&root, QPoint(0, 0)), hider->size())));
    }
    // Text a widget draws itself: through another text of its own, under a shape it draws later
    // (a badge under a button), cut by its own clip, or under a widget painted over it.
    struct Shown {
        QPointer<QWidget> widget;
        QRect area;
        std::vector<DrawnText> texts;
    };
    // Painting a widget may delete others or move them out of `root` (a screen dropping a finished
    // transition's layer).
    const std::vector<QPointer<QWidget>> live(everyone.begin(), everyone.end());
    std::vector<Shown> shown;
    auto within = [&](QWidget* widget) { return widget && (widget == &root || root.isAncestorOf(widget)); };
    for (QWidget* widget : live) {
        if (!within(widget) || !widget->isVisibleTo(&root) || widget->size().isEmpty()) continue;
        const QRect area = shownArea(*widget, root);
        if (area.isEmpty()) continue;
        TextProbe probe(widget->size());
        const TextSeen& drawn = drawnBy(*widget, probe);
        const QPointF origin = widget->mapTo(&root, QPoint(0, 0));
        Shown entry{widget, area, {}};
        for (const DrawnText& text : drawn.texts) {
            DrawnText placed = text;
            placed.box = text.box.translated(origin).intersected(QRectF(area));
            if (placed.box.isEmpty()) continue;
            // A text cut by its clip is a fault unless the widget marks the cut with something drawn
            // over it (a scroll cue's fade or chevron); a whole text under a later shape is one.
            const bool covered = std::any_of(drawn.shapes.begin(), drawn.shapes.end(), [&](const DrawnShape& shape) {
                return shape.order > text.order && sharesMore(shape.box.translated(origin), placed.box);
            });
            if (text.cut && !covered)
                faults.push_back(name(*widget) + QStringLiteral(": \"") + text.text +
                                 QStringLiteral("\" cut by its clip at ") + rectText(placed.box));
            for (const DrawnShape& shape : drawn.shapes) {
                if (text.cut) break;
                if (shape.order > text.order && sharesMore(shape.box.translated(origin), placed.box)) {
                    faults.push_back(name(*widget) + QStringLiteral(": \"") + text.text +
                                     QStringLiteral("\" lies under a shape drawn over it at ") +
                                     rectText(shape.box.translated(origin)));
                    break;
                }
            }
            for (const DrawnText& other : entry.texts) {
                // The same text twice in one place is a glow or an emboss.
                // A narrow glyph ("+") drawn twice a point or two apart is one too.
                const QPointF shift = other.box.topLeft() - placed.box.topLeft();
                const bool twice = other.text == text.text &&
                                   (other.box.intersected(placed.box).width() > 0.8 * placed.box.width() ||
                                    (std::abs(shift.x()) <= 2 && std::abs(shift.y()) <= 2));
                if (!twice && sharesMore(other.box, placed.box))
                    faults.push_back(name(*widget) + QStringLiteral(": \"") + text.text +
                                     QStringLiteral("\" runs through \"") + other.text + QLatin1Char('"'));
            }
            entry.texts.push_back(placed);
        }
        if (!entry.texts.empty()) shown.push_back(std::move(entry));
    }
    for (const Shown& below : shown) {
        if (!within(below.widget)) continue;
        for (QWidget* above : live) {
            if (!within(above) || above == below.widget || !above->isVisibleTo(&root) || above->size().isEmpty()) continue;
            if (!qobject_cast<QAbstractButton*>(above) && !showsText(*above)) continue;
            const QRect over = shownArea(*above, root);
            QAbstractScrollArea* list = scrolledIn(*below.widget);
            if (list && list->isAncestorOf(above)) list = nullptr;
            for (const DrawnText& text : below.texts) {
                if (!sharesMore(QRectF(over), text.box) || !mayHide(above, below.widget, laidOut)) continue;
                if (!opaqueOver(*above, root, text.box)) continue;
                // Asked once per bar: scrolled to its end, the list shows the same either way.
                if (list && scrollsClear(*list, *below.widget, root, over)) break;
                list = nullptr;
                faults.push_back(name(*below.widget) + QStringLiteral(": \"") + text.text +
                                 QStringLiteral("\" lies under ") + name(*above) + QStringLiteral(" at ") +
                                 rectText(over));
                break;
            }
        }
    }
    return faults;
}

std::vector<TextBox> textBoxes(QSize size, const std::function<void(QPainter&)>& draw) {
    TextProbe probe(size);
    {
        QPainter painter(&probe);
        draw(painter);
    }
    std::vector<TextBox> boxes;
    for (const DrawnText& text : probe.seen().texts) boxes.push_back({text.text, text.box, text.whole});
    return boxes;
}

std::vector<TextBox> textBoxes(QWidget& widget) {
    TextProbe probe(widget.size());
    std::vector<TextBox> boxes;
    for (const DrawnText& text : drawnBy(widget, probe).texts) boxes.push_back({text.text, text.box, text.whole});
    return boxes;
}

} // namespace vuzavo::testing
