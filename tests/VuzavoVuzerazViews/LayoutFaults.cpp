#include "LayoutFaults.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QStackedLayout>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace vuzavo::testing {
namespace {

// A paint engine that draws nothing and only learns whether any text was drawn.
class TextSeen final : public QPaintEngine {
public:
    TextSeen() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { seen = seen || !item.text().trimmed().isEmpty(); }
    Type type() const override { return QPaintEngine::User; }
    bool seen = false;
};

class TextProbe final : public QPaintDevice {
public:
    explicit TextProbe(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    bool seen() const { return engine_.seen; }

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

bool showsText(QWidget& widget) {
    if (!widget.accessibleName().trimmed().isEmpty()) return true;
    if (auto* label = qobject_cast<QLabel*>(&widget); label && !label->text().isEmpty()) return true;
    if (auto* button = qobject_cast<QAbstractButton*>(&widget); button && !button->text().isEmpty()) return true;
    if (widget.size().isEmpty()) return false;
    TextProbe probe(widget.size());
    widget.render(&probe, {}, {}, QWidget::RenderFlags());
    return probe.seen();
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

bool isScrollViewport(const QWidget& widget) {
    auto* area = qobject_cast<QAbstractScrollArea*>(widget.parentWidget());
    return area && area->viewport() == &widget;
}

} // namespace

QStringList layoutFaults(QWidget& root) {
    QStringList faults;
    const QList<QWidget*> all = root.findChildren<QWidget*>();
    std::vector<QWidget*> everyone{&root};
    everyone.insert(everyone.end(), all.begin(), all.end());
    for (QWidget* parent : everyone) {
        if (!parent->isVisibleTo(&root) || !parent->layout()) continue;
        Placed placed;
        placedBy(*parent->layout(), placed);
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
    return faults;
}

} // namespace vuzavo::testing
