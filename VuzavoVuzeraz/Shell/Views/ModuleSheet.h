#pragma once

#include "VuzavoVuzeraz/Shell/Views/FocusReturn.h"
#include "VuzavoVuzeraz/Shell/Views/KeyQuiet.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QScrollArea;
class QVBoxLayout;

namespace vuzavo {

class FocusTrap;
class GlowButton;
class StripCue;
class TrashNotice;

// The modal card of every module's confirmations and results, drawn inside the window over the
// module's screen: a dark backdrop over the whole host and a centred card of fixed width whose
// height follows its content. A single click on the backdrop runs onDismiss when there is one.
// The card keeps its title (the first content item) and its buttons (from the row that holds the
// first of its cancel, action or default buttons down) in the part of the host that can be seen,
// and lays itself out again as that part changes (the window resized, the screen scrolled): it
// narrows to the room, its lists of fixed height give up rows first (down to a least height),
// and what is left between title and buttons scrolls inside the card.
// Keyboard: a sheet with a default button (a harmless one such as "Done") and no action opens
// with that button focused; while no button inside has the focus, Return runs the default button,
// and Return or Space only move the focus to the action button (a clean, a removal),
// which starts from a key on that focused button alone; Escape runs the cancel button (or
// onDismiss when there is no cancel button, or the default button when there is nothing to
// cancel). A result takes no closing key in the moment it opens (see settleSeconds). While it is
// open the keyboard stays inside it: Tab goes round its own stops, the arrows a stop leaves alone
// move among them up to either end, and no key reaches what lies behind.
// A focused widget in the part that scrolls is brought into view, and that part, when it runs
// past its room, is a stop that scrolls by the arrows, the page keys, Home and End, and fades
// under a chevron at each end that hides some of it. Closing gives
// the focus back to where the sheet was opened from: the widget that had it in the host, else the
// opener the host named (a sheet made again as its module is shown again). The presenting screen
// creates, shows and deletes it.
class ModuleSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 26;
    static constexpr int outerMargin = 20;
    static constexpr double cornerRadius = 26;
    // A list that gives up rows keeps at least this height (three of the shortest rows).
    static constexpr int leastListHeight = 72;
    // The card is never narrower than this, whatever the room.
    static constexpr int leastCardWidth = 360;
    // A list that should keep more of its rows in view than the least height when the card has no
    // room (a confirmation's first entries, say): it gives up rows only down to `points`, and what
    // still does not fit scrolls between title and buttons.
    static void keepListHeight(QAbstractScrollArea* list, int points);
    // A list whose box ends with what must stay in view with it (a total): it gives up rows only
    // as far as the box's end needs to come into view, not for what follows the box, which
    // scrolls; never below its kept height.
    static void keepListEnd(QAbstractScrollArea* list);

    // The sheet covers host and follows its size.
    ModuleSheet(QWidget* host, int cardWidth);
    ~ModuleSheet() override;

    void setOnDismiss(std::function<void()> onDismiss) { onDismiss_ = std::move(onDismiss); }
    bool hasOnDismiss() const { return bool(onDismiss_); }

    // Content items stack vertically, centred, without spacing of their own.
    void addContent(QWidget* widget, Qt::Alignment alignment = Qt::AlignHCenter);
    void addSpacing(int points);
    // The layout between the title and the buttons.
    QVBoxLayout* contentLayout() const { return layout_; }

    // Whether a footer ends with the note that removed items go to the Trash.
    enum class FooterNote { trash, none };
    // How a confirmation's two buttons share the row: equally wide, or cancel at its own width and
    // the action taking the rest.
    enum class ButtonSplit { even, actionWide };

    // The close of a result sheet: the default "Done" button 20 points below the content, then
    // the Trash note; clicking it runs `onDone`.
    GlowButton* addDoneFooter(std::function<void()> onDone, FooterNote note = FooterNote::trash);
    // The same with the note given by its text key (none for an empty key), 14 points below.
    GlowButton* addDoneFooter(std::function<void()> onDone, const QString& noteKey);
    // The close of a confirmation: cancel (Escape) and the action side by side, 12 points apart,
    // 20 points below the content, then the Trash note 14 points lower (returned; null without one).
    TrashNotice* addConfirmFooter(QAbstractButton* cancel, QAbstractButton* confirm,
                                  FooterNote note = FooterNote::trash, ButtonSplit split = ButtonSplit::even);

    void setDefaultButton(QAbstractButton* button) {
        default_ = button;
        placeCard();
    }
    void setActionButton(QAbstractButton* button) {
        action_ = button;
        placeCard();
    }
    void setCancelButton(QAbstractButton* button) {
        cancel_ = button;
        placeCard();
    }

    // The sheet opens only from the user's own key or click (not when work ends), so the keys that
    // close it count from the moment it shows.
    void setOpenedByUser() { openedByUser_ = true; }
    // What opened the sheet, for the focus to go back to when no widget of the host had the focus
    // as it showed (the sheet made again as its module is shown again).
    void setOpener(QWidget* opener) { openedFrom_.setFallback(opener); }

    QAbstractButton* defaultButton() const { return default_; }
    QAbstractButton* actionButton() const { return action_; }
    QAbstractButton* cancelButton() const { return cancel_; }

    int cardWidth() const { return cardWidth_; }
    // The part of the sheet that can be seen: its rectangle less what its ancestors cut off (a
    // screen scrolled inside a smaller window).
    QRect room() const;
    // The card's rectangle in the sheet's coordinates.
    QRect cardGeometry() const;
    QWidget* card() const { return card_; }
    // The cue over the part between title and buttons that scrolls.
    StripCue* bodyCue() const { return bodyCue_; }
    // The note a footer ended with; null without one.
    TrashNotice* footerNote() const { return footerNote_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Room kept round a focused widget brought into view, for its ring.
    static constexpr int revealMargin = 8;
    // A result opens by itself when work ends, while the user may be pressing keys meant for what
    // had the focus: for this long after it opens the keys that close it do nothing, so it is
    // never closed before it could be seen (a sheet opened by the user counts keys at once).
    static constexpr double settleSeconds = KeyQuiet::seconds;

    // A sheet whose only way out is its default button (a result's Done).
    bool closesOnly() const { return default_ && !action_ && !cancel_; }
    bool settling() const;

    void placeCard();
    // Shows the shield under the card's inside while the sheet is at rest, else hides it.
    void placeShield();
    // Where the body's item holding `list` ends with the list at `natural` height, the items above
    // it as they measure at `width`.
    int endOfHolder(const QAbstractScrollArea* list, int natural, int width) const;
    // Scrolls the body so that `focused`, when it lies in the body, is whole in view.
    void revealFocus(QWidget* focused);
    // Moves the row holding the first of the registered buttons, with what follows it, below the
    // part that scrolls.
    void gatherFooter();
    QVBoxLayout* layoutFor(bool widget) const;
    // The footer's note 14 points lower, unless the key is empty.
    void addFooterNote(const QString& key);

    int cardWidth_;
    QWidget* card_;
    TrashNotice* footerNote_ = nullptr;
    QWidget* head_;
    QVBoxLayout* headLayout_;
    QScrollArea* bodyScroll_;
    StripCue* bodyCue_ = nullptr;
    QWidget* body_;
    QVBoxLayout* layout_;
    QWidget* foot_;
    QVBoxLayout* footLayout_;
    bool placing_ = false;
    std::function<void()> onDismiss_;
    QPointer<QAbstractButton> default_;
    QPointer<QAbstractButton> action_;
    QPointer<QAbstractButton> cancel_;
    FocusReturn openedFrom_;
    FocusTrap* trap_;
    QPointer<QWidget> shield_; // in the host, under the card
    bool pressOnBackdrop_ = false;
    bool openedByUser_ = false;
    double openedAt_ = 0;
    // The veil, the card's shadow and its ground, kept for the card's place and size.
    paint::WidgetPicture ground_;
};

} // namespace vuzavo
