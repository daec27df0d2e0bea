/*
 * Measures and paints one contact card of a duplicate group: an icon and the name, then a line for
 * each detail. height() gives the space a card needs and paint() fills a given rectangle; no
 * layout is handed from one to the other, so both must reach the same one from the card. To that
 * end the name is also measured at the narrowest card width, and lineCount() repeats the
 * conditions of lines(). Values shared within the group are highlighted when match keys are given.
 */
#include "VuzavoVuzeraz/Contacts/Views/MemberCard.h"

#include "VuzavoVuzeraz/Contacts/CardMatchKeys.h"
#include "VuzavoVuzeraz/Contacts/ContactFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <algorithm>

namespace vuzavo {

using daziru::contacts::ContactSnapshot;
using daziru::contacts::DuplicateGroup;

namespace {

bool shares(const std::vector<std::string>& shared, const std::optional<std::string>& key) {
    return key && std::find(shared.begin(), shared.end(), *key) != shared.end();
}

QFont nameFont(const ContactSnapshot& card) {
    QFont font = paint::font(12.5, QFont::DemiBold);
    // Italic marks a card that has no name; since it can change the widths, measuring and drawing
    // both take the font from here.
    font.setItalic(card.displayName().empty());
    return font;
}

QString shownName(const ContactSnapshot& card) {
    const std::string name = card.displayName();
    return name.empty() ? text(QStringLiteral("contacts.unnamed")) : QString::fromStdString(name);
}

double headerFor(std::size_t nameLines, const QFont& font) {
    // At least the fixed header height: with a line height of 16 and a header of 26, one line
    // still gives 26 and two give 32.
    return std::max(MemberCard::headerHeight, double(nameLines) * paint::lineHeight(font));
}

// The lines the name takes on the narrowest card, remembered by font and name: a list lays its
// cards out again at every change of the model, and wrapping names was the dearest part of it.
// What the measure would cut is not told to a review run; the name as drawn is.
std::size_t leastNameLines(const ContactSnapshot& card) {
    static QHash<QString, int> known;
    const QFont font = nameFont(card);
    const QString name = shownName(card);
    // The font's key is part of it, so a changed font is measured anew; the line break keeps font
    // and name apart.
    const QString key = font.key() + QLatin1Char('\n') + name;
    if (auto found = known.constFind(key); found != known.cend()) return std::size_t(*found);
    std::size_t lines = 1;
    paint::TextCutMemory untold;
    untold.paint([&] {
        lines = std::size_t(
            paint::wrapLines(name, font, MemberCard::nameRoom(MemberCard::leastWidth), MemberCard::maxNameLines).size());
    });
    if (known.size() >= 100000) known.clear(); // far more names than an address book holds
    known.insert(key, int(lines));
    return lines;
}

// Must count exactly what lines() returns, or height() leaves too little or too much room. A
// person's card with a company, two phone numbers, one email address and a birthday counts 5.
std::size_t lineCount(const ContactSnapshot& card) {
    std::size_t count = card.phoneNumbers.size() + card.emailAddresses.size();
    if (!card.organizationName.empty() && !card.isOrganizationOnly()) ++count;
    if (card.birthday) ++count;
    if (!card.postalAddresses.empty() && !card.postalAddresses.front().value.isEmpty()) ++count;
    return count;
}

} // namespace

std::vector<MemberCard::Line> MemberCard::lines(const ContactSnapshot& card, const DuplicateGroup& group,
                                                const CardMatchKeys* keys) {
    std::vector<Line> lines;
    // Hides the namespace's text() in this method: here it converts a string, there it looks up a
    // key.
    auto text = [](const std::string& value) { return QString::fromStdString(value); };
    if (!card.organizationName.empty() && !card.isOrganizationOnly())
        lines.push_back({QStringLiteral("building.2.fill"), text(card.organizationName), false});
    for (std::size_t i = 0; i < card.phoneNumbers.size(); ++i) {
        // keys->phones runs parallel to the card's numbers, by index. No keys, fewer keys than
        // numbers or an unset key all leave the line plain.
        const bool shared = keys && i < keys->phones.size() && shares(group.sharedPhoneNumbers, keys->phones[i]);
        // The last value marks a phone number, which paint() then draws left to right even among
        // right-to-left text.
        lines.push_back({QStringLiteral("phone.fill"), ContactFormat::phone(card.phoneNumbers[i].value), shared, true});
    }
    for (std::size_t i = 0; i < card.emailAddresses.size(); ++i) {
        const bool shared = keys && i < keys->emails.size() && shares(group.sharedEmails, keys->emails[i]);
        lines.push_back({QStringLiteral("envelope.fill"), text(card.emailAddresses[i].value), shared});
    }
    if (card.birthday) lines.push_back({QStringLiteral("gift.fill"), ContactFormat::date(*card.birthday), false});
    if (!card.postalAddresses.empty() && !card.postalAddresses.front().value.isEmpty()) {
        const auto& address = card.postalAddresses.front().value;
        QStringList parts;
        // Empty parts are dropped before joining, so a city alone gets no comma. The line is added
        // even when both are empty, as lineCount() counts it too.
        for (const std::string* part : {&address.street, &address.city})
            if (!part->empty()) parts << text(*part);
        lines.push_back({QStringLiteral("house.fill"), parts.join(QStringLiteral(", ")), false});
    }
    return lines;
}

double MemberCard::nameRoom(double cardWidth) {
    // The same sum as in paint(): both paddings, the icon's box and the gap of 6 before the name.
    return std::max(0.0, cardWidth - 2 * padding - paint::symbolBox(17) - 6);
}

QStringList MemberCard::nameLines(const ContactSnapshot& card, double room) {
    return paint::wrapLines(shownName(card), nameFont(card), room, maxNameLines);
}

double MemberCard::height(const ContactSnapshot& card, Names names) {
    const double lines = double(lineCount(card));
    // The card's real width is not known here, so unless one line is asked for, the name is
    // measured at leastWidth, where it needs the most lines.
    const double header = names == Names::oneLine ? headerHeight : headerFor(leastNameLines(card), nameFont(card));
    // Each detail adds its spacing and its height, just as y moves in paint(); a card with few
    // details is held at minHeight.
    return std::max(minHeight, 2 * padding + header + lines * (spacing + lineHeight));
}

void MemberCard::paint(QPainter& p, const QRectF& rect, const ContactSnapshot& card, const DuplicateGroup& group,
                       const CardMatchKeys* keys, bool glowing) {
    const auto gradient = paint::gradient(Theme::spectrumDiagonal(), rect);
    auto ground = [&](QPainter& painter) {
        // A glowing card is opaque beneath its lighter fill: the glow shows around it, never
        // through it behind the text.
        if (glowing)
            painter.fillPath(paint::roundedRect(rect, radius),
                             paint::colour(Theme::over(Theme::white, 0.045, Theme::over(Theme::violet, 0.22, Theme::sheetFill))));
        painter.fillPath(paint::roundedRect(rect, radius), paint::white(glowing ? 0.09 : 0.045));
    };
    if (glowing)
        paint::withShadow(p, rect, paint::colour(Theme::cyan, 0.5), 12, {}, ground);
    else
        ground(p);
    paint::strokeInside(p, rect, radius, glowing ? QBrush(gradient) : QBrush(paint::white(0.08)), 1);

    const QRectF inner = rect.adjusted(padding, padding, -padding, -padding);
    // Header: the kind's icon and the name, on more lines where one is too short for it.
    const QFont font = nameFont(card);
    const double room = nameRoom(rect.width());
    const QStringList name = nameLines(card, room);
    // A name may wrap to two lines on the narrowest card and fit on one here; the header still
    // takes two, so the details begin where height() measured them.
    const double header = headerFor(std::max<std::size_t>(std::size_t(name.size()), leastNameLines(card)), font);
    const double icon = paint::symbolBox(17);
    const QRectF iconRect(inner.left(), inner.top() + (headerHeight - icon) / 2, icon, icon);
    drawSymbol(p, iconRect,
               card.isOrganizationOnly() ? QStringLiteral("building.2.crop.circle.fill")
                                         : QStringLiteral("person.crop.circle.fill"),
               glowing ? QBrush(gradient) : QBrush(paint::white(0.35)), SymbolWeight::regular);
    p.setFont(font);
    p.setPen(paint::white(card.displayName().empty() ? 0.55 : 0.95));
    const double line = paint::lineHeight(font);
    // One line is centred level with the icon, at (26 - 16) / 2 = 5 for a header of 26 and a line
    // of 16; several lines start at the top.
    double nameTop = inner.top() + (name.size() > 1 ? 0 : (headerHeight - line) / 2);
    for (const QString& part : name) {
        p.drawText(QRectF(iconRect.right() + 6, nameTop, room, line), Qt::AlignVCenter | Qt::AlignLeft, part);
        nameTop += line;
    }

    // Detail lines: an 11-point symbol column, then the text, cut in the middle.
    double y = inner.top() + header + spacing;
    const double box = paint::symbolBox(7.5);
    for (const Line& line : lines(card, group, keys)) {
        const QColor tint = line.highlighted ? paint::colour(Theme::cyan) : paint::white(Theme::detailText);
        drawSymbol(p, QRectF(inner.left() + (11 - box) / 2, y + (lineHeight - box) / 2, box, box), line.symbol, tint,
                   SymbolWeight::bold);
        const QFont font = paint::font(10, line.highlighted ? QFont::DemiBold : QFont::Normal, paint::Design::monospaced);
        const QRectF textRect(inner.left() + 16, y, std::max(0.0, inner.right() - inner.left() - 16), lineHeight);
        const QString shown = QFontMetricsF(font).elidedText(line.text, Qt::ElideMiddle, textRect.width());
        p.setFont(font);
        const int flags = int(Qt::AlignVCenter | Qt::AlignLeft) | (line.number ? int(Qt::TextForceLeftToRight) : 0);
        if (line.highlighted) {
            // A soft cyan glow under the shared value.
            p.setPen(paint::colour(Theme::cyan, 0.18));
            // Four faint copies, each 0.8 off to one side, go down first so that the sharp text
            // lies on top.
            for (QPointF offset : {QPointF(-0.8, 0), QPointF(0.8, 0), QPointF(0, -0.8), QPointF(0, 0.8)})
                p.drawText(textRect.translated(offset), flags, shown);
        }
        p.setPen(tint);
        p.drawText(textRect, flags, shown);
        y += lineHeight + spacing;
    }
}

} // namespace vuzavo
