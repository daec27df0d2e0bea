#include "VuzavoVuzeraz/Cleanup/Views/CategoryCard.h"

#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"
#include "VuzavoVuzeraz/Cleanup/Views/CardFramesKey.h"
#include "VuzavoVuzeraz/Cleanup/Views/CategoryCardStyle.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Halo.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/SizeBar.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using namespace cardstyle;

CategoryCard::CategoryCard(const ScanCategory& category, std::int64_t largest, double height, bool interactive,
                           bool settled, PointerState* pointer, QWidget* parent)
    : QWidget(parent), m_largest(largest), m_interactive(interactive), m_settled(settled), m_pointer(pointer),
      m_shownBytes(new Spring(0.25, 0.85, double(category.bytes), this)),
      m_shownSelected(new Spring(0.25, 0.85, double(category.selectedBytes()), this)),
      m_fill(new Spring(0.5, 0.85, 0, this)), m_mark(new Spring(0.3, 0.6, 0, this)),
      m_running(new Ease(0.3, category.state == ScanCategory::State::running ? 1 : 0, this)),
      m_dimmed(new Ease(0.2, 0, this)), m_dissolve(new Ease(0.55, category.dissolved ? 1 : 0, this)),
      m_glint(new QVariantAnimation(this)), m_glintFade(new Ease(0.2, 0, this)), m_halo(new Halo(this)) {
    setFixedHeight(int(std::round(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);

    m_glint->setStartValue(0.0);
    m_glint->setEndValue(1.0);
    m_glint->setDuration(int(SizeBar::sweepSeconds * 1000));
    m_glint->setLoopCount(-1);
    connect(m_glint, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    for (Spring* spring : {m_shownBytes, m_shownSelected, m_fill, m_mark}) {
        connect(spring, &Spring::valueChanged, this, qOverload<>(&QWidget::update));
    }
    for (Ease* ease : {m_dimmed, m_dissolve, m_glintFade}) {
        connect(ease, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
    }
    connect(m_dissolve, &Ease::valueChanged, this, &CategoryCard::dissolveShiftChanged);
    connect(m_running, &Ease::valueChanged, this, [this] {
        updateGlow();
        update();
    });
    connect(m_glintFade, &Ease::valueChanged, this, [this](double value) {
        if (value <= 0 && m_glintFade->target() <= 0) {
            m_glint->stop();
        }
    });
    if (m_pointer) {
        connect(m_pointer, &PointerState::locationChanged, this, [this] {
            if (look().sheen) {
                update();
            }
        });
    }

    setCategory(category);
    // A new card starts settled in its look; only later changes animate.
    m_fill->finish();
    m_mark->finish();
    m_dimmed->finish();
    m_glintFade->finish();
    updateGlow();
}

CategoryCard::~CategoryCard() {
    if (m_frames) {
        m_frames->withdraw(m_facts.id);
    }
}

void CategoryCard::setCategory(const ScanCategory& category) {
    Facts facts;
    facts.id = category.id;
    facts.symbol = category.symbol;
    facts.displayPath = category.displayPath();
    facts.bytes = category.bytes;
    facts.itemCount = category.items.size();
    for (const ScanItem& item : category.items) {
        if (item.selected) {
            facts.selectedBytes += item.bytes;
            ++facts.selectedCount;
        }
    }
    facts.running = category.state == ScanCategory::State::running;
    facts.finished = category.state == ScanCategory::State::finished;
    facts.partiallyDenied = category.partiallyDenied;
    facts.locked = category.locked;
    facts.dissolved = category.dissolved;
    const bool changedID = facts.id != m_facts.id;
    m_facts = std::move(facts);
    if (changedID) {
        m_icon = {};
        setAccessibleName(title());
    }
    applyLook();
}

void CategoryCard::setLargest(std::int64_t largest) {
    if (largest == m_largest) {
        return;
    }
    m_largest = largest;
    applyLook();
}

void CategoryCard::setInteractive(bool interactive) {
    if (interactive == m_interactive) {
        return;
    }
    m_interactive = interactive;
    // Reached with Tab while it can be chosen: Space toggles it, Return opens its details.
    setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
    if (!interactive && hasFocus()) clearFocus();
    applyLook();
}

void CategoryCard::setSettled(bool settled) {
    if (settled == m_settled) {
        return;
    }
    m_settled = settled;
    applyLook();
}

void CategoryCard::setFrames(CardFramesKey* frames) {
    if (m_frames == frames) {
        return;
    }
    if (m_frames) {
        m_frames->withdraw(m_facts.id);
    }
    m_frames = frames;
    reportFrame();
}

void CategoryCard::reportFrame() {
    if (m_frames && isVisible()) {
        m_frames->report(m_facts.id, m_frames->frameOf(this));
    }
}

double CategoryCard::dissolveShift() const { return dissolveDistance * std::clamp(m_dissolve->value(), 0.0, 1.0); }

void CategoryCard::setPresence(double presence) {
    presence = std::clamp(presence, 0.0, 1.0);
    if (presence == m_presence) {
        return;
    }
    m_presence = presence;
    updateGlow();
    update();
}

CategoryCard::Look CategoryCard::look() const {
    const Facts& f = m_facts;
    Look l;
    l.running = f.running;
    l.finished = f.finished;
    l.locked = f.locked;
    l.partial = f.partiallyDenied;
    l.dissolved = f.dissolved;
    l.dimmed = m_settled && f.finished && f.selectedCount == 0 && !f.locked;
    l.empty = f.finished && f.bytes == 0 && !f.locked;
    if (m_settled) {
        if (f.selectedCount == 0) {
            l.selection = SelectionState::none;
        } else if (std::size_t(f.selectedCount) == f.itemCount) {
            l.selection = SelectionState::all;
        } else {
            l.selection = SelectionState::some;
        }
    }
    l.markEnabled = m_settled && f.finished && f.bytes >= 1 && !f.locked;
    l.highlighted = f.running || (m_hovering && m_interactive);
    l.fraction = m_largest < 1 ? 0 : std::clamp(double(f.bytes) / double(m_largest), 0.0, 1.0);
    l.sheen = m_settled && !l.dimmed && !f.dissolved;
    l.detailsShown = m_settled;
    l.detailsEnabled = m_interactive && f.itemCount > 0;
    l.selectedLine = !f.locked && m_settled && f.selectedCount > 0 && std::size_t(f.selectedCount) < f.itemCount;
    l.markOpacity = m_settled ? 1 : 0.35;
    l.contentOpacity = l.dimmed ? 0.5 : 1;
    l.barOpacity = l.dimmed ? 0.4 : 1;
    l.cardOpacity = l.empty ? 0.55 : (f.locked ? 0.78 : 1);
    return l;
}

void CategoryCard::applyLook() {
    const Look l = look();
    m_shownBytes->setTarget(double(m_facts.bytes));
    m_shownSelected->setTarget(double(m_facts.selectedBytes));
    m_fill->setTarget(l.fraction);
    m_mark->setTarget(l.selection == SelectionState::none ? 0 : 1);
    m_running->setTarget(l.running ? 1 : 0);
    m_dimmed->setTarget(l.dimmed ? 1 : 0);
    m_dissolve->setTarget(l.dissolved ? 1 : 0);
    setAccessibleDescription(l.locked ? vuzavo::text(QStringLiteral("card.locked")) : byteText());
    updateGlint();
    updateGlow();
    update();
}

void CategoryCard::updateGlint() {
    const bool shimmering = m_facts.running && isVisible();
    m_glintFade->setTarget(shimmering ? 1 : 0);
    if (shimmering && m_glint->state() != QAbstractAnimation::Running) {
        m_glint->start();
    }
}

void CategoryCard::updateGlow() {
    // The cyan glow of a running card, outside the card; it fades with the card.
    const double dissolve = m_dissolve->value();
    const double opacity = 0.22 * m_running->value() * m_presence * look().cardOpacity * (1 - dissolve);
    const double stepped = std::round(opacity * 50) / 50; // a few steps, so the blur is not redone every frame
    if (stepped <= 0) {
        m_halo->setGlows({});
        return;
    }
    // The glow of the card's outline, not of a filled shape: the glass lets what lies below show.
    QPainterPath ring = paint::roundedRect(QRectF(rect()), cornerRadius);
    ring.addPath(paint::roundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), cornerRadius - 3));
    ring.setFillRule(Qt::OddEvenFill);
    m_halo->setGlows({{ring, paint::colour(Theme::cyan, stepped), 10, {}}});
}

QString CategoryCard::title() const { return categoryTitle(m_facts.id); }

QString CategoryCard::byteText() const { return ByteFormat::string(m_facts.bytes); }

QString CategoryCard::selectedByteText() const { return ByteFormat::string(m_facts.selectedBytes); }

CategoryCard::Geometry CategoryCard::parts() const {
    const Look l = look();
    Geometry g;
    const double w = width();
    const double h = height();
    const double centre = (h - bottomInset) / 2;
    const double right = w - trailingInset(m_settled);
    double x = leading;
    g.mark = QRectF(x, centre - markSize / 2, markSize, markSize);
    x += markSize + spacing;
    g.icon = QRectF(x, centre - iconSize / 2, iconSize, iconSize);
    x += iconSize + spacing;

    double end = right;
    if (l.detailsShown) {
        g.details = QRectF(end - detailsWidth, centre - detailsHeight / 2, detailsWidth, detailsHeight);
        end -= detailsWidth + spacing;
    }
    double sizeWidth = 0;
    if (m_facts.locked) {
        sizeWidth = paint::symbolBox(12);
    } else {
        const QString bytes = ByteFormat::string(std::int64_t(std::llround(m_shownBytes->value())));
        sizeWidth = paint::textWidth(bytes, bytesFont());
        if (l.selectedLine) {
            const QString selected = ByteFormat::string(std::int64_t(std::llround(m_shownSelected->value())));
            sizeWidth = std::max(sizeWidth, paint::symbolBox(7) + 3 + paint::textWidth(selected, selectedFont()));
        }
        sizeWidth = std::ceil(sizeWidth);
    }
    g.size = QRectF(end - sizeWidth, 0, sizeWidth, h - bottomInset);
    end -= sizeWidth + spacing + minimumSpacer + spacing;
    g.text = QRectF(x, 0, std::max(0.0, end - x), h - bottomInset);
    g.bar = QRectF(12, h - 6 - SizeBar::barHeight, std::max(0.0, w - 24), SizeBar::barHeight);
    return g;
}

QRectF CategoryCard::detailsRect() const { return parts().details; }

QString CategoryCard::toolTipAt(QPointF at) const {
    const Geometry g = parts();
    if (!g.details.isEmpty() && g.details.contains(at)) {
        return vuzavo::text(QStringLiteral("card.details"));
    }
    if (m_facts.locked && g.size.contains(at)) {
        return vuzavo::text(QStringLiteral("card.locked"));
    }
    if (m_facts.partiallyDenied && g.text.contains(at)) {
        return vuzavo::text(QStringLiteral("card.partial"));
    }
    return {};
}

QSize CategoryCard::sizeHint() const { return {376, height()}; }

QSize CategoryCard::minimumSizeHint() const {
    return {int(leading + markSize + spacing + iconSize + 2 * spacing + detailsWidth + 11), height()};
}

} // namespace vuzavo
