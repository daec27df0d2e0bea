/*
 * Turns the state that the model and a contributor hold for one module into a tile: icon, title,
 * caption, value, badge and a button that leads to the module. refresh() is where new state comes
 * in: it makes a fresh FullCareTileContent, aims the scan ease, starts or stops the dots, lays out
 * the children and asks for a repaint. The painting then works from that content and from the
 * values of the hover and scan eases. A tile at rest is painted from a stored picture keyed by
 * lookGeneration_, so a change to its look has to pass through lookChanged() before update().
 * layoutChildren() and paintLook() each work out positions from the same metrics, and have to be
 * changed together.
 */
#include "VuzavoVuzeraz/FullCare/Views/FullCareTile.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/RemovedFigure.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/FrameLoop.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SizeBar.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <string_view>

namespace vuzavo {

namespace {

QString bytesText(std::int64_t bytes) { return ByteFormat::string(bytes); }

// Sizes for one tile form, filled by position in the two constants below, so a new field must go
// into both of them at the same place.
struct Metrics {
    double padding, radius, icon, iconFont, titleFont, captionFont, valueFont, spacing;
};
constexpr Metrics roomyMetrics{14, 17, 48, 19, 14, 11, 23, 12};
constexpr Metrics slimMetrics{11, 14, 36, 15, 13, 10.5, 18, 10};

const Metrics& metrics(bool compact) { return compact ? slimMetrics : roomyMetrics; }

} // namespace

// MARK: Content

FullCareTileContent FullCareTileContent::make(const FullCareModel& model, const FullCareContributor& contributor) {
    // Reads the model and the contributor once and keeps the answers, so that later repaints show
    // one consistent state until refresh() calls this again.
    FullCareTileContent c;
    const AppModule module = contributor.fullCareModule();
    const FullCarePhase phase = model.phase();
    c.state = model.state(module);
    if (phase == FullCarePhase::done) {
        // A module without an entry in the results leaves `cleaned` empty, and the tile then goes
        // on showing its finding even though the phase is done.
        if (auto found = model.results().find(module); found != model.results().end()) c.cleaned = found->second;
    }
    // The safe amount is asked for only while results wait for a decision; `cleaned` is filled
    // only in the done phase, so the two belong to different phases.
    if (phase == FullCarePhase::result) c.safe = model.safeBytes(contributor);

    const bool finished = c.state.isFinished();
    const auto kind = c.state.finding.kind;
    const bool bytesFinding = finished && kind == FullCareFinding::Kind::bytes;
    const bool unavailable = finished && kind == FullCareFinding::Kind::unavailable;

    // The empty figure stands in when nothing was cleaned; it is read below only in branches that
    // have checked `cleaned` first.
    const RemovedFigure figure =
        c.cleaned ? RemovedFigure::of(c.cleaned->freed, c.cleaned->trashed) : RemovedFigure{};
    if (bytesFinding && c.cleaned) {
        c.caption = QString::fromLatin1(figure.captionKey);
    } else if (unavailable) {
        const FullCareUnavailable why = contributor.fullCareUnavailable();
        c.caption = QString::fromStdString(why.captionKey);
        c.locked = why.locked;
    } else {
        c.caption = QString::fromStdString(contributor.fullCareCaption());
    }

    // The contributor's own wording wins over a formatted number for a finding, but not over the
    // freed amount after a clean, nor over the live bytes during a scan.
    const auto valueText = contributor.fullCareValueText();
    if (bytesFinding && c.cleaned) {
        c.value = bytesText(figure.bytes);
        c.check = true;
    } else if (bytesFinding) {
        // After a run that took some of what this module found, what it still holds.
        const std::optional<std::int64_t> left = phase == FullCarePhase::done ? model.leftBytes(module) : std::nullopt;
        // Order of choice: the contributor's text, then what is left after a run, then the
        // original finding. With 10 GB found and 4 GB left the tile says 4 GB in the done phase;
        // in the result phase `left` is empty and it says 10 GB.
        c.value = valueText ? QString::fromStdString(*valueText) : bytesText(left.value_or(c.state.finding.value));
    } else if (finished && kind == FullCareFinding::Kind::count) {
        c.value = valueText ? QString::fromStdString(*valueText) : QLocale().toString(qlonglong(c.state.finding.value));
    } else if (c.state.kind == FullCareState::Kind::scanning && contributor.fullCareLiveBytes() >= 1) {
        // Below one byte the value stays empty, which is what makes refresh() run the dots; the
        // first live byte replaces them with a number.
        c.value = bytesText(contributor.fullCareLiveBytes());
    }

    // One badge at most, and the first branch that fits wins.
    if (c.safe >= 1) {
        c.badge = text(QStringLiteral("fullcare.safe"), {bytesText(c.safe)});
    } else if (bytesFinding && c.cleaned) {
        // The value shows the freed bytes; what went to the Trash beside them is named apart.
        if (figure.trashedToo >= 1) c.badge = text(QStringLiteral("summary.trashedToo"), {bytesText(figure.trashedToo)});
    } else if (c.cleaned && c.cleaned->freed >= 1) {
        // The finding is not in bytes here, so the value does not carry the freed amount and the
        // badge has to name it. Comparing through string_view compares the characters of the key,
        // not the addresses of two literals.
        c.badge = text(figure.captionKey == std::string_view("summary.trashed") ? QStringLiteral("summary.trashedBytes")
                                                                                : QStringLiteral("monitor.trashDone"),
                       {bytesText(figure.bytes)});
        if (figure.trashedToo >= 1)
            *c.badge += QStringLiteral(" \u00B7 ") + text(QStringLiteral("summary.trashedToo"), {bytesText(figure.trashedToo)});
    }

    // A module that finishes early gets no button while others still scan, because the phase must
    // be result or done. A finished count of 0 has nothing to review, but an unavailable module
    // can be opened whatever its value is.
    c.canReview = (phase == FullCarePhase::result || phase == FullCarePhase::done) && finished &&
                  (kind == FullCareFinding::Kind::unavailable || c.state.finding.value > 0);
    return c;
}

// MARK: Review button

TileReviewButton::TileReviewButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setToolTip(vuzavo::text(QStringLiteral("fullcare.review")));
    setAccessibleName(vuzavo::text(QStringLiteral("fullcare.review")));
}

void TileReviewButton::setTileHovered(bool hovered) {
    // refresh() passes the hover state on every call, so an unchanged value must not cost a
    // repaint.
    if (tileHovered_ == hovered) return;
    tileHovered_ = hovered;
    update();
}

// Only the disc takes clicks, not the corners of the square widget. The centre is taken from a
// QRectF because QRect::center() rounds to whole pixels and would shift the circle by half a pixel
// for an even diameter.
bool TileReviewButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return std::hypot(d.x(), d.y()) <= diameter / 2.0;
}

// Keys that pressOnReturn() does not take go on to the base class, which handles the Space key.
void TileReviewButton::keyPressEvent(QKeyEvent* event) {
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

void TileReviewButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    // The button brightens with the whole tile, not just under the pointer, so it shows that the
    // tile leads somewhere before the pointer reaches it.
    painter.setBrush(paint::white(tileHovered_ || underMouse() ? 0.13 : 0.07));
    painter.drawEllipse(r);
    paint::strokeInside(painter, QRectF(rect()), -1, paint::white(0.16), 1);
    const double box = paint::symbolBox(11);
    drawSymbol(painter, QRectF(r.center() - QPointF(box / 2, box / 2), QSizeF(box, box)), QStringLiteral("chevron.right"),
               paint::white(0.85), SymbolWeight::bold);
    if (hasFocus()) paint::focusRing(painter, QRectF(rect()), -1);
}

// MARK: Tile

QString FullCareTile::symbol(AppModule module) { return QString::fromUtf8(railSymbol(module).data(), qsizetype(railSymbol(module).size())); }

FullCareTile::FullCareTile(FullCareModel& model, FullCareContributor& contributor, bool compact, QWidget* parent)
    : QWidget(parent), model_(model), contributor_(contributor), compact_(compact), hover_(new Ease(0.18, 0, this)),
      scan_(new Ease(0.25, 0, this)), bar_(new SizeBar(0, true, this)), ellipsis_(new FrameLoop(this, 1.2)),
      picture_(std::make_unique<paint::WidgetPicture>()) {
    // Each step of the ease gives the look a new generation, so the step on which it comes to rest
    // also leaves the stored picture out of date and the final look is drawn afresh.
    connect(hover_, &Ease::valueChanged, this, [this] {
        lookChanged();
        update();
    });
    connect(scan_, &Ease::valueChanged, this, [this] {
        lookChanged();
        update();
        // The glow outside the edge is the panel's to draw.
        if (parentWidget()) parentWidget()->update(geometry().adjusted(-glowReach, -glowReach, glowReach, glowReach));
    });
    // Both kinds are kept in the same pointer; code that needs the round one asks with
    // qobject_cast, which gives null for the QuietButton of the roomy tile.
    if (compact_) {
        review_ = new TileReviewButton(this);
    } else {
        review_ = new QuietButton(QStringLiteral("fullcare.review"), QStringLiteral("arrow.right"), 24, this);
    }
    connect(review_, &QAbstractButton::clicked, this, &FullCareTile::reviewAction);
    setFixedHeight(heightFor(compact_));
    setAttribute(Qt::WA_Hover);
    setAccessibleName(text(QString::fromUtf8(titleKey(contributor.fullCareModule()).data())));
    // Comes last because refresh() uses the bar, the button and the eases made above. The tile is
    // not visible yet, so the scan look starts at its end value instead of easing in.
    refresh();
}

// picture_ is a unique_ptr, and deleting through it needs the complete paint::WidgetPicture, which
// is known here.
FullCareTile::~FullCareTile() = default;

// The width is only a wish; the height repeats the fixed one set in the constructor.
QSize FullCareTile::sizeHint() const { return {376, heightFor(compact_)}; }

// The contributor's review step has returned before the navigation shows its module.
void FullCareTile::reviewAction() {
    contributor_.fullCareReview();
    model_.navigation().show(contributor_.fullCareModule());
}

double FullCareTile::scanLevel() const { return scan_->value(); }

double FullCareTile::cornerRadius() const { return metrics(compact_).radius; }

// Call this after any change in the model or the contributor that the tile shows. It may be called
// repeatedly: the frame loop is started or stopped only when its state has to change.
void FullCareTile::refresh() {
    content_ = FullCareTileContent::make(model_, contributor_);
    const bool scanning = content_.state.kind == FullCareState::Kind::scanning;
    scan_->setTarget(scanning ? 1 : 0);
    // An ease nobody can see, or one under reduced motion, jumps to its target, so a tile shown
    // later does not replay an old transition.
    if (!isVisible() || Motion::reduced()) scan_->finish();
    bar_->setVisible(scanning);
    // The control keeps its place (the tile lays it out by hand); it is only seen and usable
    // when a review makes sense.
    review_->setEnabled(content_.canReview);
    if (auto* round = qobject_cast<TileReviewButton*>(review_)) round->setTileHovered(hovering_);
    // The loop runs only while there is no number to show. Under reduced motion it stays off, and
    // paintTrailing() then draws the dots fully lit.
    const bool dots = scanning && !content_.value && !Motion::reduced();
    if (dots && !ellipsis_->isStarted()) ellipsis_->start();
    if (!dots && ellipsis_->isStarted()) ellipsis_->stop();
    // Must follow the new content_, since the button's visibility is taken from it.
    layoutChildren();
    lookChanged();
    update();
}

void FullCareTile::layoutChildren() {
    const Metrics& m = metrics(compact_);
    // As a QRectF the right edge is x + width; QRect::right() would be one pixel less.
    const QRectF r = rect();
    const double left = m.padding + m.icon + m.spacing;
    if (compact_) {
        const double y = r.center().y();
        review_->move(int(std::lround(r.right() - m.padding - TileReviewButton::diameter)),
                      int(std::lround(y - TileReviewButton::diameter / 2.0)));
        // The bar lies in the caption's row, which is why paintLook() leaves the caption out of a
        // compact tile while it scans. Its left edge is the text's: 11 + 36 + 10 = 57.
        bar_->setGeometry(QRect(int(left), int(std::lround(y + 1)), 96, 13));
    } else {
        const QSize size = review_->sizeHint();
        review_->setGeometry(QRect(int(std::lround(r.right() - m.padding - size.width())),
                                   int(std::lround(r.center().y() + 3.5)), size.width(), 24));
        // In the roomy tile the bar takes the row under the caption, where the badge stands when
        // no scan runs; the caption stays visible. The left edge is 14 + 48 + 12 = 74.
        bar_->setGeometry(QRect(int(left), int(std::lround(r.center().y() + 12)), 120, 16));
    }
    review_->setVisible(content_.canReview);
}

void FullCareTile::resizeEvent(QResizeEvent*) {
    layoutChildren();
    emit frameChanged();
}

// Moves are reported like resizes, so a listener that depends on where the tile lies hears of
// both.
void FullCareTile::moveEvent(QMoveEvent*) { emit frameChanged(); }

void FullCareTile::enterEvent(QEnterEvent*) {
    hovering_ = true;
    // The highlight eases in through hover_, whereas the round button is told directly and
    // switches at once.
    hover_->setTarget(1);
    if (auto* round = qobject_cast<TileReviewButton*>(review_)) round->setTileHovered(true);
    update();
}

void FullCareTile::leaveEvent(QEvent*) {
    hovering_ = false;
    hover_->setTarget(0);
    if (auto* round = qobject_cast<TileReviewButton*>(review_)) round->setTileHovered(false);
    update();
}

// Painted from back to front: tinted plate, border, radial glow, symbol. The corner radius of 14
// is the same for both tile sizes, while the plate and symbol follow the metrics.
void FullCareTile::paintIcon(QPainter& painter, const QRectF& box) const {
    const RGB tint = contributor_.fullCareTint();
    const double size = metrics(compact_).iconFont;
    painter.setPen(Qt::NoPen);
    painter.setBrush(paint::colour(tint, 0.14));
    painter.drawPath(paint::roundedRect(box, 14));
    paint::strokeInside(painter, box, 14, paint::colour(tint, 0.55), 1);
    const double symbolSize = paint::symbolBox(size);
    const QRectF symbolRect(box.center() - QPointF(symbolSize / 2, symbolSize / 2), QSizeF(symbolSize, symbolSize));
    // A soft glow of the tint behind the symbol.
    QRadialGradient glow(box.center(), box.width() * 0.45);
    // The glow fades to a fully transparent tint exactly at the edge of the ellipse drawn below,
    // so no rim shows. For the 48-pixel icon that radius is 21.6.
    glow.setColorAt(0, paint::colour(tint, 0.3));
    glow.setColorAt(1, paint::colour(tint, 0));
    painter.setBrush(glow);
    painter.drawEllipse(box.center(), box.width() * 0.45, box.width() * 0.45);
    drawSymbol(painter, symbolRect, symbol(contributor_.fullCareModule()), paint::colour(tint), SymbolWeight::semibold);
}

// Shows one thing at the right edge of `area`: the value if there is one, else the dots during a
// scan, else the lock of a locked module. With none of these it paints nothing.
void FullCareTile::paintTrailing(QPainter& painter, const QRectF& area) const {
    const RGB tint = contributor_.fullCareTint();
    const Metrics& m = metrics(compact_);
    const FullCareState& state = content_.state;
    if (content_.value) {
        QFont font = paint::font(m.valueFont, QFont::Light, paint::Design::rounded);
        auto fitted = paint::fit(*content_.value, font, area.width(), 0.6);
        double x = area.right() - fitted.width;
        const double checkSize = 13;
        // x steps left by 13 + 6 = 19 for the check mark and back again after it is drawn, so the
        // number ends at the right edge with or without the mark.
        if (content_.check) x -= checkSize + 6;
        // Measured with the fitted font, which can differ from the one asked for. A line height of
        // 30 puts the baseline 9 pixels below the middle.
        const double baselineY = area.center().y() + paint::lineHeight(fitted.font) * 0.3;
        if (content_.check) {
            drawSymbol(painter, QRectF(x, area.center().y() - checkSize / 2, checkSize, checkSize),
                       QStringLiteral("checkmark.circle.fill"), paint::colour(tint), SymbolWeight::bold);
            x += checkSize + 6;
        }
        // The tint glow under the number.
        painter.setFont(fitted.font);
        QColor glow = paint::colour(tint, 0.18);
        painter.setPen(glow);
        for (QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
            painter.drawText(QPointF(x, baselineY) + offset, fitted.text);
        // The white number goes on last, over the four faint copies shifted by one pixel each.
        painter.setPen(paint::white(1));
        painter.drawText(QPointF(x, baselineY), fitted.text);
    } else if (state.kind == FullCareState::Kind::scanning) {
        // Three dots lighting up in turn (standing still under reduced motion).
        const double phase = ellipsis_->isStarted() ? ellipsis_->phase() : 0;
        const double dot = 4;
        const double gap = 4;
        // Three dots and two gaps are 3 * 4 + 2 * 4 = 20 pixels wide, flush with the right edge.
        double x = area.right() - 3 * dot - 2 * gap;
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            // Dot i peaks when the phase is i/3, and the negative half of the cosine is cut off so
            // that a dot rests at 0.35. At phase 0 the first dot is at 1 and the others at 0.35;
            // at 1/6 the first two share 0.35 + 0.65 * 0.5 = 0.675.
            double lit = ellipsis_->isStarted() ? 0.35 + 0.65 * std::max(0.0, std::cos(2 * std::numbers::pi * (phase - i / 3.0))) : 1;
            painter.setBrush(paint::colour(tint, lit));
            painter.drawEllipse(QRectF(x, area.center().y() - dot / 2, dot, dot));
            x += dot + gap;
        }
    } else if (content_.locked) {
        const double size = 17;
        drawSymbol(painter, QRectF(area.right() - size, area.center().y() - size / 2, size, size),
                   QStringLiteral("lock.fill"), paint::colour(Theme::magenta), SymbolWeight::semibold);
    }
}

// The generation is the key of the stored picture. Without a new one, update() would lay the old
// picture again.
void FullCareTile::lookChanged() { ++lookGeneration_; }

// Puts an empty picture in place rather than a null pointer, because paintEvent() uses picture_
// without a check; the next still paint fills it.
void FullCareTile::releaseHidden() { picture_ = std::make_unique<paint::WidgetPicture>(); }

void FullCareTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // While the scan's dots turn or a look eases the tile changes on every frame and is drawn as
    // it is; a still tile is drawn once into its picture, which every repaint of the backdrop
    // and panel beneath it then lays again.
    if (ellipsis_->isStarted() || hover_->isMoving() || scan_->isMoving()) {
        paintLook(painter);
        return;
    }
    // The key must change with everything paintLook() reads, hence the counter rather than a list
    // of values.
    picture_->draw(painter, *this, [this](QPainter& p) { paintLook(p); }, QString::number(lookGeneration_));
}

// Paints the whole tile apart from its child widgets, either straight to the screen or into the
// stored picture. lookPaints_ counts these real paints, not the repaints served from the picture.
void FullCareTile::paintLook(QPainter& painter) {
    ++lookPaints_;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Metrics& m = metrics(compact_);
    const RGB tint = contributor_.fullCareTint();
    const bool scanning = content_.state.kind == FullCareState::Kind::scanning;
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    // The highlighted glass, the tint's wash and border come in as the hover and scanning looks
    // ease in.
    const double scan = scan_->value();
    // The stronger of the two looks counts, so a scanning tile keeps its highlight when the
    // pointer leaves.
    const double lit = std::max(hover_->value(), scan);
    cardGlass(painter, card, m.radius, false);
    if (lit > 0) {
        // The highlighted glass is laid over the plain one at this opacity, which blends between
        // them. The opacity must return to 1, or all that follows would fade too.
        painter.setOpacity(lit);
        cardGlass(painter, card, m.radius, true);
        painter.setOpacity(1);
    }
    if (scan > 0) {
        QLinearGradient wash(card.topLeft(), card.bottomLeft());
        wash.setColorAt(0, paint::colour(tint, 0.10 * scan));
        wash.setColorAt(1, paint::colour(tint, 0.02 * scan));
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawPath(paint::roundedRect(card, m.radius));
    }
    // The two borders cross over: halfway through the ease the white one is at 0.045 and the
    // tinted one at 0.375.
    paint::strokeInside(painter, card, m.radius, paint::white(0.09 * (1 - scan)), 1);
    if (scan > 0) paint::strokeInside(painter, card, m.radius, paint::colour(tint, 0.75 * scan), 1);

    const QRectF icon(m.padding, (height() - m.icon) / 2.0, m.icon, m.icon);
    paintIcon(painter, icon);

    const double textLeft = icon.right() + m.spacing;
    // The compact tile keeps the button's room free even when the button is hidden, so the value
    // does not shift when it appears. In the roomy tile the button sits below the value and needs
    // no width here.
    const double reviewWidth = compact_ ? TileReviewButton::diameter + m.spacing : 0;
    const double trailingRight = width() - m.padding - reviewWidth;
    const double trailingWidth = compact_ ? 110 : 130;
    // What the icon and the trailing column leave, with 8 pixels between. A roomy tile 376 wide
    // gives 362 - 130 - 8 - 74 = 150; a very narrow one gives 0 rather than a negative width.
    const double textWidth = std::max(0.0, trailingRight - trailingWidth - 8 - textLeft);

    const QString title = text(QString::fromUtf8(titleKey(contributor_.fullCareModule()).data()));
    QFont titleFont = paint::font(m.titleFont, QFont::DemiBold);
    auto fittedTitle = paint::fit(title, titleFont, textWidth, 0.7);
    QFont captionFont = paint::font(m.captionFont, QFont::Normal);
    auto fittedCaption = paint::fit(text(content_.caption), captionFont, textWidth, 0.7);
    const QColor captionColour = content_.locked ? paint::tintedText(Theme::magenta, 0.9) : paint::secondaryText();

    // Heights come from the fitted fonts, so a text that had to shrink is still centred as a
    // block.
    const double titleHeight = paint::lineHeight(fittedTitle.font);
    const double captionHeight = paint::lineHeight(fittedCaption.font);
    if (compact_) {
        // The caption's height counts even while the bar replaces it, so the title does not jump
        // when a scan starts or ends.
        const double top = height() / 2.0 - (titleHeight + 3 + captionHeight) / 2;
        painter.setFont(fittedTitle.font);
        painter.setPen(paint::white(0.95));
        painter.drawText(QRectF(textLeft, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         fittedTitle.text);
        if (!scanning) {
            painter.setFont(fittedCaption.font);
            painter.setPen(captionColour);
            painter.drawText(QRectF(textLeft, top + titleHeight + 3, textWidth, captionHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, fittedCaption.text);
        }
        const bool badge = content_.badge.has_value();
        const double valueHeight = 26;
        // Value and badge are centred as one block, so the value moves up only when a badge stands
        // under it.
        const double block = valueHeight + (badge ? 2 + Badge::fixedHeight : 0);
        const QRectF valueArea(trailingRight - trailingWidth, height() / 2.0 - block / 2, trailingWidth, valueHeight);
        paintTrailing(painter, valueArea);
        if (badge) {
            const QString symbol = QStringLiteral("checkmark.shield.fill");
            const double w = Badge::widthFor(*content_.badge, symbol);
            Badge::paint(painter, QRectF(trailingRight - w, valueArea.bottom() + 2, w, Badge::fixedHeight),
                         *content_.badge, paint::colour(tint), symbol);
        }
    } else {
        // This row is reserved whether it holds the bar, the badge or nothing, which keeps title
        // and caption in place through all states.
        const double slot = 16;
        const double top = height() / 2.0 - (titleHeight + 4 + captionHeight + 4 + slot) / 2;
        painter.setFont(fittedTitle.font);
        painter.setPen(paint::white(0.95));
        painter.drawText(QRectF(textLeft, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         fittedTitle.text);
        painter.setFont(fittedCaption.font);
        painter.setPen(captionColour);
        painter.drawText(QRectF(textLeft, top + titleHeight + 4, textWidth, captionHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, fittedCaption.text);
        if (!scanning && content_.badge) {
            const QString symbol = QStringLiteral("checkmark.shield.fill");
            const double w = Badge::widthFor(*content_.badge, symbol);
            // The 8 is the two gaps of 4 counted in `top`. The badge starts at the text's left
            // edge here, not under the value as in the compact tile.
            Badge::paint(painter, QRectF(textLeft, top + titleHeight + captionHeight + 8, w, slot), *content_.badge,
                         paint::colour(tint), symbol);
        }
        // The area ends 1.5 pixels above the tile's middle, clear of the button that
        // layoutChildren() places below the middle.
        const QRectF valueArea(trailingRight - trailingWidth, height() / 2.0 - (28 + 7 + 24) / 2.0, trailingWidth, 28);
        paintTrailing(painter, valueArea);
    }
}

} // namespace vuzavo
