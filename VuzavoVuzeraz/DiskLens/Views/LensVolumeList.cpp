/*
 * Turns volumes into words, symbols and fractions, and paints them as a scrolling column of cards
 * with the cross-volumes switch below. Painting, clicks and key stops take their places from
 * rowRect and toggleRect, so a change there moves them together. Both work in content coordinates:
 * paintEvent shifts the painter by the scroll offset, and the mouse code adds the offset to the
 * pointer. The list keeps no selection of its own; a click goes to the model, whose changed signal
 * brings the new height and the repaint.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensVolumeList.h"

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vuzavo {

std::optional<QString> LensFormat::capacity(const LensVolume& volume) {
    if (!volume.total || !volume.free) return std::nullopt;
    return text(QStringLiteral("lens.freeOf"), {ByteFormat::string(*volume.free), ByteFormat::string(*volume.total)});
}

std::optional<double> LensFormat::usedFraction(const LensVolume& volume) {
    // A total below 1 is turned away before it can become the divisor. The clamp covers sizes that
    // disagree: 125 free of 500 gives 0.75, but 600 free of 500 would give -0.2 and reads as 0.
    if (!volume.total || !volume.free || *volume.total < 1) return std::nullopt;
    return std::clamp(static_cast<double>(*volume.total - *volume.free) / static_cast<double>(*volume.total), 0.0, 1.0);
}

// The titles are text keys, not yet translated; whoever shows the look must pass them through
// text.
LensFormat::ReasonLook LensFormat::reason(LensKeptReason reason) {
    switch (reason) {
    case LensKeptReason::system:
        return {QStringLiteral("lens.refusedSystem"), QStringLiteral("gearshape.fill")};
    case LensKeptReason::protectedLocation:
        return {QStringLiteral("lens.refusedProtected"), QStringLiteral("lock.fill")};
    case LensKeptReason::photos:
        return {QStringLiteral("lens.refusedPhotos"), QStringLiteral("photo.fill")};
    case LensKeptReason::outside:
        return {QStringLiteral("lens.refusedOutside"), QStringLiteral("arrow.up.right.square.fill")};
    case LensKeptReason::missing:
        return {QStringLiteral("result.missing"), QStringLiteral("questionmark")};
    case LensKeptReason::failed:
        // Leaves the switch for the general look at the end, which would also serve a reason that
        // has no case here.
        break;
    case LensKeptReason::trashFull:
        return {QStringLiteral("result.trashFull"), QStringLiteral("trash.fill")};
    case LensKeptReason::permission:
        return {QStringLiteral("result.permission"), QStringLiteral("lock.fill")};
    case LensKeptReason::diskFull:
        return {QStringLiteral("result.diskFull"), QStringLiteral("internaldrive.fill")};
    case LensKeptReason::readOnly:
        return {QStringLiteral("result.readOnly"), QStringLiteral("lock.fill")};
    case LensKeptReason::noTrash:
        return {QStringLiteral("result.noTrash"), QStringLiteral("externaldrive.fill")};
    case LensKeptReason::changed:
        return {QStringLiteral("result.changed"), QStringLiteral("clock.arrow.circlepath")};
    }
    return {QStringLiteral("result.other"), QStringLiteral("exclamationmark.triangle.fill")};
}

QString LensFormat::symbol(const LensVolume& volume) {
    switch (volume.kind) {
    case LensVolume::Kind::home:
        return QStringLiteral("house.fill");
    case LensVolume::Kind::startup:
        return QStringLiteral("internaldrive.fill");
    case LensVolume::Kind::external:
        return QStringLiteral("externaldrive.fill");
    }
    return {};
}

QString LensFormat::displayName(const LensVolume& volume) {
    // The home card takes its name from the texts, so it follows the language; the others show the
    // volume's own name.
    if (volume.kind == LensVolume::Kind::home) return text(QStringLiteral("lens.home"));
    return QString::fromStdString(volume.name);
}

LensVolumeList::LensVolumeList(DiskLensModel& model, QWidget* parent) : PaintedList(parent), model_(model) {
    takeKeyStops();
    // The number of volumes may have changed, and with it the height, so the size hint and the
    // scroll range are renewed before the repaint.
    connect(&model_, &DiskLensModel::changed, this, [this] {
        updateGeometry();
        setContentHeight(sizeHint().height());
        viewport()->update();
    });
}

void LensVolumeList::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    setContentHeight(sizeHint().height());
}

// Each volume's card, then the switch below them.
std::size_t LensVolumeList::keyStopCount() const { return model_.volumes().size() + 1; }

PaintedList::KeyStop LensVolumeList::keyStop(std::size_t index) const {
    // The index equal to the number of volumes is the switch, which is why keyStopCount adds one.
    // The test also keeps rowRect to cards that exist.
    const QRectF rect = index < model_.volumes().size() ? rowRect(index) : toggleRect();
    return {rect, rect.center(), StopKind::button, std::nullopt};
}

QSize LensVolumeList::sizeHint() const {
    const auto count = static_cast<int>(model_.volumes().size());
    // Three volumes make 3 * 69 + 2 + 32 + 6 = 247. This must agree with toggleRect, whose bottom
    // edge plus the lower ring room is the end of the content.
    return {300, count * (rowHeight + spacing) + 2 + toggleHeight + 2 * ringRoom};
}

QRectF LensVolumeList::rowRect(std::size_t index) const {
    return {ringRoom, ringRoom + static_cast<double>(index) * (rowHeight + spacing), width() - 2.0 * ringRoom,
            rowHeight};
}

QRectF LensVolumeList::toggleRect() const {
    // Follows the last card's spacing with 2 more: for three volumes the top is 3 + 207 + 2 = 212
    // and the bottom 244. Without volumes the switch moves up to 5.
    const double top = ringRoom + static_cast<double>(model_.volumes().size()) * (rowHeight + spacing) + 2;
    return {ringRoom + 4, top, width() - 2.0 * ringRoom - 8, toggleHeight};
}

void LensVolumeList::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0, -scrollOffset());
    // The rows are laid out unscrolled, so the pointer gets the offset back that the painter had
    // taken off.
    const QPointF pointer = hover() + QPointF(0, scrollOffset());
    const auto& volumes = model_.volumes();
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const LensVolume& volume = volumes[i];
        const QRectF row = rowRect(i);
        // Volumes are matched by their url, since the model's chosen volume and the listed one are
        // compared as values and names may repeat.
        const bool current = volume.url == model_.volume().url;
        const bool hovering = row.contains(pointer);
        cardGlass(p, row, 14, current || hovering);
        if (current) {
            paint::strokeInside(p, row, 14, paint::gradient(Theme::spectrumDiagonal(), row), 1.4);
        } else {
            paint::strokeInside(p, row, 14, paint::white(0.09), 1);
        }
        const QRectF symbol(row.left() + 12 + 5, row.center().y() - 8, 16, 16);
        drawSymbol(p, symbol, LensFormat::symbol(volume), paint::gradient(Theme::spectrumDiagonal(), symbol),
                   SymbolWeight::semibold);
        // The text column starts 49 from the card's left edge, past the symbol, and ends 34 before
        // the right edge, which leaves the mark its 18, a margin of 12 and a gap of 4.
        const double left = row.left() + 12 + 26 + 11;
        const double markSize = 18;
        const double right = row.right() - 12 - markSize - 4;
        SelectionMark::paintMark(
            p, QRectF(row.right() - 12 - markSize, row.center().y() - markSize / 2, markSize, markSize),
            current ? SelectionState::all : SelectionState::none, true);
        const auto capacity = LensFormat::capacity(volume);
        const auto used = LensFormat::usedFraction(volume);
        // Name, bar and capacity are centred as one block, so a card without sizes has its name in
        // the middle. With both parts it is 17 + 8 + 16 = 41 high and starts 10.5 below the card's
        // top. A total of 0 with a known free size gives the capacity line but no bar.
        const double blockHeight = 17 + (used ? 8 : 0) + (capacity ? 16 : 0);
        double y = row.center().y() - blockHeight / 2;
        QString badgeTitle;
        QColor badgeTint;
        if (volume.kind == LensVolume::Kind::startup) {
            // Linux has no startup disk by that name: the volume holding "/" is the system's.
            badgeTitle =
                text(Sandbox::usesLivePlaces() ? QStringLiteral("lens.system") : QStringLiteral("lens.startup"));
            badgeTint = paint::colour(Theme::cyan);
        } else if (volume.kind == LensVolume::Kind::external) {
            badgeTitle = text(QStringLiteral("lens.external"));
            badgeTint = paint::colour(Theme::amber);
        }
        // Includes the gap of 6 before the badge, which is taken off again when the badge is
        // drawn. A home volume has no badge and gives its name the whole column.
        const double badgeWidth = badgeTitle.isEmpty() ? 0 : Badge::widthFor(badgeTitle, {}) + 6;
        const QFont nameFont = paint::font(13, QFont::DemiBold);
        // Kept at 0 or more, since a narrow list with a long badge could otherwise give a negative
        // width.
        const double nameRoom = std::max(0.0, right - left - badgeWidth);
        const QString name =
            QFontMetricsF(nameFont).elidedText(LensFormat::displayName(volume), Qt::ElideMiddle, nameRoom);
        p.setFont(nameFont);
        p.setPen(paint::white(0.95));
        p.drawText(QRectF(left, y, nameRoom, 17), Qt::AlignLeft | Qt::AlignVCenter, name);
        if (!badgeTitle.isEmpty()) {
            // Measures the name as shortened, so the badge follows the visible text and does not
            // stand at the end of the room.
            const double nameWidth = paint::textWidth(name, nameFont);
            Badge::paint(
                p,
                QRectF(left + nameWidth + 6, y + (17 - Badge::fixedHeight) / 2.0, badgeWidth - 6, Badge::fixedHeight),
                badgeTitle, badgeTint, {});
        }
        y += 17;
        if (used) {
            // The gap of 4 and the bar's 4 are the 8 counted in blockHeight; the capacity line's 4
            // and 12 are its 16. Change them together or the block is no longer centred.
            y += 4;
            const QRectF bar(left, y, right - left, 4);
            p.fillPath(paint::capsule(bar), paint::white(0.08));
            if (*used > 0) {
                const QRectF fill(left, y, (right - left) * *used, 4);
                // The gradient spans the whole bar, not the filled part, so a half-full volume
                // shows only the first half of the colours.
                p.fillPath(paint::capsule(fill), paint::gradient(Theme::spectrumLine(), bar));
            }
            y += 4;
        }
        if (capacity) {
            y += 4;
            const auto fitted =
                paint::fit(*capacity, paint::font(10, QFont::Normal, paint::Design::monospaced), right - left, 0.7);
            p.setFont(fitted.font);
            p.setPen(paint::secondaryText());
            p.drawText(QRectF(left, y, right - left, 12), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
        }
    }
    const QRectF toggle = toggleRect();
    SelectionMark::paintMark(p, QRectF(toggle.left(), toggle.center().y() - 8.5, 17, 17),
                             model_.crossesVolumes() ? SelectionState::all : SelectionState::none, true);
    drawSymbol(p, QRectF(toggle.left() + 26, toggle.center().y() - 5.5, 11, 11),
               QStringLiteral("arrow.triangle.branch"), paint::white(0.55), SymbolWeight::semibold);
    const auto label = paint::fit(text(QStringLiteral("lens.crossVolumes")), paint::font(12, QFont::Medium),
                                  toggle.width() - 46, 0.75);
    p.setFont(label.font);
    p.setPen(paint::white(0.8));
    p.drawText(QRectF(toggle.left() + 46, toggle.top(), toggle.width() - 46, toggle.height()),
               Qt::AlignLeft | Qt::AlignVCenter, label.text);
}

void LensVolumeList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Back to content coordinates: scrolled by 100, a click at 50 in the viewport lands at 150, in
    // the third card (141 to 203). A click between two cards meets neither them nor the switch and
    // does nothing.
    const QPointF at = event->position() + QPointF(0, scrollOffset());
    const auto volumes = model_.volumes(); // choosing may refresh the list
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        if (rowRect(i).contains(at)) {
            model_.choose(volumes[i]);
            return;
        }
    }
    if (toggleRect().contains(at)) model_.toggleCrossVolumes();
}

} // namespace vuzavo
