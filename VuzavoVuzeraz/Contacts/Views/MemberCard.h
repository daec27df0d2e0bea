#pragma once

#include "DaziruContacts/ContactSnapshot.h"
#include "DaziruContacts/DuplicateFinder.h"

#include <QString>
#include <QStringList>

#include <vector>

class QPainter;
class QRectF;

namespace vuzavo {

struct CardMatchKeys;

// One address-book card inside a group card, drawn compactly: its kind's icon and name, then a
// line for the organisation, each phone number and e-mail address, the birthday and the first
// address. The numbers and addresses the group shares (by the match keys the analysis worked
// out) stand out in cyan. Glowing, it is the merged card of a group that is being merged.
class MemberCard {
public:
    static constexpr double padding = 10;
    static constexpr double minHeight = 74;
    static constexpr double radius = 12;
    static constexpr double headerHeight = 20;
    static constexpr double lineHeight = 13;
    static constexpr double spacing = 4;
    static constexpr double width = 186;
    static constexpr double mergedWidth = 250;
    // Member cards narrow down to this to stand side by side in a narrow group before they scroll.
    static constexpr double leastWidth = 140;
    static constexpr int maxNameLines = 4;

    struct Line {
        QString symbol;
        QString text; // as stored on the card; a phone number as ContactFormat::phone shows it
        bool highlighted = false;
        bool number = false; // drawn left to right whatever the layout's direction
        bool operator==(const Line&) const = default;
    };
    // The detail lines in order; `keys` are the card's match keys (none: nothing is highlighted).
    static std::vector<Line> lines(const daziru::contacts::ContactSnapshot& card,
                                   const daziru::contacts::DuplicateGroup& group, const CardMatchKeys* keys);
    // How a height treats the name: measured (wrapped as it is drawn), or taken as one line, the
    // least it can need, with no text measured (what a long list gives cards not yet in view).
    enum class Names { measured, oneLine };
    // The height the card takes (its lines laid out, at least minHeight). A name too long for one
    // line beside the icon of the narrowest card takes more, whatever the card's width, so cards of
    // one group keep one height as the window changes size.
    static double height(const daziru::contacts::ContactSnapshot& card, Names names = Names::measured);
    // The name as the card shows it in `room` points: on one line, or wrapped onto up to
    // maxNameLines, the last cut short only when they are not enough.
    static QStringList nameLines(const daziru::contacts::ContactSnapshot& card, double room);
    // The room the name has beside the icon on a card `cardWidth` wide.
    static double nameRoom(double cardWidth);

    static void paint(QPainter& painter, const QRectF& rect, const daziru::contacts::ContactSnapshot& card,
                      const daziru::contacts::DuplicateGroup& group, const CardMatchKeys* keys, bool glowing);
};

} // namespace vuzavo
