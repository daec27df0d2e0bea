/*
 * Builds the sheets that take a drive through formatting: one for the new name and file system,
 * one that asks for the drive's name to be typed before erasing, and one that shows the outcome.
 * The first two edit a draft held by the model: widget signals call the model's setters, and
 * refresh() copies the draft back into the fields, cards and buttons. Writing back with setText()
 * does not raise textEdited, so the two directions cannot feed each other. The constructors call
 * refresh() only after all the widgets it touches exist. The cards and the erase button animate a
 * level between 0 and 1 and blend two looks by it when painting.
 */
#include "VuzavoVuzeraz/Drives/Views/DrivesSheets.h"

#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesPaint.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedWidget.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

namespace {

using namespace drivespaint;

// Everything destructive in the erase sheet.
const QColor dangerColour = QColor::fromRgbF(1.0f, 0.3f, 0.36f);

// Opacity runs from 0 to 1; the shared constant is copied, so changing the alpha here leaves it as
// it was.
QColor danger(double opacity) {
    QColor c = dangerColour;
    c.setAlphaF(float(opacity));
    return c;
}

// The title is shown as written, while the key is looked up through text(). The pointers refer to
// string literals, so the struct can be copied freely and owns nothing.
struct ChoiceLook {
    const char* title;
    const char* symbol;
    const char* key;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new file system that lacks an entry. The strings are read back with fromLatin1(), so they must
// stay within Latin-1.
ChoiceLook look(DriveFormatChoice choice) {
    switch (choice) {
    case DriveFormatChoice::apfs:
        return {"APFS", "apple.logo", "drives.fsApfs"};
    case DriveFormatChoice::macExtended:
        return {"Mac OS Extended", "clock.arrow.circlepath", "drives.fsMacExtended"};
    case DriveFormatChoice::exfat:
        return {"exFAT", "arrow.left.arrow.right", "drives.fsExfat"};
    case DriveFormatChoice::fat32:
        return {"FAT32", "camera.fill", "drives.fsFat32"};
    }
    return {"", "", ""};
}

// Hands back two things: the widget as the result and its layout through the out parameter, for
// the caller to fill. With no margins, the gaps inside the column come from the spacing alone. A
// null parent is fine as long as the widget is then added to a sheet or layout, which takes it
// over.
QWidget* column(QWidget* parent, int spacing, QVBoxLayout** layout) {
    auto* widget = new QWidget(parent);
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return widget;
}

// Equal stretch shares the width evenly between the two buttons, as far as their minimum sizes
// allow. Adding them to the layout makes the row their parent, so the row also deletes them.
QWidget* buttonRow(QAbstractButton* left, QAbstractButton* right) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return row;
}

// The field takes the keyboard once its sheet is on screen.
void focusSoon(QWidget* field) {
    // A zero timer fires on the next pass of the event loop, after the constructor that asked for
    // it has returned. Passing the field as context drops the call if the field is destroyed
    // first.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

} // namespace

// MARK: Field

DrivesField::DrivesField(const QString& prompt, const QColor& tint, bool monospaced, QWidget* parent)
    : QLineEdit(parent) {
    setPlaceholderText(prompt);
    setFixedHeight(40);
    setFont(paint::font(15, QFont::Medium, monospaced ? paint::Design::monospaced : paint::Design::standard));
    setFrame(false);
    // The style sheet below names no colour for the placeholder or the selection, so those are
    // given through the palette.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, paint::secondaryText());
    palette.setColor(QPalette::Highlight, paint::colour(Theme::violet, 0.6));
    setPalette(palette);
    // The focus border uses the caller's tint at 90 percent opacity, so one class serves both the
    // cyan name field and the red confirmation field.
    const QColor focus = [&] {
        QColor c = tint;
        c.setAlphaF(0.9f);
        return c;
    }();
    // HexArgb writes the colour as #AARRGGBB, which keeps the alpha; the plain name() would drop
    // it. arg() replaces %1, so any further percent sign followed by a digit in this string would
    // be taken as a placeholder too.
    setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,15); border: 1px solid rgba(255,255,255,36);"
                                 " border-radius: 12px; padding: 0 13px; color: white; }"
                                 " QLineEdit:focus { border: 1px solid %1; }")
                      .arg(focus.name(QColor::HexArgb)));
    // The placeholder disappears once there is text, so the prompt is also kept as the name a
    // screen reader can announce.
    setAccessibleName(prompt);
}

// MARK: File system card

FileSystemCard::FileSystemCard(DriveFormatChoice choice, QWidget* parent)
    : QAbstractButton(parent), choice_(choice), chosenLevel_(new Spring(0.22, 0.85, 0, this)) {
    // valueChanged carries the level, but painting reads it from the spring itself, so the
    // overload of update() without arguments is the one connected.
    connect(chosenLevel_, &Spring::valueChanged, this, qOverload<>(&QWidget::update));
    setFixedHeight(96);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the card but a click does not move focus to it, so picking a file system with
    // the mouse leaves the keyboard in the name field.
    setFocusPolicy(Qt::TabFocus);
    // A click does not change the card's own state. It goes to the model, and the look follows
    // when setChosen() is called, which keeps the cards in step with the draft.
    setCheckable(false);
    setAccessibleName(title(choice));
}

// The raw spring level, which paintEvent() clamps to 0..1 before using it.
double FileSystemCard::chosenLook() const { return chosenLevel_->value(); }

// Also used by the erase summary and the result sheet, so a file system is called the same in all
// of them.
QString FileSystemCard::title(DriveFormatChoice choice) { return QString::fromLatin1(look(choice).title); }

// chosen_ changes at once while the level travels towards 0 or 1. Painting uses both: the text and
// icon colours switch immediately, the background and border fade.
void FileSystemCard::setChosen(bool chosen) {
    if (chosen_ == chosen) return;
    chosen_ = chosen;
    chosenLevel_->setTarget(chosen ? 1 : 0);
    // With reduced motion, or while the card is hidden, there is nothing to animate, so the level
    // jumps to its target. This also lets a sheet open with the right card already lit.
    if (Motion::reduced() || !isVisible()) chosenLevel_->finish();
    update();
}

void FileSystemCard::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void FileSystemCard::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

// Return gets the first chance to press the card; other keys, Space among them, go on to the
// button's usual handling.
void FileSystemCard::keyPressEvent(QKeyEvent* event) {
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

void FileSystemCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Drawing one pixel in from the edge leaves room for the antialiased rim, which would
    // otherwise be cut off by the widget's bounds.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The chosen look and the plain one cross over as the choice moves.
    const double level = std::clamp(chosenLevel_->value(), 0.0, 1.0);
    // The two looks are laid over each other with opposite opacities: at a level of 0.25 the plain
    // one is drawn at 0.75 and the chosen one at 0.25. At rest one of the two blocks is skipped.
    if (level < 1) {
        p.setOpacity(1 - level);
        p.fillPath(paint::roundedRect(r, 15), paint::white(hovering_ ? 0.07 : 0.04));
        paint::strokeInside(p, r, 15, paint::white(hovering_ ? 0.2 : 0.1), 1);
    }
    if (level > 0) {
        p.setOpacity(level);
        p.fillPath(paint::roundedRect(r, 15), spectrum(r, 0.14));
        paint::strokeInside(p, r, 15, spectrum(r), 1.4);
    }
    p.setOpacity(1);
    const ChoiceLook l = look(choice_);
    const QRectF c = r.adjusted(12, 12, -12, -12);
    const QFont titleFont = paint::font(14.5, QFont::DemiBold, paint::Design::rounded);
    // The title row is as tall as the taller of title and badge, so the badge fits and both can be
    // centred on the same line. It is computed for every card, which keeps the descriptions level
    // across the grid.
    const double rowHeight = std::max(paint::lineHeight(titleFont), double(Badge::fixedHeight));
    const QRectF icon(c.left(), c.top(), 20, rowHeight);
    symbol(p, icon.center(), 13, QString::fromLatin1(l.symbol), chosen_ ? spectrum(icon) : QBrush(paint::white(0.6)));
    double titleRight = c.right();
    // The recommended badge sits at the right end of the row. The title's right limit then moves
    // left by the badge's width plus 4, so the title cannot run beneath it.
    if (choice_ == DriveFormatChoice::exfat) {
        const QString badge = vuzavo::text(QStringLiteral("drives.recommended"));
        const double w = Badge::widthFor(badge, QStringLiteral("star.fill"));
        Badge::paint(p, QRectF(c.right() - w, c.top() + (rowHeight - Badge::fixedHeight) / 2, w, Badge::fixedHeight),
                     badge, paint::colour(Theme::mint), QStringLiteral("star.fill"));
        titleRight -= w + 4;
    }
    line(p, QRectF(icon.right() + 8, c.top(), titleRight - icon.right() - 8, rowHeight), title(choice_), titleFont,
         paint::white(chosen_ ? 1 : 0.85), Qt::AlignLeft);
    p.setFont(paint::font(11.5, QFont::Normal));
    p.setPen(paint::white(chosen_ ? 0.78 : 0.55));
    // The description gets what is left under the title row. The fixed height of 96 leaves 94
    // after the rim and 70 after the inner margins, so a title row of 20 leaves 70 - 20 - 6 = 44
    // for the wrapped text.
    paint::drawWrapped(p, QRectF(c.left(), c.top() + rowHeight + 6, c.width(), c.bottom() - c.top() - rowHeight - 6),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, vuzavo::text(QString::fromLatin1(l.key)));
    if (hasFocus()) paint::focusRing(p, r, 15, 2);
}

// MARK: Erase button

EraseButton::EraseButton(QWidget* parent) : QAbstractButton(parent), unlocked_(new Ease(0.25, 0, this)) {
    connect(unlocked_, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
    setFixedHeight(50);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(vuzavo::text(QStringLiteral("drives.erase")));
    // Starts locked to agree with the fade's initial value of 0. setUnlocked() compares against
    // isEnabled(), so the two must begin in the same state.
    setEnabled(false);
}

double EraseButton::unlockedLook() const { return unlocked_->value(); }
// Tells whether the lock is still fading; the enabled state has already changed by then.
bool EraseButton::isFading() const { return unlocked_->isMoving(); }

// The enabled flag itself is the lock, with no second copy to keep in step. It changes before the
// fade starts, so a button that is being locked stops taking clicks at once, even while it still
// looks partly open.
void EraseButton::setUnlocked(bool unlocked) {
    if (isEnabled() == unlocked) return;
    setEnabled(unlocked);
    unlocked_->setTarget(unlocked ? 1 : 0);
    if (Motion::reduced() || !isVisible()) unlocked_->finish();
    update();
}

// Return and Space alike, as on every action button: the typed name is what keeps an erase safe.
void EraseButton::keyPressEvent(QKeyEvent* event) {
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

void EraseButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void EraseButton::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void EraseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // 0 locked, 1 unlocked; every look between fades over with the lock.
    const double on = std::clamp(unlocked_->value(), 0.0, 1.0);
    // Straight-line blend between the locked and the open value: with the lock half faded,
    // mix(0.18, 0.88) gives 0.53.
    auto mix = [on](double locked, double open) { return locked + (open - locked) * on; };
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QPainterPath shape = paint::capsule(r);
    // The red fill goes on at partial opacity, so this base decides how dark the locked button
    // looks.
    p.fillPath(shape, paint::colour(Theme::night));
    QLinearGradient fill(r.topLeft(), r.topRight());
    fill.setColorAt(0, dangerColour);
    fill.setColorAt(1, paint::colour(Theme::magenta, 0.9));
    // Hovering only changes the open end of the blend. A fully locked button stays at 0.18 under
    // the pointer and gives no sign that it can be pressed.
    p.setOpacity(mix(0.18, hovering_ ? 1.0 : 0.88));
    p.fillPath(shape, fill);
    QLinearGradient gloss(r.topLeft(), QPointF(r.left(), r.center().y()));
    gloss.setColorAt(0, paint::white(0.22));
    gloss.setColorAt(1, paint::white(0));
    p.setOpacity(mix(0.3, 1));
    p.fillPath(shape, gloss);
    p.setOpacity(1);
    paint::strokeInside(p, r, -1, danger(mix(0.4, 0.95)), 1.2);
    QFont font = paint::font(15, QFont::Bold, paint::Design::rounded);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    const QString title = vuzavo::text(QStringLiteral("drives.erase"));
    const double box = paint::symbolBox(13);
    // The room for the title is the width less 36 for the sides, the icon's box and the gap of 8.
    // The fitted result carries its own font, text and width, and all three must be used together
    // below, or the centring is off.
    const paint::FittedText fitted = paint::fit(title, font, r.width() - 36 - box - 8, 0.7);
    // Icon, gap and title are centred as one group. With a width of 218, a box of 16 and a title
    // of 100, the group is 124 wide and starts 109 - 62 = 47 from the left edge.
    const double whole = box + 8 + fitted.width;
    const double left = r.left() + r.width() / 2 - whole / 2;
    const QColor ink = paint::white(mix(0.55, 1));
    const QPointF mark(left + box / 2, r.center().y());
    // The trash can and the padlock share one spot and cross over with the lock; at either end of
    // the fade just one is drawn.
    if (on > 0) {
        p.setOpacity(on);
        symbol(p, mark, 13, QStringLiteral("trash.fill"), ink);
    }
    if (on < 1) {
        p.setOpacity(1 - on);
        symbol(p, mark, 13, QStringLiteral("lock.fill"), ink);
    }
    p.setOpacity(1);
    p.setFont(fitted.font);
    p.setPen(ink);
    p.drawText(QRectF(left + box + 8, r.top(), fitted.width + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fitted.text);
    if (hasFocus()) paint::focusRing(p, r, -1, 2);
}

// MARK: Format sheet

DrivesFormatSheet::DrivesFormatSheet(QWidget* host, DrivesModel& model)
    : ModuleSheet(host, 580), model_(model),
      header_(new SheetHeader(QStringLiteral("eraser.fill"), QStringLiteral("drives.formatTitle"))),
      cancel_(new QuietButton(QStringLiteral("confirm.cancel"), {}, 50)),
      next_(new GlowButton(QStringLiteral("drives.next"), QStringLiteral("arrow.right"))) {
    // The draft is optional, so each use below checks it; without one the sheet is built with an
    // empty name.
    const auto& draft = model_.draft();
    const QString driveName = draft ? QString::fromStdString(draft->drive.name) : QString();
    header_->setTitleText(text(QStringLiteral("drives.formatTitle"), {driveName}));
    addContent(header_, {});
    addSpacing(18);
    QVBoxLayout* nameLayout = nullptr;
    QWidget* name = column(nullptr, 7, &nameLayout);
    nameLayout->addWidget(new Caption(QStringLiteral("drives.formatName"), paint::white(0.6)), 0, Qt::AlignLeft);
    // The drive's present name is the prompt, and the draft's name is the text, so clearing the
    // field still shows what the drive is called now.
    field_ = new DrivesField(driveName, paint::colour(Theme::cyan), false);
    if (draft) field_->setText(QString::fromStdString(draft->name));
    nameLayout->addWidget(field_);
    // Starts at 1 when the draft already has FAT32, so the rule is there when the sheet opens and
    // does not fade in. It must exist before rule_, whose painting reads it.
    ruleLevel_ = new Spring(0.22, 0.85, draft && draft->choice == DriveFormatChoice::fat32 ? 1 : 0, this);
    // The painter reads ruleLevel_ and ruleShown_ through this on each paint, so refresh() only
    // has to change them and ask for an update.
    rule_ = new PaintedWidget(QSize(580 - 2 * padding, 16), [this](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(std::clamp(ruleLevel_->value(), 0.0, 1.0));
        const QColor amber = paint::colour(Theme::amber, 0.9);
        const double box = paint::symbolBox(10);
        symbol(p, QPointF(r.left() + box / 2, r.center().y()), 10, QStringLiteral("textformat.size.larger"), amber);
        const QFont ruleFont = paint::font(11, QFont::Medium);
        const QString rule = text(QStringLiteral("drives.fat32Rule"));
        const double ruleWidth = paint::textWidth(rule, ruleFont);
        line(p, QRectF(r.left() + box + 6, r.top(), ruleWidth + 1, r.height()), rule, ruleFont, amber, Qt::AlignLeft);
        // The name takes the space after the rule and is set against the right edge. With a box of
        // 12 and a rule 150 wide, it may start 12 + 6 + 150 + 6 = 174 from the left.
        const double left = r.left() + box + 6 + ruleWidth + 6;
        line(p, QRectF(left, r.top(), r.right() - left, r.height()), ruleShown_,
             paint::font(11, QFont::DemiBold, paint::Design::monospaced), paint::white(0.9), Qt::AlignRight);
    });
    nameLayout->addWidget(rule_);
    // The target is checked as well as the level because a fade in also begins at 0; hiding the
    // row then would undo the setVisible(true) in refresh().
    connect(ruleLevel_, &Spring::valueChanged, rule_, [this](double level) {
        // The row gives its room back once it has faded out.
        if (level <= 0 && ruleLevel_->target() <= 0) rule_->setVisible(false);
        rule_->update();
    });
    addContent(name, {});
    addSpacing(16);
    QVBoxLayout* fsLayout = nullptr;
    QWidget* fs = column(nullptr, 8, &fsLayout);
    fsLayout->addWidget(new Caption(QStringLiteral("drives.fileSystem"), paint::white(0.6)), 0, Qt::AlignLeft);
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    // Only what this machine can make is offered.
    const DriveFormatChoice order[4] = {DriveFormatChoice::exfat, DriveFormatChoice::fat32, DriveFormatChoice::apfs,
                                        DriveFormatChoice::macExtended};
    const auto& offered = model_.formatChoices();
    // The local array fixes the order on screen, whatever order the model lists its choices in.
    for (DriveFormatChoice choice : order) {
        if (std::find(offered.begin(), offered.end(), choice) == offered.end()) continue;
        auto* card = new FileSystemCard(choice);
        // The index counts the cards made so far, not the position in the order, so a choice that
        // is not offered leaves no hole. Three cards land at row 0 column 0, row 0 column 1 and
        // row 1 column 0.
        const int i = int(cards_.size());
        cards_.push_back(card);
        grid->addWidget(card, i / 2, i % 2);
        connect(card, &QAbstractButton::clicked, this, [this, choice] { model_.setDraftChoice(choice); });
    }
    fsLayout->addLayout(grid);
    addContent(fs, {});
    addSpacing(20);
    addContent(buttonRow(cancel_, next_), {});
    setCancelButton(cancel_);
    setDefaultButton(next_);
    // Dismissing the sheet and pressing Cancel both end in closeFormat(), so the model hears of
    // the end either way.
    setOnDismiss([this] { model_.closeFormat(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.closeFormat(); });
    connect(next_, &QAbstractButton::clicked, this, [this] { model_.confirmFormat(); });
    // textEdited comes from the user's typing and not from setText(), so the values refresh()
    // writes are not sent back to the model.
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& value) { model_.setDraftName(value.toStdString()); });
    // Return in the field reaches the sheet's default button.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (next_->isEnabled()) next_->click();
    });
    // Chains the focus from the field through the cards in grid order to Cancel and Next. Qt links
    // only widgets of the same window, so this has to follow adding them to the sheet.
    QWidget* previous = field_;
    for (auto* card : cards_) {
        setTabOrder(previous, card);
        previous = card;
    }
    setTabOrder(previous, cancel_);
    setTabOrder(cancel_, next_);
    // Fills in the state that the constructor left open: which card is chosen, the rule's name and
    // visibility, and whether Next can be pressed.
    refresh();
    focusSoon(field_);
}

// The name as cleaned() leaves it for FAT32, or nothing for the other file systems and when there
// is no draft.
QString DrivesFormatSheet::ruleName() const {
    const auto& draft = model_.draft();
    if (!draft || draft->choice != DriveFormatChoice::fat32) return {};
    return QString::fromStdString(cleaned(draft->choice, draft->name));
}

void DrivesFormatSheet::refresh() {
    const auto& draft = model_.draft();
    if (!draft) return; // leaving: the bindings read nothing and write nothing
    const QString name = QString::fromStdString(draft->name);
    // Compared first because setText() moves the cursor to the end; writing the same text back
    // during typing would make it jump out of the middle of a word.
    if (field_->text() != name) field_->setText(name);
    for (auto* card : cards_) card->setChosen(card->choice() == draft->choice);
    const bool fat32 = draft->choice == DriveFormatChoice::fat32;
    // The shown name is updated only while FAT32 is chosen. When the choice moves away, the row
    // fades out with its last name still in place, where a fresh ruleName() would be empty.
    if (fat32) {
        ruleShown_ = ruleName();
        rule_->setVisible(true);
    }
    ruleLevel_->setTarget(fat32 ? 1 : 0);
    // Without an animation the handler that hides the row cannot be relied on, so the visibility
    // is set here directly. The call from the constructor takes this path, as the sheet is not
    // visible yet.
    if (Motion::reduced() || !isVisible()) {
        ruleLevel_->finish();
        rule_->setVisible(fat32);
    }
    rule_->update();
    // The check is on the cleaned name and not on the typed one, so a name of which nothing
    // remains after cleaning cannot go on to the erase step.
    next_->setActionEnabled(!cleaned(draft->choice, draft->name).empty());
}

// MARK: Erase sheet

DrivesEraseSheet::DrivesEraseSheet(QWidget* host, DrivesModel& model)
    : ModuleSheet(host, 500), model_(model), draft_(model.draft().value_or(DriveFormatDraft{})),
      cancel_(new QuietButton(QStringLiteral("confirm.cancel"), {}, 50)), erase_(new EraseButton) {
    // The fixed texts are built from draft_, the copy taken when the sheet was created, so they
    // hold even when the model drops its draft. refresh() reads the live draft instead.
    const QString driveName = QString::fromStdString(draft_.drive.name);
    const double inner = 500 - 2 * padding;
    // The warning sign over the question, as one head: a short window keeps both in view.
    const QFont titleFont = paint::font(22, QFont::DemiBold, paint::Design::rounded);
    // The same two constants size the widget and place its parts, so sign and title cannot drift
    // apart. With a title line of 27 the widget is 40 + 10 + 27 = 77 tall. Being constexpr, they
    // can be used in the lambda without being captured.
    constexpr int iconHeight = 40, titleGap = 10;
    question_ = new PaintedWidget(QSize(int(inner), iconHeight + titleGap + int(std::ceil(paint::lineHeight(titleFont)))),
                                  [titleFont](QPainter& p, const QRectF& r) {
                                     p.setRenderHint(QPainter::Antialiasing);
                                     symbol(p, QPointF(r.center().x(), r.top() + iconHeight / 2.0), 30,
                                            QStringLiteral("exclamationmark.triangle.fill"), dangerColour, danger(0.8),
                                            12);
                                     line(p, QRectF(r.left(), r.top() + iconHeight + titleGap, r.width(),
                                                    r.height() - iconHeight - titleGap),
                                          text(QStringLiteral("drives.dangerTitle")), titleFont, Qt::white,
                                          Qt::AlignHCenter, 0.7);
                                  });
    // The warning that everything is lost stands under the question, as one head with it: a short
    // window keeps both in view, never the question without what it costs.
    QVBoxLayout* heading = nullptr;
    QWidget* head = column(nullptr, 12, &heading);
    heading->addWidget(question_);
    const QFont dangerFont = paint::font(12.5, QFont::DemiBold);
    const QString message = text(QStringLiteral("drives.dangerMessage"));
    // Takes off 12 at each side, 18 for the flame and 9 for the gap. The painter starts the text
    // at 12 + 18 + 9 = 39, so with an inner width of 440 it is 389 wide and ends at 428, again 12
    // from the edge.
    const double messageWidth = inner - 24 - 18 - 9;
    // Measures the message wrapped at the width it is painted with, in a box tall enough not to
    // limit it, then adds 10 above and 10 below. If the font or width differed from the painter's,
    // the last line could be cut off.
    const int dangerHeight = int(std::ceil(
        QFontMetricsF(dangerFont).boundingRect(QRectF(0, 0, messageWidth, 1e4), Qt::TextWordWrap, message).height() +
        20));
    // Captures by value, because painting happens long after the constructor's locals are gone.
    warning_ = new PaintedWidget(QSize(int(inner), dangerHeight),
                                 [=](QPainter& p, const QRectF& r) {
                                     p.setRenderHint(QPainter::Antialiasing);
                                     p.fillPath(paint::roundedRect(r, 12), danger(0.12));
                                     paint::strokeInside(p, r, 12, danger(0.65), 1);
                                     const double lineHeight = paint::lineHeight(dangerFont);
                                     // The flame is centred in its 18-wide slot and on the first
                                     // line of text, so it stays at the top when the message
                                     // wraps.
                                     symbol(p, QPointF(r.left() + 12 + 9, r.top() + 10 + lineHeight / 2), 12,
                                            QStringLiteral("flame.fill"), dangerColour);
                                     p.setFont(dangerFont);
                                     p.setPen(paint::white(0.95));
                                     paint::drawWrapped(p,
                                         QRectF(r.left() + 12 + 18 + 9, r.top() + 10, messageWidth, r.height() - 20),
                                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, message);
                                 });
    heading->addWidget(warning_);
    addContent(head, {});
    addSpacing(16);
    // The rows are computed once and copied into the painter. refresh() does not rebuild them, so
    // the summary shows the state at the time the sheet was opened.
    const auto summary = rows();
    constexpr int rowHeight = 36;
    // Each row is 36 tall with a one-pixel divider between neighbours: five rows make 5 * 36 + 4 =
    // 184.
    const int summaryHeight = int(summary.size()) * rowHeight + int(summary.size()) - 1;
    // Matched to the rows by position, so a change to the order in rows() has to be made here as
    // well.
    const QString symbols[5] = {linkSymbol(draft_.drive.link), QStringLiteral("cpu"), QStringLiteral("internaldrive"),
                                QStringLiteral("externaldrive.fill"), QStringLiteral("eraser.fill")};
    summary_ = new PaintedWidget(QSize(int(inner), summaryHeight),
                                 [summary, symbols](QPainter& p, const QRectF& r) {
                                     p.setRenderHint(QPainter::Antialiasing);
                                     p.fillPath(paint::roundedRect(r, 14), paint::white(0.045));
                                     paint::strokeInside(p, r, 14, paint::white(0.09), 1);
                                     double y = r.top();
                                     // Walks down with the same sizes as the height above: a
                                     // divider comes before each row but the first, so the rows
                                     // start at 0, 37, 74, 111 and 148 and the last ends at 184.
                                     for (std::size_t i = 0; i < summary.size(); ++i) {
                                         if (i > 0) {
                                             p.fillRect(QRectF(r.left(), y, r.width(), 1), paint::white(0.07));
                                             y += 1;
                                         }
                                         const QRectF row(r.left() + 14, y, r.width() - 28, rowHeight);
                                         // The index is capped at the last symbol, so a longer
                                         // list of rows would repeat it and not read past the
                                         // array.
                                         symbol(p, QPointF(row.left() + 10, row.center().y()), 11.5,
                                                symbols[std::min<std::size_t>(i, 4)], paint::white(0.5));
                                         const QFont titleFont = paint::font(12, QFont::Medium);
                                         const double titleWidth = paint::textWidth(summary[i].first, titleFont);
                                         line(p, QRectF(row.left() + 30, row.top(), titleWidth + 1, rowHeight),
                                              summary[i].first, titleFont, paint::secondaryText(), Qt::AlignLeft);
                                         // The value gets the width its title leaves over. If it
                                         // is still too long it is shortened in the middle, which
                                         // keeps both the start and the end of a long list of
                                         // volumes readable.
                                         const double valueLeft = row.left() + 30 + titleWidth + 10;
                                         line(p, QRectF(valueLeft, row.top(), row.right() - valueLeft, rowHeight),
                                              summary[i].second, paint::font(13, QFont::DemiBold), paint::white(0.95),
                                              Qt::AlignRight, 1, Qt::ElideMiddle);
                                         y += rowHeight;
                                     }
                                 });
    addContent(summary_, {});
    addSpacing(14);
    // The typed name stands with the buttons below the part that scrolls: with the field in view
    // the summary starts at the drive's name, not scrolled past it to reach the field.
    QVBoxLayout* typing = nullptr;
    QWidget* block = column(nullptr, 7, &typing);
    const QFont instructionFont = paint::font(11.5, QFont::Medium);
    const QString instruction = text(QStringLiteral("drives.dangerType"), {driveName});
    // Measured with the font and width used for painting, so the widget is as tall as the wrapped
    // instruction, however long the drive's name makes it.
    const int instructionHeight = int(std::ceil(
        QFontMetricsF(instructionFont).boundingRect(QRectF(0, 0, inner, 1e4), Qt::TextWordWrap, instruction).height()));
    typing->addWidget(new PaintedWidget(QSize(int(inner), instructionHeight), [=](QPainter& p, const QRectF& r) {
        p.setFont(instructionFont);
        p.setPen(paint::white(0.65));
        paint::drawWrapped(p, r, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, instruction);
    }));
    // The prompt is the name to be typed, shown until the first character is entered.
    field_ = new DrivesField(driveName, dangerColour, true);
    field_->setText(QString::fromStdString(draft_.typedName));
    typing->addWidget(field_);
    // Adds to the column's own spacing of 7, so the buttons stand 20 below the field.
    typing->addSpacing(20 - 7);
    typing->addWidget(buttonRow(cancel_, erase_));
    addContent(block, {});
    // Escape cancels the whole flow; Return on the sheet itself does nothing (it is no default
    // button), nor does a click beside the card.
    setCancelButton(cancel_);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.closeFormat(); });
    // A disabled button gives no click, so this runs only while refresh() has the button unlocked.
    connect(erase_, &QAbstractButton::clicked, this, [this] { model_.erase(); });
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& value) { model_.setDraftTypedName(value.toStdString()); });
    setTabOrder(field_, cancel_);
    setTabOrder(cancel_, erase_);
    refresh();
    focusSoon(field_);
}

// Builds the summary as pairs of title and value: name, media, capacity, volumes lost, new format.
// The drive's details come from the copy in draft_.
std::vector<std::pair<QString, QString>> DrivesEraseSheet::rows() const {
    const DriveItem& drive = draft_.drive;
    std::vector<std::pair<QString, QString>> out;
    out.emplace_back(text(QStringLiteral("drives.formatName")), QString::fromStdString(drive.name));
    out.emplace_back(text(QStringLiteral("drives.media")),
                     drive.mediaName.empty() ? QStringLiteral("\u2013") : QString::fromStdString(drive.mediaName));
    // The whole disk is erased: its size, and every volume on it, mounted or not.
    out.emplace_back(text(QStringLiteral("drives.capacity")), bytes(drive.diskSize > 0 ? drive.diskSize : drive.capacity));
    // The disk's own list comes first, then the draft's volumes whose names are not there yet: A
    // and B joined with B and C give "A, B, C". With both lists empty the drive's own name stands
    // in, so the row is never blank.
    QStringList volumes;
    for (const auto& name : drive.diskVolumes) volumes << QString::fromStdString(name);
    for (const auto& volume : draft_.diskVolumes)
        if (!volumes.contains(QString::fromStdString(volume.name))) volumes << QString::fromStdString(volume.name);
    if (volumes.isEmpty()) volumes << QString::fromStdString(drive.name);
    out.emplace_back(text(QStringLiteral("drives.volumesLost")), volumes.join(QStringLiteral(", ")));
    // The choice and name come from the live draft while there is one, and otherwise from the
    // copy. The name is shown cleaned for that file system, as on the format sheet.
    const auto& draft = model_.draft();
    const DriveFormatChoice choice = draft ? draft->choice : draft_.choice;
    const std::string name = draft ? draft->name : draft_.name;
    out.emplace_back(text(QStringLiteral("drives.newFormat")), FileSystemCard::title(choice) +
                                                                   QStringLiteral(" \u00b7 ") +
                                                                   QString::fromStdString(cleaned(choice, name)));
    return out;
}

void DrivesEraseSheet::refresh() {
    const auto& draft = model_.draft();
    if (!draft) return;
    const QString typed = QString::fromStdString(draft->typedName);
    if (field_->text() != typed) field_->setText(typed);
    // Decided anew on each call and in both directions, so editing a matching name locks the
    // button again. The comparison is left to sameName() and uses the live draft for both names.
    erase_->setUnlocked(sameName(draft->typedName, draft->drive.name));
}

// MARK: Result sheet

DrivesFormatResultSheet::DrivesFormatResultSheet(QWidget* host, DrivesModel& model, const DriveFormatResult& result)
    : ModuleSheet(host, 460), done_(new QuietButton(QStringLiteral("detail.done"), {}, 50)) {
    const double inner = 460 - 2 * padding;
    // Success shows the new name, file system and free space; any other kind shows the result's
    // message as a warning.
    if (result.kind == DriveFormatResult::Kind::done) {
        addContent(new SheetHeader(QStringLiteral("checkmark.seal.fill"), QStringLiteral("drives.formatDone")), {});
        addSpacing(18);
        addContent(new FreedLine(QStringLiteral("drives.newFormat"), QString::fromStdString(result.item.name) +
                                                                         QStringLiteral(" \u00b7 ") +
                                                                         FileSystemCard::title(result.choice)),
                   {});
        addSpacing(10);
        // Copied into the painter as a string, so painting does not depend on the result, which is
        // passed in by reference.
        const QString space = freeOf(result.item);
        const QFont font = paint::font(11.5, QFont::Normal, paint::Design::monospaced);
        addContent(new PaintedWidget(QSize(int(inner), int(std::ceil(paint::lineHeight(font)))),
                                     [space, font](QPainter& p, const QRectF& r) {
                                         line(p, r, space, font, paint::secondaryText(), Qt::AlignHCenter);
                                     }),
                   {});
    } else {
        addContent(new SheetHeader(QStringLiteral("xmark.octagon.fill"), QStringLiteral("drives.formatFailed")), {});
        addSpacing(18);
        addContent(
            new WarningRow(QStringLiteral("exclamationmark.triangle.fill"), QString::fromStdString(result.message)),
            {});
    }
    addSpacing(20);
    addContent(done_, {});
    setDefaultButton(done_);
    // Capturing the reference parameter by reference binds to the model itself, so the lambda
    // stays valid after the constructor returns, as long as the model outlives the sheet. The
    // button and a dismissal both tell the model to drop the result.
    setOnDismiss([&model] { model.dismissFormatResult(); });
    connect(done_, &QAbstractButton::clicked, this, [&model] { model.dismissFormatResult(); });
}

} // namespace vuzavo
