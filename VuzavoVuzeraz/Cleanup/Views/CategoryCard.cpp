#include "VuzavoVuzeraz/Cleanup/Views/CategoryCard.h"

#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"
#include "VuzavoVuzeraz/Cleanup/Views/CardFramesKey.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Cleanup/Views/SizeBar.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Halo.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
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

namespace {

constexpr double spacing = 9;
constexpr double leading = 10;
constexpr double bottomInset = 5;
constexpr double markSize = 20;
constexpr double iconSize = 28;
constexpr double detailsWidth = 24;
constexpr double detailsHeight = 30;
constexpr double minimumSpacer = 6;
constexpr double dissolveDistance = 46;
constexpr double dissolveScale = 0.86;
constexpr double dissolveBlur = 9;

QFont titleFont() { return paint::font(12.5, QFont::DemiBold); }
QFont pathFont() { return paint::font(9.5, QFont::Normal, paint::Design::monospaced); }
QFont bytesFont() { return paint::font(12.5, QFont::Medium, paint::Design::monospaced); }
QFont selectedFont() { return paint::font(9.5, QFont::Medium, paint::Design::monospaced); }

double trailingInset(bool settled) { return settled ? 7 : 11; }

QString categoryTitle(const std::string& id)
{
    return vuzavo::text(QStringLiteral("category.") + QString::fromStdString(id));
}

// The blur of a dissolving card: scaled down and up again, which is cheap and reads as a blur
// at these radii.
QImage blurred(const QImage& image, double radius)
{
    if (radius < 0.5) {
        return image;
    }
    const double factor = 1 + radius / 2;
    const QSize small(std::max(1, int(image.width() / factor)), std::max(1, int(image.height() / factor)));
    QImage out = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

} // namespace

CategoryCard::CategoryCard(const ScanCategory& category, std::int64_t largest, double height, bool interactive,
                           bool settled, PointerState* pointer, QWidget* parent)
    : QWidget(parent), m_largest(largest), m_interactive(interactive), m_settled(settled), m_pointer(pointer),
      m_shownBytes(new Spring(0.25, 0.85, double(category.bytes), this)),
      m_shownSelected(new Spring(0.25, 0.85, double(category.selectedBytes()), this)),
      m_fill(new Spring(0.5, 0.85, 0, this)), m_mark(new Spring(0.3, 0.6, 0, this)),
      m_running(new Ease(0.3, category.state == ScanCategory::State::running ? 1 : 0, this)),
      m_dimmed(new Ease(0.2, 0, this)), m_dissolve(new Ease(0.55, category.dissolved ? 1 : 0, this)),
      m_glint(new QVariantAnimation(this)), m_glintFade(new Ease(0.2, 0, this)), m_halo(new Halo(this))
{
    setFixedHeight(int(std::round(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);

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

CategoryCard::~CategoryCard()
{
    if (m_frames) {
        m_frames->withdraw(m_facts.id);
    }
}

void CategoryCard::setCategory(const ScanCategory& category)
{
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

void CategoryCard::setLargest(std::int64_t largest)
{
    if (largest == m_largest) {
        return;
    }
    m_largest = largest;
    applyLook();
}

void CategoryCard::setInteractive(bool interactive)
{
    if (interactive == m_interactive) {
        return;
    }
    m_interactive = interactive;
    applyLook();
}

void CategoryCard::setSettled(bool settled)
{
    if (settled == m_settled) {
        return;
    }
    m_settled = settled;
    applyLook();
}

void CategoryCard::setFrames(CardFramesKey* frames)
{
    if (m_frames == frames) {
        return;
    }
    if (m_frames) {
        m_frames->withdraw(m_facts.id);
    }
    m_frames = frames;
    reportFrame();
}

void CategoryCard::reportFrame()
{
    if (m_frames && isVisible()) {
        m_frames->report(m_facts.id, m_frames->frameOf(this));
    }
}

double CategoryCard::dissolveShift() const
{
    return dissolveDistance * std::clamp(m_dissolve->value(), 0.0, 1.0);
}

void CategoryCard::setPresence(double presence)
{
    presence = std::clamp(presence, 0.0, 1.0);
    if (presence == m_presence) {
        return;
    }
    m_presence = presence;
    updateGlow();
    update();
}

CategoryCard::Look CategoryCard::look() const
{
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

void CategoryCard::applyLook()
{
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

void CategoryCard::updateGlint()
{
    const bool shimmering = m_facts.running && isVisible();
    m_glintFade->setTarget(shimmering ? 1 : 0);
    if (shimmering && m_glint->state() != QAbstractAnimation::Running) {
        m_glint->start();
    }
}

void CategoryCard::updateGlow()
{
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

QString CategoryCard::title() const
{
    return categoryTitle(m_facts.id);
}

QString CategoryCard::byteText() const
{
    return ByteFormat::string(m_facts.bytes);
}

QString CategoryCard::selectedByteText() const
{
    return ByteFormat::string(m_facts.selectedBytes);
}

CategoryCard::Geometry CategoryCard::parts() const
{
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

QRectF CategoryCard::detailsRect() const
{
    return parts().details;
}

QString CategoryCard::toolTipAt(QPointF at) const
{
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

QSize CategoryCard::sizeHint() const
{
    return {376, height()};
}

QSize CategoryCard::minimumSizeHint() const
{
    return {int(leading + markSize + spacing + iconSize + 2 * spacing + detailsWidth + 11), height()};
}

const QImage& CategoryCard::iconImage(double dpr)
{
    if (!m_icon.isNull() && m_iconFor == dpr) {
        return m_icon;
    }
    // The icon with its violet glow, drawn once: it only changes with the category.
    const int m = paint::margin(6);
    const QSizeF size(iconSize + 2 * m, iconSize + 2 * m);
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(m, m, iconSize, iconSize);
    paint::withShadow(p, QRectF(QPointF(0, 0), size), paint::colour(Theme::violet, 0.55), 6, {}, [&](QPainter& q) {
        QPainterPath disc;
        disc.addEllipse(circle);
        q.fillPath(disc, paint::gradient(Theme::spectrumDiagonal(), circle, 0.9));
        q.fillPath(disc, paint::colour(Theme::night, 0.35));
        const double box = paint::symbolBox(12.5);
        drawSymbol(q, QRectF(circle.center().x() - box / 2, circle.center().y() - box / 2, box, box),
                   QString::fromStdString(m_facts.symbol), Qt::white, SymbolWeight::semibold);
    });
    p.end();
    m_icon = image;
    m_iconFor = dpr;
    return m_icon;
}

void CategoryCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double dissolve = std::clamp(m_dissolve->value(), 0.0, 1.0);
    if (dissolve <= 0.001) {
        p.setOpacity(m_presence);
        paintCard(p);
        return;
    }
    if (dissolve >= 0.999) {
        return;
    }
    // Dissolving: the card shrinks towards its leading edge, blurs and fades out (the list moves
    // it to the left).
    const double dpr = devicePixelRatioF();
    QImage layer((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter q(&layer);
        paintCard(q);
    }
    const QImage soft = blurred(layer, dissolveBlur * dissolve);
    const double scale = 1 - (1 - dissolveScale) * dissolve;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(m_presence * (1 - dissolve));
    p.translate(0, height() / 2.0);
    p.scale(scale, scale);
    p.translate(0, -height() / 2.0);
    p.drawImage(QPointF(0, 0), soft);
}

void CategoryCard::paintCard(QPainter& p)
{
    const Look l = look();
    const Geometry g = parts();
    const QRectF r = rect();
    const double running = m_running->value();
    const double dimmed = m_dimmed->value();
    const double base = p.opacity() * l.cardOpacity;
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(base);

    cardGlass(p, r, cornerRadius, l.highlighted);
    if (l.sheen && m_pointer) {
        const QWidget* root = m_frames ? m_frames->root() : nullptr;
        HoloSheen::paint(p, r, CardFramesKey::frameIn(this, root), m_pointer->location(), cornerRadius);
    }

    // The content row, faded while nothing of the category is selected.
    const double content = base * (1 - 0.5 * dimmed);
    p.setOpacity(content * l.markOpacity);
    SelectionMark::paintMark(p, g.mark, l.selection, l.markEnabled, std::max(0.0, m_mark->value()));

    p.setOpacity(content);
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const int m = paint::margin(6);
    p.drawImage(g.icon.topLeft() - QPointF(m, m), iconImage(dpr));

    // Title (with the small lock of a partly unreadable category) over the display path.
    const QFont tf = titleFont();
    const QFont pf = pathFont();
    const double titleHeight = paint::lineHeight(tf);
    const double pathHeight = paint::lineHeight(pf);
    const double top = g.text.center().y() - (titleHeight + 1.5 + pathHeight) / 2;
    const double lockBox = paint::symbolBox(8.5);
    const double titleRoom = std::max(0.0, g.text.width() - (m_facts.partiallyDenied ? 5 + lockBox : 0));
    const paint::FittedText titleText = paint::fit(title(), tf, titleRoom, 0.8);
    p.setFont(titleText.font);
    p.setPen(paint::white(0.94));
    p.drawText(QRectF(g.text.left(), top, titleText.width + 1, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               titleText.text);
    if (m_facts.partiallyDenied) {
        drawSymbol(p, QRectF(g.text.left() + titleText.width + 5, top + titleHeight / 2 - lockBox / 2, lockBox, lockBox),
                   QStringLiteral("lock.fill"), paint::colour(Theme::magenta, 0.9), SymbolWeight::bold);
    }
    p.setFont(pf);
    p.setPen(paint::white(0.38));
    p.drawText(QRectF(g.text.left(), top + titleHeight + 1.5, g.text.width(), pathHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(pf).elidedText(QString::fromStdString(m_facts.displayPath), Qt::ElideMiddle, g.text.width()));

    // Size, or the lock of a category that needs full disk access.
    if (m_facts.locked) {
        const double box = paint::symbolBox(12);
        const QRectF lock(g.size.right() - box, g.size.center().y() - box / 2, box, box);
        paint::withShadow(p, lock.adjusted(-2, -2, 2, 2), paint::colour(Theme::magenta, 0.6), 5, {}, [&](QPainter& q) {
            drawSymbol(q, lock, QStringLiteral("lock.fill"), paint::colour(Theme::magenta, 0.95), SymbolWeight::bold);
        });
    } else {
        const QFont bf = bytesFont();
        const QFont sf = selectedFont();
        const double bytesHeight = paint::lineHeight(bf);
        const double selectedHeight = l.selectedLine ? 1 + paint::lineHeight(sf) : 0;
        const double y = g.size.center().y() - (bytesHeight + selectedHeight) / 2;
        QColor bytesColour = paint::white(0.92);
        const QColor cyan = paint::colour(Theme::cyan);
        bytesColour = QColor::fromRgbF(float(bytesColour.redF() + (cyan.redF() - bytesColour.redF()) * running),
                                       float(bytesColour.greenF() + (cyan.greenF() - bytesColour.greenF()) * running),
                                       float(bytesColour.blueF() + (cyan.blueF() - bytesColour.blueF()) * running),
                                       float(0.92 + 0.08 * running));
        p.setFont(bf);
        p.setPen(bytesColour);
        p.drawText(QRectF(g.size.left() - 40, y, g.size.width() + 40, bytesHeight), Qt::AlignRight | Qt::AlignVCenter,
                   ByteFormat::string(std::int64_t(std::llround(m_shownBytes->value()))));
        if (l.selectedLine) {
            const QString selected = ByteFormat::string(std::int64_t(std::llround(m_shownSelected->value())));
            const double textWidth = paint::textWidth(selected, sf);
            const double lineTop = y + bytesHeight + 1;
            const double lineHeight = paint::lineHeight(sf);
            const double box = paint::symbolBox(7);
            drawSymbol(p, QRectF(g.size.right() - textWidth - 3 - box, lineTop + lineHeight / 2 - box / 2, box, box),
                       QStringLiteral("checkmark"), cyan, SymbolWeight::heavy);
            p.setFont(sf);
            p.setPen(cyan);
            p.drawText(QRectF(g.size.right() - textWidth - 1, lineTop, textWidth + 1, lineHeight),
                       Qt::AlignRight | Qt::AlignVCenter, selected);
        }
    }

    if (l.detailsShown) {
        p.setOpacity(content * (l.detailsEnabled ? 1 : 0.25));
        p.fillPath(paint::roundedRect(g.details, 8), paint::white(0.07));
        const double box = paint::symbolBox(10);
        drawSymbol(p, QRectF(g.details.center().x() - box / 2, g.details.center().y() - box / 2, box, box),
                   QStringLiteral("chevron.right"), paint::white(0.75), SymbolWeight::bold);
    }

    // The size bar along the bottom and the outline.
    p.setOpacity(base * (1 - 0.6 * dimmed));
    const double glintOpacity = m_glint->state() == QAbstractAnimation::Running ? m_glintFade->value() : 0;
    const double glintX = -SizeBar::glintWidth + m_glint->currentValue().toDouble() * (g.bar.width() + SizeBar::glintWidth);
    SizeBar::paintBar(p, g.bar, m_fill->value(), glintX, glintOpacity);

    p.setOpacity(base);
    if (running < 1) {
        paint::strokeInside(p, r, cornerRadius, paint::white(0.09 * (1 - running)), 1);
    }
    if (running > 0) {
        paint::strokeInside(p, r, cornerRadius, paint::gradient(Theme::spectrumLine(), r, 0.9 * running), 1);
    }
}

void CategoryCard::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    updateGlow();
    update();
    QWidget::enterEvent(event);
}

void CategoryCard::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void CategoryCard::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CategoryCard::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (!click) {
        return;
    }
    const Look l = look();
    const QRectF details = detailsRect();
    if (l.detailsShown && details.contains(event->position())) {
        // The details button takes its own clicks, also while it is disabled.
        if (l.detailsEnabled) {
            emit detailsRequested(m_facts.id);
        }
        return;
    }
    if (m_interactive) {
        emit toggleRequested(m_facts.id);
    }
}

void CategoryCard::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    reportFrame();
}

void CategoryCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateGlow();
    reportFrame();
}

void CategoryCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateGlint();
    reportFrame();
}

void CategoryCard::hideEvent(QHideEvent* event)
{
    m_glint->stop();
    QWidget::hideEvent(event);
}

bool CategoryCard::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace vuzavo
