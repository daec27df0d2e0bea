/*
 * Lays out and draws one group of matching contacts as a card: a header, a strip of member cards,
 * and rows of chips for the choices of a merge. The constructor reads the selected and fused state
 * from the model, then layout() computes the rectangles that painting and hit testing share. Their
 * order matters: targets_ holds the mark, the chips row by row, then the never-merge button;
 * scroller 0 is the strip and scroller r + 1 is row r. A fused card has no rows and turns into the
 * merged contact.
 */
#include "VuzavoVuzeraz/Contacts/Views/ContactGroupCard.h"

#include "VuzavoVuzeraz/Contacts/ContactFormat.h"

#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/Views/MemberCard.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/StripCue.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace vuzavo {

using daziru::contacts::DuplicateGroup;
using daziru::contacts::DuplicateReason;
using daziru::contacts::MergeSuggestion;

namespace {

const QString neverMergeKey = QStringLiteral("contacts.neverMerge");
const QString neverMergeSymbol = QStringLiteral("hand.raised.fill");
QFont sharedFont() { return paint::font(11, QFont::Medium, paint::Design::monospaced); }
QFont rowTitleFont() { return paint::font(10.5, QFont::DemiBold); }

// Limits an offset to what overhangs the area: content 500 in a width of 300 allows 0 to 200. For
// content that fits, the inner max keeps the upper bound at 0, since std::clamp must not get one
// below the lower.
double clampOffset(double offset, const ContactGroupCard::Scroller& scroller) {
    return std::clamp(offset, 0.0, std::max(0.0, scroller.content - scroller.area.width()));
}

} // namespace

double ContactGroupCard::stripHeight(const MergeSuggestion& suggestion, MemberCard::Names names) {
    double tallest = MemberCard::minHeight;
    for (const auto& card : suggestion.sourceContacts) tallest = std::max(tallest, MemberCard::height(card, names));
    // paintMembers gives these 4 points back as 2 above and 2 below each card.
    return tallest + 4;
}

double ContactGroupCard::height(const MergeSuggestion& suggestion, bool fused, MemberCard::Names names) {
    double members = stripHeight(suggestion, names);
    // layout() sizes the strip for the source cards only, so a taller merged card gets its room
    // here: sources of 80 and a merged card of 100 raise this from 84 to 104.
    if (fused) members = std::max(members, MemberCard::height(suggestion.merged, names) + 4);
    double h = 2 * padding + headerHeight + memberGap + members;
    if (!fused) {
        const double rows = double(contacts_look::decisionRowCount(suggestion));
        h += decisionsGap + rows * rowHeight + (rows - 1) * rowSpacing;
    }
    return h;
}

// Counts from the suggestion alone, without building the rows. The closing 2 stands for the mark
// and the never-merge button, which are all a fused card has. A name conflict adds nothing, as the
// candidates are the starting value: three names and two conflicting birthdays give 3 + (2 + 1) +
// 2 = 8.
int ContactGroupCard::targetCount(const MergeSuggestion& suggestion, bool fused) {
    if (fused) return 2;
    std::size_t chips = suggestion.nameCandidates.size();
    for (const auto& conflict : suggestion.conflicts) {
        using Case = daziru::contacts::MergeConflict::Case;
        switch (conflict.which) {
        case Case::name:
            break;
        case Case::birthday:
            chips += conflict.birthdays.size() + 1;
            break;
        case Case::kind:
            chips += conflict.kinds.size();
            break;
        default:
            chips += conflict.texts.size();
            break;
        }
    }
    return int(chips) + 2;
}

// A phone number wins over a mailbox, and only the first one counts. With neither, the empty
// string makes paintHeader leave the place blank.
QString ContactGroupCard::sharedValue(const DuplicateGroup& group) {
    if (!group.sharedPhoneNumbers.empty()) return ContactFormat::phone(group.sharedPhoneNumbers.front());
    if (!group.sharedEmails.empty()) return QString::fromStdString(group.sharedEmails.front());
    return {};
}

ContactGroupCard::ContactGroupCard(const ContactsModel& model, const DuplicateGroup& group,
                                   const MergeSuggestion& suggestion, double width, const std::vector<double>& offsets)
    : model_(model), group_(group), suggestion_(suggestion), width_(width),
      selected_(model.selection().groups().count(group.id) > 0), fused_(model.fused().count(group.id) > 0) {
    // The rows must be filled before layout(), which makes a target for each of their chips. For a
    // fused card they stay empty, so only the mark and the button can be hit.
    if (!fused_) rows_ = contacts_look::decisionRows(suggestion);
    height_ = height(suggestion, fused_);
    layout(offsets);
}

// Appends to targets_ and scrollers_, so a second run on the same card would double them. The
// offsets hold the strip's scroll position first, then one for each row; missing entries count as
// 0.
void ContactGroupCard::layout(const std::vector<double>& offsets) {
    const double inner = width_ - 2 * padding;
    // Header: the mark at the leading edge, the never-merge button at the trailing one.
    targets_.push_back({Part::mark, -1, -1, QRectF(padding, padding + (headerHeight - markSize) / 2, markSize, markSize)});
    const double buttonWidth = QuietButton::widthFor(neverMergeKey, neverMergeSymbol, neverMergeHeight);
    const QRectF button(width_ - padding - buttonWidth, padding, buttonWidth, neverMergeHeight);

    // Member strip.
    const double stripTop = padding + headerHeight + memberGap;
    const double strip = stripHeight(suggestion_);
    const double members = double(suggestion_.sourceContacts.size());
    // Shares the inner width among the members: three with gaps of 10 in 320 get 100 each. The
    // clamp then applies the card limits, and at leastWidth the strip may outgrow its area and
    // scroll. The max avoids a division by zero without members.
    const double fitted = (inner - (members - 1) * memberSpacing) / std::max(1.0, members);
    memberWidth_ = std::clamp(fitted, MemberCard::leastWidth, MemberCard::width);
    const double stripContent = members * (memberWidth_ + memberSpacing) - memberSpacing;
    scrollers_.push_back({QRectF(padding, stripTop, inner, strip), stripContent});

    // Decision rows and their chips.
    double y = stripTop + strip + decisionsGap;
    const double chipsLeft = padding + rowTitleWidth + 10;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const auto& row = rows_[r];
        // The row keeps 1 point free at each end and 6 between chips. Each chip adds a gap, so the
        // last gap is taken off again: chips of 50 and 60 give 1 + 56 + 66 + 1 - 6 = 118.
        double content = 1;
        std::vector<double> widths;
        // A chip shows whole in its row, clear of the fades of a row that scrolls: a long name is
        // cut at its end and keeps its start, also where it runs right to left (a chip cut by the
        // row's edge or under its fade would hide the start of such a name).
        const double room = std::max(0.0, width_ - padding - chipsLeft - 2);
        const double widest = row.chips.size() > 1 ? std::max(room / 2, room - 2 * stripcue::fade) : room;
        for (const auto& chip : row.chips) {
            widths.push_back(std::min(widest, Chip::widthFor(chip.shownTitle(), chip.symbol, chip.selected)));
            content += widths.back() + 6;
        }
        content += 1 - (row.chips.empty() ? 0 : 6);
        Scroller scroller{QRectF(chipsLeft, y, std::max(0.0, width_ - padding - chipsLeft), rowHeight), content};
        const double offset = r + 1 < offsets.size() ? clampOffset(offsets[r + 1], scroller) : 0;
        double x = chipsLeft + 1 - offset;
        for (std::size_t c = 0; c < row.chips.size(); ++c) {
            targets_.push_back({Part::chip, int(r), int(c), QRectF(x, y + 2, widths[c], Chip::fixedHeight)});
            x += widths[c] + 6;
        }
        scrollers_.push_back(scroller);
        y += rowHeight + rowSpacing;
    }
    // Added last although it sits in the header: paintHeader finds it with back(), and the chips
    // keep the indexes that paintDecisions counts from 1.
    targets_.push_back({Part::neverMerge, -1, -1, button});
    offsets_ = offsets;
    // paintMembers uses this value as it stands, so an offset kept from a narrower card or a
    // longer strip is pulled back here.
    if (!offsets_.empty()) offsets_[0] = clampOffset(offsets_[0], scrollers_[0]);
}

int ContactGroupCard::targetAt(QPointF point) const {
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        const Target& target = targets_[i];
        if (!target.rect.contains(point)) continue;
        // A chip scrolled out of its row cannot be hit beside it.
        if (target.part == Part::chip && !scrollers_[std::size_t(target.row) + 1].area.contains(point)) continue;
        return int(i);
    }
    return -1;
}

// The model is passed in because the card was built with a const one. Row and chip are -1 for the
// mark and the button, so only the chip case may index rows_ with them.
void ContactGroupCard::activate(ContactsModel& model, const Target& target) const {
    switch (target.part) {
    case Part::mark:
        model.toggleGroup(group_.id);
        break;
    case Part::neverMerge:
        model.neverMerge(group_);
        break;
    case Part::chip:
        model.resolve(rows_[std::size_t(target.row)].chips[std::size_t(target.chip)].choice, group_.id);
        break;
    }
}

void ContactGroupCard::paint(QPainter& p, const ViewState& state) const {
    const QRectF card(0, 0, width_, height_);
    p.save();
    p.setOpacity(p.opacity() * opacity());
    if (fused_) {
        paint::withShadow(p, card, paint::colour(Theme::cyan, 0.35), 14, {},
                          [&](QPainter& painter) { cardGlass(painter, card, radius, selected_); });
        paint::strokeInside(p, card, radius, paint::gradient(Theme::spectrumDiagonal(), card), 1);
    } else {
        cardGlass(p, card, radius, selected_);
        paint::strokeInside(p, card, radius, paint::white(selected_ ? 0.22 : 0.09), 1);
    }
    paintHeader(p, state);
    paintMembers(p, state);
    if (!fused_) paintDecisions(p, state);
    p.restore();
}

// Fills the header from the left: x moves past whatever was drawn, and the button's left edge is
// the limit, so a badge left out yields its room to what follows.
void ContactGroupCard::paintHeader(QPainter& p, const ViewState& state) const {
    auto focused = [&](std::size_t index) { return state.focusShown && state.focus == int(index); };
    const Target& mark = targets_.front();
    SelectionMark::paintMark(p, mark.rect, selected_ ? SelectionState::all : SelectionState::none, true);
    if (focused(0)) paint::focusRing(p, mark.rect.adjusted(-3, -3, 3, 3), -1, 0);

    double x = mark.rect.right() + 9;
    const double badgeTop = padding + (headerHeight - Badge::fixedHeight) / 2;
    const Target& button = targets_.back();
    // The badges stay clear of the never-merge button: in a narrow card the kind (which the tab
    // already names) gives way to the warning that the names differ, and a badge with no room
    // is left out.
    const auto badge = contacts_look::kindBadge(group_.kind);
    const QString badgeTitle = text(badge.titleKey);
    const double kindWidth = Badge::widthFor(badgeTitle, badge.symbol);
    const bool differentNames = group_.reasons.count(DuplicateReason::differentNamesSameNumber) > 0;
    const QString warning = text(QStringLiteral("contacts.differentNames"));
    const double warningWidth = differentNames ? Badge::widthFor(warning, QStringLiteral("exclamationmark")) : 0;
    const double room = button.rect.left() - 9 - x;
    // With kind 80, warning 90 and room 150, both would need 80 + 9 + 90 = 179, so the kind is
    // left out and the warning is drawn.
    const bool bothFit = kindWidth + (differentNames ? 9 + warningWidth : 0) <= room;
    if (bothFit || (!differentNames && kindWidth <= room)) {
        Badge::paint(p, QRectF(x, badgeTop, kindWidth, Badge::fixedHeight), badgeTitle, badge.tint, badge.symbol);
        x += kindWidth + 9;
    }
    if (differentNames && warningWidth <= button.rect.left() - 9 - x) {
        Badge::paint(p, QRectF(x, badgeTop, warningWidth, Badge::fixedHeight), warning, paint::colour(Theme::magenta),
                     QStringLiteral("exclamationmark"));
        x += warningWidth + 9;
    }
    const QString shared = sharedValue(group_);
    const double sharedRoom = button.rect.left() - 6 - x;
    // The shared number or address shows whole or gives way: a number cut short reads as a wrong one.
    if (!shared.isEmpty() && paint::textWidth(shared, sharedFont()) <= sharedRoom) {
        p.setFont(sharedFont());
        p.setPen(paint::colour(Theme::cyan, 0.9));
        p.drawText(QRectF(x, padding, sharedRoom, headerHeight), Qt::AlignVCenter | Qt::AlignLeft, shared);
    }
    QuietButton::paint(p, button.rect, neverMergeKey, neverMergeSymbol, true, button.rect.contains(state.hover),
                       focused(targets_.size() - 1));
}

void ContactGroupCard::paintScrollCues(QPainter& p, const Scroller& strip, double offset) {
    // More members than the strip shows: the shared strip cue.
    stripcue::paint(p, strip.area, offset, strip.content - strip.area.width());
}

// Blends two pictures of the group by state.fuse: at 0 the source cards, at 1 only the merged
// contact. At 0.5 the strip is scaled to 0.56 by 0.875, half opaque and blurred by 4.5, while the
// merged card stands at scale 0.7, half opaque. A card that is not fused ignores the value and
// uses 0.
void ContactGroupCard::paintMembers(QPainter& p, const ViewState& state) const {
    const Scroller& strip = scrollers_.front();
    const double fuse = fused_ ? state.fuse : 0;
    if (fuse < 1) {
        const double offset = offsets_.empty() ? 0 : offsets_[0];
        auto members = [&](QPainter& painter) {
            double x = strip.area.left() - offset;
            for (const auto& card : suggestion_.sourceContacts) {
                const QRectF rect(x, strip.area.top() + 2, memberWidth_, strip.area.height() - 4);
                if (rect.right() >= strip.area.left() && rect.left() <= strip.area.right())
                    MemberCard::paint(painter, rect, card, group_, model_.matchKeys(card), false);
                x += memberWidth_ + memberSpacing;
            }
        };
        p.save();
        const QRectF clip = strip.area.adjusted(-2, -2, 2, 2);
        const QPointF centre = strip.area.center();
        // Moves the origin to the strip's centre and back, so the strip shrinks towards its middle
        // and not towards the card's corner.
        p.translate(centre);
        p.scale(1 - 0.88 * fuse, 1 - 0.25 * fuse);
        p.translate(-centre);
        p.setOpacity(p.opacity() * (1 - fuse));
        if (fuse > 0) {
            // Collapsing, the strip also blurs, up to 9 points.
            const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
            const QRect area = clip.toAlignedRect();
            // The layer is sized in device pixels, 200 by 100 for an area of 100 by 50 at ratio 2.
            // The ratio set on it lets members() keep drawing in logical points.
            QImage layer(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            layer.setDevicePixelRatio(ratio);
            layer.fill(Qt::transparent);
            {
                // The inner block ends this painter before the layer is moved away, as a QImage
                // must outlive the painter working on it. The layer's bounds clip the members, as
                // setClipRect does in the other branch.
                QPainter painter(&layer);
                painter.setRenderHints(p.renderHints());
                painter.translate(-area.topLeft());
                members(painter);
            }
            p.drawImage(area.topLeft(), paint::blurred(std::move(layer), 9 * fuse));
        } else {
            p.setClipRect(clip);
            members(p);
            paintScrollCues(p, strip, offset);
        }
        p.restore();
    }
    if (fused_ && fuse > 0) {
        p.save();
        const double h = MemberCard::height(suggestion_.merged);
        const QRectF rect(strip.area.center().x() - MemberCard::mergedWidth / 2, strip.area.top() + 2,
                          MemberCard::mergedWidth, h);
        const QPointF centre = rect.center();
        const double scale = 0.4 + 0.6 * fuse;
        p.translate(centre);
        p.scale(scale, scale);
        p.translate(-centre);
        p.setOpacity(p.opacity() * fuse);
        MemberCard::paint(p, rect, suggestion_.merged, group_, model_.matchKeys(suggestion_.merged), true);
        p.restore();
    }
}

// Walks the chips in the order layout() added them, so index stays in step with targets_: rows of
// 3 and 2 chips use targets 1 to 3 and 4 to 5.
void ContactGroupCard::paintDecisions(QPainter& p, const ViewState& state) const {
    std::size_t index = 1; // the mark comes first
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const Scroller& scroller = scrollers_[r + 1];
        const QFont font = rowTitleFont();
        p.setFont(font);
        p.setPen(paint::secondaryText());
        p.drawText(QRectF(padding, scroller.area.top(), rowTitleWidth, rowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(text(rows_[r].titleKey), Qt::ElideRight, rowTitleWidth));
        p.save();
        p.setClipRect(scroller.area);
        for (const auto& chip : rows_[r].chips) {
            // Hover must lie in both the chip and its row, the rule targetAt follows, so a chip
            // half scrolled out does not light up beside the row.
            const Target& target = targets_[index];
            if (target.rect.right() >= scroller.area.left() && target.rect.left() <= scroller.area.right())
                Chip::paint(p, target.rect, chip.shownTitle(), chip.symbol, chip.selected, chip.selected ? 1 : 0,
                            target.rect.contains(state.hover) && scroller.area.contains(state.hover),
                            state.focusShown && state.focus == int(index));
            // Counts chips that were not painted too; otherwise the later ones would take the
            // wrong rectangles and focus.
            ++index;
        }
        const double offset = r + 1 < offsets_.size() ? offsets_[r + 1] : 0;
        paintScrollCues(p, scroller, offset);
        p.restore();
    }
}

} // namespace vuzavo
