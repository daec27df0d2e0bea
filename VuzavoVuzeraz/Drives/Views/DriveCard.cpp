/*
 * Lays out and paints one drive's card by hand, with the erase and eject buttons as child widgets
 * over its title row. The fixed height comes from the same rows and gaps that the paint code steps
 * through, so a change to one must be made in the other. The card holds its own copy of the drive,
 * while selection, the busy stage, ejecting and the remembered rates are read from the model and
 * show after refresh(). Clicks go back to the model as select, format and eject requests.
 */
#include "VuzavoVuzeraz/Drives/Views/DriveCard.h"

#include "VuzavoVuzeraz/Drives/DrivesFormat.h"
#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesBars.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesIconButton.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesPaint.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace vuzavo {

namespace {

using namespace drivespaint;

constexpr int pad = 12;
constexpr int inset = 4; // room for the selected card's glow
constexpr int tile = 42;
constexpr int titleHeight = 28;
constexpr int gap = 5;

QFont blockFont() { return paint::font(10.5, QFont::Medium); }
// The reason's text starts after its 9 point lock symbol and a gap of 5.
double blockIndent() { return paint::symbolBox(9) + 5; }
// The text column of a card (card width less its glow room, padding and icon tile), less the
// reason's symbol.
double blockTextWidth() { return DriveCard::cardWidth - 2 * inset - pad - tile - 12 - pad - blockIndent(); }

} // namespace

// The text column is 364 − 8 − 12 − 42 − 12 − 12 = 278 wide, and the reason wraps in that less its
// symbol's indent. The 1e4 is only a height tall enough not to limit the wrapping.
double DriveCard::blockTextHeight(const QString& reason) {
    return std::ceil(QFontMetricsF(blockFont())
                         .boundingRect(QRectF(0, 0, blockTextWidth(), 1e4), Qt::TextWordWrap | Qt::AlignLeft, reason)
                         .height());
}

namespace {

double mediaHeight() { return paint::lineHeight(paint::font(11, QFont::Normal)); }
double spaceHeight() { return paint::lineHeight(paint::font(10.5, QFont::Normal, paint::Design::monospaced)); }

// The stage belongs to the whole model, so a test or an erase of one drive disables the buttons on
// the other cards too.
bool busy(const DrivesModel& model) {
    return model.stage() == DrivesStage::speed || model.stage() == DrivesStage::formatting;
}

} // namespace

// A button is made only when the drive allows its action, so format_ and eject_ can stay null and
// later uses check them first.
DriveCard::DriveCard(DrivesModel& model, DriveItem drive, QWidget* parent)
    : QAbstractButton(parent), model_(model), drive_(std::move(drive)), hover_(new Ease(0.18, 0, this)) {
    connect(hover_, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the card but a mouse click does not give it focus, so clicking does not bring up
    // the focus ring.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QString::fromStdString(drive_.name));
    if (drive_.canFormat) {
        format_ = new DrivesIconButton(QStringLiteral("eraser.fill"), QStringLiteral("drives.format"), this);
        connect(format_, &QAbstractButton::clicked, this, [this] { model_.requestFormat(drive_); });
    }
    if (drive_.isEjectable) {
        eject_ = new DrivesIconButton(QStringLiteral("eject.fill"), QStringLiteral("drives.eject"), this);
        connect(eject_, &QAbstractButton::clicked, this, [this] { model_.eject(drive_); });
    }
    connect(this, &QAbstractButton::clicked, this, [this] { model_.select(drive_); });
    // The height follows from drive_ alone, not from the model, so refresh() has no need to set it
    // again.
    setFixedHeight(cardHeight());
    refresh();
}

bool DriveCard::isSelectedCard() const { return model_.selectedID() && *model_.selectedID() == drive_.id; }

// Only the buttons hold state of their own; the rest is read from the model while painting, so a
// repaint is enough to bring it up to date.
void DriveCard::refresh() {
    const bool isBusy = busy(model_);
    if (format_) format_->setActionEnabled(!isBusy);
    if (eject_) {
        eject_->setActionEnabled(!isBusy);
        eject_->setBusy(model_.ejecting().count(drive_.id) > 0);
    }
    update();
}

// The order of the tests is the order of the badges on the card, from the left.
std::vector<DriveCard::Badge> DriveCard::badges(const DriveItem& drive) {
    std::vector<Badge> out;
    if (drive.isBoot) {
        // On Linux the drive holding "/" is the system drive; "startup disk" is the Mac's word.
        out.push_back({Sandbox::usesLivePlaces() ? QStringLiteral("drives.badgeSystem") : QStringLiteral("drives.badgeBoot"),
                       QStringLiteral("power"), paint::colour(Theme::violet)});
    }
    if (drive.isInternal) out.push_back({QStringLiteral("drives.badgeInternal"), {}, paint::colour(Theme::blue)});
    // An unmounted drive shows only this badge of the two, even when it is not writable either.
    if (!drive.isMounted) {
        out.push_back({QStringLiteral("drives.badgeNotMounted"), {}, paint::colour(Theme::amber)});
    } else if (!drive.isWritable) {
        out.push_back({QStringLiteral("drives.badgeReadOnly"), QStringLiteral("lock.fill"), paint::colour(Theme::amber)});
    }
    if (drive.isEjectable) {
        out.push_back({QStringLiteral("drives.badgeEjectable"), QStringLiteral("eject.fill"), paint::colour(Theme::mint)});
    }
    return out;
}

// Gives the used share, its tint and whether the bar takes the spectrum gradient. A total below 1
// returns early, which also keeps the division away from zero, and a free figure above the total
// counts as 0 used.
DriveCard::Usage DriveCard::usage(const DriveItem& drive) {
    const double total = double(drive.spaceTotal());
    // Without a mounted volume nothing tells how full the drive is.
    if (total < 1 || !drive.isMounted) return {0, paint::colour(Theme::cyan), true};
    // All but the free part of the same total the words name, so the bar and "free of" agree.
    const double used = std::max(total - double(drive.free), 0.0) / total;
    // Above 90 % the bar turns plain magenta: with 80 of 1000 free the share is 0.92 and the
    // gradient goes, with 150 free it is 0.85 and the gradient stays.
    if (used > 0.9) return {std::min(used, 1.0), paint::colour(Theme::magenta), false};
    return {std::max(used, 0.0), paint::colour(Theme::cyan), true};
}

// An empty string means no remembered result, and paintEvent() then leaves the whole row to the
// free space. The write rate comes first, then the read rate.
QString DriveCard::rememberedText() const {
    auto result = model_.remembered(drive_);
    if (!result) return {};
    return DrivesFormat::megabytes(result->write) + QStringLiteral(" / ") + DrivesFormat::megabytes(result->read) +
           QStringLiteral(" MB/s");
}

// Adds up the rows as paintEvent() draws them: title, media line, the 5 point bar with 2 extra
// points above it, and the space line, then the reason and the badges only when there are any.
// Rounding up keeps fractional font heights from cutting the last row, and the glow room is added
// above and below.
int DriveCard::cardHeight() const {
    double h = pad + titleHeight + gap + mediaHeight() + gap + 2 + 5 + gap + spaceHeight();
    if (auto block = formatBlockText(drive_)) h += gap + blockTextHeight(QString::fromStdString(*block));
    if (!badges(drive_).empty()) h += gap + 1 + vuzavo::Badge::fixedHeight;
    return int(std::ceil(h + pad)) + 2 * inset;
}

QSize DriveCard::sizeHint() const { return {cardWidth, cardHeight()}; }

// Places the buttons from the right edge inwards, eject outermost, so the erase button takes the
// corner when there is no eject button. The 6 point gap is taken only along with the eject button,
// and paintEvent() takes the same amounts off the title's width.
void DriveCard::resizeEvent(QResizeEvent*) {
    int right = width() - inset - pad;
    const int y = inset + pad;
    if (eject_) {
        right -= DrivesIconButton::side;
        eject_->move(right, y);
        right -= 6;
    }
    if (format_) {
        right -= DrivesIconButton::side;
        format_->move(right, y);
    }
}

void DriveCard::enterEvent(QEnterEvent*) {
    hovering_ = true;
    hover_->setTarget(1);
    // Under reduced motion the look changes at once instead of easing over 0.18 s.
    if (Motion::reduced()) hover_->finish();
}

void DriveCard::leaveEvent(QEvent*) {
    hovering_ = false;
    hover_->setTarget(0);
    if (Motion::reduced()) hover_->finish();
}

void DriveCard::keyPressEvent(QKeyEvent* event) {
    // Keys that pressOnReturn() does not take must still reach the base class, which is what makes
    // Space click the card.
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

// Paints from back to front: glow, glass, border, icon tile, then the text column, where y moves
// down by the same steps that cardHeight() sums.
void DriveCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool selected = isSelectedCard();
    const QRectF card = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QColor tint = linkTint(drive_.link);
    if (selected) {
        // The glow: the card's shape blurred in cyan, kept outside the card.
        QImage mask(card.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            // The inner block ends this painter before the mask is read for the blur.
            QPainter m(&mask);
            m.setRenderHint(QPainter::Antialiasing);
            m.fillPath(paint::roundedRect(QRectF(QPointF(0, 0), card.size()), 16), Qt::black);
        }
        const QImage glow = paint::blurredShadow(mask, paint::colour(Theme::cyan, 0.35), 10);
        p.save();
        // The card's shape inside a larger rectangle, filled by the odd-even rule, gives a clip
        // with a card-shaped hole: a point in the card lies in both shapes and is left out.
        QPainterPath outside;
        outside.addRect(QRectF(rect()).adjusted(-40, -40, 40, 40));
        outside.addPath(paint::roundedRect(card, 16));
        outside.setFillRule(Qt::OddEvenFill);
        p.setClipPath(outside);
        // The blurred picture is drawn paint::margin(10) up and left of the card, so that its soft
        // border falls around the shape.
        p.drawImage(card.topLeft() - QPointF(paint::margin(10), paint::margin(10)), glow);
        p.restore();
    }
    const double hover = hover_->value();
    // At either end of the hover one pass is enough, and a selected card has the full look
    // whatever the hover.
    if (selected || hover >= 1 || hover <= 0) {
        cardGlass(p, card, 16, selected || hover >= 1);
    } else {
        // Between the two looks while the hover eases.
        cardGlass(p, card, 16, false);
        p.setOpacity(hover);
        cardGlass(p, card, 16, true);
        // Without this reset the border, icon and text below would be faded by the hover value
        // too.
        p.setOpacity(1);
    }
    if (selected) {
        paint::strokeInside(p, card, 16, spectrum(card), 1.3);
    } else {
        // The border brightens with the hover, from 0.09 at rest to 0.20 at full hover.
        paint::strokeInside(p, card, 16, paint::white(0.09 + 0.11 * hover), 1);
    }
    // Icon tile.
    const QRectF icon(card.left() + pad, card.top() + pad, tile, tile);
    QColor fill = tint;
    fill.setAlphaF(0.14f);
    p.fillPath(paint::roundedRect(icon, 12), fill);
    QColor edge = tint;
    edge.setAlphaF(0.5f);
    paint::strokeInside(p, icon, 12, edge, 1);
    QColor iconGlow = tint;
    iconGlow.setAlphaF(0.8f);
    symbol(p, icon.center(), 17, linkSymbol(drive_.link), tint, iconGlow, 6);
    // Text column.
    const double left = icon.right() + 12;
    const double columnWidth = card.right() - pad - left;
    double y = card.top() + pad;
    // The title stops short of the buttons placed in resizeEvent(): with both it gives up two
    // button sides, the 6 between them and 4 of clearance.
    double titleWidth = columnWidth - 4;
    if (format_) titleWidth -= DrivesIconButton::side;
    if (eject_) titleWidth -= DrivesIconButton::side + 6;
    line(p, QRectF(left, y, titleWidth, titleHeight), QString::fromStdString(drive_.name),
         paint::font(14, QFont::DemiBold), paint::white(0.96), Qt::AlignLeft, 1, Qt::ElideMiddle);
    y += titleHeight + gap;
    const QString fs = QString::fromStdString(drive_.fileSystemName);
    // Without a media name the file system stands alone, with no separator in front of it.
    const QString media = drive_.mediaName.empty() ? fs : QString::fromStdString(drive_.mediaName) + QStringLiteral(" \u00b7 ") + fs;
    line(p, QRectF(left, y, columnWidth, mediaHeight()), media, paint::font(11, QFont::Normal), paint::secondaryText(),
         Qt::AlignLeft, 1, Qt::ElideMiddle);
    y += mediaHeight() + gap + 2;
    const Usage use = usage(drive_);
    DrivesBar bar{use.fraction, use.tint, 5, std::nullopt};
    // The bar takes only the stops from this gradient and spreads them over its own fill, so a
    // unit rectangle will do here.
    if (use.spectrum) bar.gradient = paint::gradient(Theme::spectrumLine(), QRectF(0, 0, 1, 0));
    bar.paint(p, QRectF(left, y, columnWidth, 5));
    y += 5 + gap;
    const QString rates = rememberedText();
    const QFont ratesFont = paint::font(10, QFont::Medium, paint::Design::monospaced);
    double spaceWidth = columnWidth;
    // The rates and their symbol are set from the right edge first; the free space then gets what
    // remains of the row.
    if (!rates.isEmpty()) {
        const double ratesWidth = paint::textWidth(rates, ratesFont);
        const double speedo = paint::symbolBox(8.5);
        const double right = left + columnWidth;
        line(p, QRectF(right - ratesWidth - 1, y, ratesWidth + 1, spaceHeight()), rates, ratesFont, paint::white(0.6),
             Qt::AlignRight);
        symbol(p, QPointF(right - ratesWidth - 4 - speedo / 2, y + spaceHeight() / 2), 8.5,
               QStringLiteral("speedometer"), paint::colour(Theme::cyan, 0.8));
        spaceWidth -= ratesWidth + 4 + speedo + 4;
    }
    // Without a mounted volume there is no free space to tell, only the drive's size.
    line(p, QRectF(left, y, spaceWidth, spaceHeight()), drive_.isMounted ? freeOf(drive_) : bytes(drive_.capacity),
         paint::font(10.5, QFont::Normal, paint::Design::monospaced), paint::secondaryText(), Qt::AlignLeft, 0.7);
    y += spaceHeight();
    if (auto block = formatBlockText(drive_)) {
        y += gap;
        const QString reason = QString::fromStdString(*block);
        const double h = blockTextHeight(reason);
        const QColor amber = paint::colour(Theme::amber, 0.85);
        // The lock is centred on the first line of text, not on the block, so it stays at the top
        // when the reason wraps.
        symbol(p, QPointF(left + paint::symbolBox(9) / 2, y + paint::lineHeight(blockFont()) / 2), 9,
               QStringLiteral("lock.shield.fill"), amber);
        // A reason is a sentence: it wraps to as many lines as it needs rather than being cut.
        paragraph(p, QRectF(left + blockIndent(), y, blockTextWidth(), h), reason, blockFont(), amber);
        y += h;
    }
    const auto list = badges(drive_);
    if (!list.empty()) {
        y += gap + 1;
        double x = left;
        // The badges stay on one row, since cardHeight() counts a single badge height.
        for (const auto& badge : list) {
            const QString title = vuzavo::text(badge.key);
            const double w = vuzavo::Badge::widthFor(title, badge.symbol);
            vuzavo::Badge::paint(p, QRectF(x, y, w, vuzavo::Badge::fixedHeight), title, badge.tint, badge.symbol);
            x += w + 5;
        }
    }
    if (hasFocus()) paint::focusRing(p, card, 16, 2);
}

} // namespace vuzavo
