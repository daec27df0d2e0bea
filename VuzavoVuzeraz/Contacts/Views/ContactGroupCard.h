#pragma once

#include "DaziruContacts/DuplicateFinder.h"
#include "DaziruContacts/MergePlanner.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsLook.h"
#include "VuzavoVuzeraz/Contacts/Views/MemberCard.h"

#include <QPointF>
#include <QRectF>

#include <vector>

class QPainter;

namespace vuzavo {

class ContactsModel;

// One duplicate group on the Contacts list, laid out for a width and drawn by the list that owns
// it (only the cards in view are made): the header with the selection mark, the kind badge, the
// shared value and the never-merge button; the member cards side by side; and the decision rows
// whose chips choose what the merged card keeps. While the group is fused (merged in the running
// cleanup) the member strip collapses into the glowing merged card and the decisions go.
// It reads the model when made and keeps nothing; its targets say what a click or a key reaches.
class ContactGroupCard {
public:
    static constexpr double padding = 14;
    static constexpr double radius = 18;
    static constexpr double headerHeight = 26;
    static constexpr double markSize = 20;
    static constexpr double memberGap = 10;
    static constexpr double memberSpacing = 8;
    static constexpr double decisionsGap = 12;
    static constexpr double rowSpacing = 9;
    static constexpr double rowHeight = 30; // a chip and 2 points above and below
    static constexpr double rowTitleWidth = 96;
    static constexpr double neverMergeHeight = 26;

    enum class Part { mark, chip, neverMerge };
    // Something a click or the keyboard reaches, in card coordinates (chips where their row's
    // scrolling puts them).
    struct Target {
        Part part = Part::mark;
        int row = -1;
        int chip = -1;
        QRectF rect;
    };
    // A horizontally scrolling area of the card: the member strip, then each decision row.
    struct Scroller {
        QRectF area;
        double content = 0; // the width of what scrolls
    };
    // What the list keeps for the card: the pointer, the focused target, the scroll offsets of
    // the strip and the rows, and how far the merge drawing has come (0...1).
    struct ViewState {
        QPointF hover{-1e6, -1e6};
        int focus = -1;
        double fuse = 0;
        bool focusShown = false;
    };

    // The height of the card, the same at every width (names are measured on the narrowest member
    // card; with `names` one line, nothing is measured and the height is the least the card takes).
    static double height(const daziru::contacts::MergeSuggestion& suggestion, bool fused,
                         MemberCard::Names names = MemberCard::Names::measured);
    // The least height any card takes (one decision row unless fused, member cards at their
    // least), what a long list gives the cards it has not measured yet.
    static constexpr double leastHeight(bool fused) {
        const double least = 2 * padding + headerHeight + memberGap + MemberCard::minHeight + 4;
        return fused ? least : least + decisionsGap + rowHeight;
    }
    static double stripHeight(const daziru::contacts::MergeSuggestion& suggestion,
                              MemberCard::Names names = MemberCard::Names::measured);
    // How many targets the card has (the mark, every chip unless fused, the never-merge button).
    static int targetCount(const daziru::contacts::MergeSuggestion& suggestion, bool fused);

    ContactGroupCard(const ContactsModel& model, const daziru::contacts::DuplicateGroup& group,
                     const daziru::contacts::MergeSuggestion& suggestion, double width,
                     const std::vector<double>& offsets);

    bool selected() const { return selected_; }
    bool fused() const { return fused_; }
    double opacity() const { return selected_ || fused_ ? 1.0 : 0.78; }
    double height() const { return height_; }
    const std::vector<contacts_look::ChoiceRow>& rows() const { return rows_; }
    // In focus order: the mark, the chips row by row, the never-merge button.
    const std::vector<Target>& targets() const { return targets_; }
    const std::vector<Scroller>& scrollers() const { return scrollers_; }
    // The target under a point, or -1.
    int targetAt(QPointF point) const;
    // The shared value shown in the header: the first shared number, else the first shared e-mail.
    static QString sharedValue(const daziru::contacts::DuplicateGroup& group);
    static void paintScrollCues(QPainter& p, const Scroller& strip, double offset);

    // Draws the card at the painter's origin.
    void paint(QPainter& painter, const ViewState& state) const;
    // Runs what a target does on the model.
    void activate(ContactsModel& model, const Target& target) const;

private:
    void layout(const std::vector<double>& offsets);
    void paintHeader(QPainter& painter, const ViewState& state) const;
    void paintMembers(QPainter& painter, const ViewState& state) const;
    void paintDecisions(QPainter& painter, const ViewState& state) const;

    const ContactsModel& model_;
    const daziru::contacts::DuplicateGroup& group_;
    const daziru::contacts::MergeSuggestion& suggestion_;
    double width_;
    double memberWidth_ = 0;
    double height_ = 0;
    bool selected_ = false;
    bool fused_ = false;
    std::vector<contacts_look::ChoiceRow> rows_;
    std::vector<Target> targets_;
    std::vector<Scroller> scrollers_;
    std::vector<double> offsets_;
    QRectF sharedRect_;
};

} // namespace vuzavo
