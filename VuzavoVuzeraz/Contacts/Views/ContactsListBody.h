#pragma once

#include "VuzavoVuzeraz/Contacts/ContactsTypes.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include "DaziruContacts/ContactIssues.h"
#include "DaziruContacts/DuplicateFinder.h"
#include "DaziruContacts/MergePlanner.h"

#include <QElapsedTimer>
#include <QImage>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QTimer;

namespace vuzavo {

class ContactGroupCard;
class ContactsModel;

// The scrolling part of the Contacts list: the group cards of the current tab, or one row per
// faulty card on the issues tab, or the empty state. Only the entries in view are laid out and
// drawn, from the model, at every paint. Clicks and keys act only while the model is ready.
// A card's height depends on how its members' names wrap, and measuring them for a hundred
// thousand cards took seconds: the list gives every card it has not measured the mean height of a
// few cards spread over it (reading nothing else of them), and measures only the cards in view
// and a screen below, as they come into view. A card that showed keeps its place on the screen
// as the cards above it are measured (the scroll position follows), the view at the list's end
// stays there, and a change of the model keeps the first card in view where it was.
// Keyboard: Tab enters the list and the next Tab leaves it; the arrows walk every card's selection
// mark, chips and never-merge button and every issue row (scrolling them into view) without
// leaving it, Home and End go to its ends; Space or Return activates the focused one.
class ContactsListBody : public PaintedList {
    Q_OBJECT
public:
    static constexpr double sidePadding = 24;
    static constexpr double topPadding = 12;
    static constexpr double bottomPadding = 24;
    static constexpr double spacing = 12;
    static constexpr double issueHeight = 52;
    // A faulty card not chosen for deletion is drawn faded to this.
    static constexpr double unchosenIssue = 0.75;

    explicit ContactsListBody(ContactsModel& model, QWidget* parent = nullptr);

    // Reads the model again: the entries of the tab and their heights.
    void refresh();
    // Readies the drawing of cards while the book is read, once: the first cards a process drew
    // took several times as long as later ones (fonts found, symbols drawn, dates formatted), in
    // the frame that shows the filled list. A made-up card is drawn in the next turn.
    void prepare();
    bool isPrepared() const { return prepared_; }

    struct Entry {
        std::size_t index = 0; // into the model's groups, or into the sorted issues
        double top = 0;        // in the content
        double height = 0;
        bool measured = false; // else `height` is the estimate
    };
    bool showsIssues() const { return tab_ == ContactsTab::issues; }
    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<daziru::contacts::ContactIssue>& issues() const { return issues_; }
    // Where an entry lies in the viewport.
    QRectF entryRect(std::size_t entry) const;
    // Entries drawn by the last paint (lazy drawing; a paint on the screen leaves cards whose
    // pictures it has no time to make for the next turns).
    std::size_t paintedEntries() const { return painted_; }
    // How many entries have their heights measured; the others have the estimate.
    std::size_t measuredEntries() const { return measured_; }

    // The focused stop: an entry and its target (the issue row is target 0); none when the list
    // does not hold the focus.
    struct Stop {
        int entry = -1;
        int target = -1;
        bool operator==(const Stop&) const = default;
    };
    Stop focusStop() const { return focus_; }
    // The group card of an entry, laid out for the current width.
    ContactGroupCard card(std::size_t entry) const;
    // Runs what the focused stop does.
    void activateFocus();
    // Whether a card is still coming in, going out or merging (frames are taken only then).
    bool isMoving() const;
    // Cards drawn on their way out, and cards fading in.
    std::size_t leavingCards() const { return leaving_.size(); }
    std::size_t enteringCards() const { return entering_.size(); }
    // Memory kept for cards' pictures, already cleared once (see prepare()).
    std::size_t sparePictures() const { return spares_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Its cards are its stops: empty, the list is one stop with a ring round it.
    bool offersNoStop() const override { return entries_.empty(); }
    // Moves the focused stop one on; false at the list's end (or without a focused stop).
    bool stepFocus(bool next);

private:
    bool acting() const;
    double cardWidth() const;
    int entryAt(double contentY) const;
    // The first entry reaching below a content y (found, not walked to: the list may be long).
    std::size_t firstEntryBelow(double contentY) const;
    int targetCount(std::size_t entry) const;
    void paintIssue(QPainter& painter, const QRectF& rect, std::size_t entry, bool focused) const;
    void paintEmpty(QPainter& painter) const;
    // Brings the focused stop into view: scrolls the list and, for a chip, its row.
    void revealFocus();
    void revealFocusedEntry();
    void startScrollHook();
    // The height the group's card takes, its names wrapped.
    double cardHeight(const std::string& group) const;
    // The height given to cards not measured yet.
    double estimatedHeight() const;
    // Measures one entry (once); true when its height changed.
    bool measureEntry(std::size_t entry);
    // Measures an entry and moves the entries after it to follow.
    void measureOne(std::size_t entry);
    // Lays the entries from `first` on out below the one before it.
    void layOutFrom(std::size_t first);
    // Measures the entries from `first` down while their tops lie above `bottom` (content y);
    // false when all of them were measured before.
    bool measureDown(std::size_t first, double bottom);
    // Measures what is in view and a screen below. `keep` (else the first measured card in view)
    // keeps its place on the screen; a view at the list's end stays there.
    void measureInView(std::optional<std::size_t> keep = std::nullopt);
    // Notes the first card in view, which a change of the model keeps in its place.
    void noteAnchor();
    void stepFuse();
    double fuseOf(const std::string& group) const;
    std::vector<double>& offsetsOf(const std::string& group);
    const std::vector<double>& offsetsFor(const std::string& group) const;

    // A card's entrance (fading in) or exit (shrinking to 0.9 while fading out), timed by the
    // animation the model changed with.
    struct Transition {
        double start = 0;
        double seconds = 0;
    };
    // A card that left the list, drawn from a copy at its last place until its exit ends.
    struct Leaving {
        daziru::contacts::DuplicateGroup group;
        daziru::contacts::MergeSuggestion suggestion;
        double top = 0; // in the content
        Transition transition;
    };
    // A card painted by the last paint, kept so it can leave with its look.
    struct Shown {
        daziru::contacts::DuplicateGroup group;
        daziru::contacts::MergeSuggestion suggestion;
        double top = 0;
    };
    double now() const;
    static double progress(const Transition& transition, double now);
    bool transitionsMoving() const;
    // Starts the entrances and exits that follow from a change of the shown groups.
    // `shift`: how far the content moved under the view (what stood at y now stands at y + shift).
    void startTransitions(bool sameTab, double shift);

    ContactsModel& model_;
    ContactsTab tab_ = ContactsTab::duplicates;
    bool tabKnown_ = false;
    std::vector<Entry> entries_;
    std::vector<daziru::contacts::ContactIssue> issues_;
    double contentHeight_ = 0;
    double estimate_ = 0;
    std::size_t measured_ = 0;
    bool measuring_ = false;
    bool prepared_ = false;
    // The first card in view and where it stood in the viewport, by group.
    struct Anchor {
        std::string id;
        std::size_t entry = 0;
        double offset = 0;
    };
    std::optional<Anchor> anchor_;
    std::size_t painted_ = 0;
    Stop focus_;
    bool focusShown_ = false;
    std::map<std::string, std::vector<double>> offsets_; // per group: strip, then each decision row
    std::map<std::string, double> fuseStarts_;           // per fused group: when its drawing began
    std::map<std::string, Transition> entering_;
    std::vector<Leaving> leaving_;
    std::vector<Shown> shown_;
    // Pictures of cards at rest, by group, so that scrolling copies them; forgotten at every
    // change of the model or the width, the least recently drawn first when there are many. The
    // card under the pointer, the focused one and one being merged are drawn afresh. A forgotten
    // picture's memory is kept for the next card: fresh memory faults in page by page as it is
    // first cleared, which took longer than painting the card.
    struct Picture {
        QImage image;           // at least the card's size
        std::uint64_t used = 0; // when last drawn
    };
    static constexpr std::size_t maxPictures = 12; // two screens of cards
    static constexpr std::size_t maxSpares = 12;
    static constexpr std::size_t picturesPerPaint = 2;
    void forgetPictures();
    void spare(QImage image);
    QImage takeSpare(QSize pixels);
    std::map<std::string, Picture> pictures_;
    std::vector<QImage> spares_;
    std::uint64_t paints_ = 0;
    double tallest_ = 0; // the tallest entry, in points
    QElapsedTimer clock_;
    QTimer* fuseTimer_;
    QTimer* scrollHook_;
};

} // namespace vuzavo
