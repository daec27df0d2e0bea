/*
 * Shows the two screens that stand in for the contact lists: one that explains why no cards can be
 * read and offers a button, and one for the time the cards load. On the first, the status given to
 * setStatus(), together with the model's folder, decides the button, the message and the symbol.
 * The message is painted by the screen itself between two child widgets, so place() and
 * paintEvent() must measure it alike; both go through messageRect(). The loading screen depends on
 * no model and has a fixed symbol and caption.
 */
#include "VuzavoVuzeraz/Contacts/Views/ContactsPermission.h"

#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Effects/Views/MiniDaziru.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedWidget.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>

namespace vuzavo {

namespace {

constexpr int swirlSize = 280;
constexpr int loadingSize = 300;
constexpr int buttonWidth = 300;
// The wrapping width for both measuring and drawing. If the two differed, the lines could break
// differently and the text could run into the button.
constexpr double messageWidth = 420;
QFont messageFont() { return paint::font(17, QFont::Medium, paint::Design::rounded); }
QFont captionFont() { return paint::font(11, QFont::DemiBold, paint::Design::monospaced); }

// A large gradient symbol for the middle of a swirl.
PaintedWidget* centreSymbol(double fontSize, std::function<QString()> symbol, bool glow) {
    // The widget is 30 points larger than the symbol, which leaves 15 on each side where the glow
    // can spread.
    const int side = int(paint::symbolBox(fontSize)) + 30;
    // The symbol's name is asked for at each paint, not stored, so a change of status shows after
    // a plain update().
    return new PaintedWidget(QSize(side, side), [fontSize, symbol = std::move(symbol), glow](QPainter& p, const QRectF& r) {
        const double box = paint::symbolBox(fontSize);
        const QRectF icon(r.center().x() - box / 2, r.center().y() - box / 2, box, box);
        auto draw = [&](QPainter& painter) {
            drawSymbol(painter, icon, symbol(), paint::gradient(Theme::spectrumDiagonal(), icon), SymbolWeight::semibold);
        };
        if (glow)
            paint::withShadow(p, r, paint::colour(Theme::cyan, 0.8), 14, {}, draw);
        else
            draw(p);
    });
}

} // namespace

ContactsPermission::ContactsPermission(ContactsModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      swirl_(new MiniDaziru(ScanPhase::ready, swirlSize, centreSymbol(38, [this] { return symbol(); }, true), this)),
      button_(new GlowButton(QStringLiteral("contacts.permButton"), QStringLiteral("person.crop.circle.badge.checkmark"),
                             this)) {
    // Has to be set before setStatus() below, which repaints this widget.
    centre_ = swirl_->center();
    // A failed read offers the same button; the model tries the read again then.
    connect(button_, &QAbstractButton::clicked, this, [this] { model_.grantAccess(); });
    // Gives the button and the layout their first state from the initial status.
    setStatus(status_);
}

// An undetermined status has two meanings, told apart by the folder. With a folder named, there is
// no address book to be found in it; with none named, access has yet to be asked for.
bool ContactsPermission::noAddressBook() const {
    return status_ == ContactsAuthorizationStatus::notDetermined && !model_.folder().empty();
}

// The status is stored first because noAddressBook() reads it. An undetermined status without a
// folder offers the permission button, one with a folder offers to look again, and other statuses
// offer a retry. The last two share the arrow symbol.
void ContactsPermission::setStatus(ContactsAuthorizationStatus status) {
    status_ = status;
    const bool asking = status == ContactsAuthorizationStatus::notDetermined && !noAddressBook();
    button_->setTitleKey(asking           ? QStringLiteral("contacts.permButton")
                         : noAddressBook() ? QStringLiteral("contacts.lookAgain")
                                           : QStringLiteral("contacts.permRetry"));
    button_->setSymbol(asking ? QStringLiteral("person.crop.circle.badge.checkmark") : QStringLiteral("arrow.clockwise"));
    centre_->update();
    // The new message may have another number of lines, which moves the swirl and the button. The
    // update after it is needed because the message is painted by this widget.
    place();
    update();
}

QString ContactsPermission::messageKey() const {
    if (noAddressBook()) return QStringLiteral("contacts.noBook");
    return status_ == ContactsAuthorizationStatus::notDetermined ? QStringLiteral("contacts.permMessage")
                                                                 : QStringLiteral("contacts.permDenied");
}

// A refused folder is reported first, whatever the status, so its message wins over the one for a
// missing address book.
QString ContactsPermission::message() const {
    const QString folder = QString::fromStdString(model_.folder());
    if (model_.folderRefused()) return text(QStringLiteral("contacts.folderRelative"), {folder});
    // No folder there: where the address book is looked for, and how to give one.
    if (noAddressBook()) return text(messageKey(), {PathFormat::shortPath(folder)});
    // The folder is named, so the user knows whose permissions to change, or which folder is read.
    if (status_ != ContactsAuthorizationStatus::notDetermined && !folder.isEmpty())
        return text(QStringLiteral("contacts.permDeniedAt"), {folder});
    if (!folder.isEmpty())
        return text(messageKey()) + QLatin1Char('\n') + text(QStringLiteral("contacts.folderShown"), {folder});
    return text(messageKey());
}

QString ContactsPermission::symbol() const {
    if (noAddressBook()) return QStringLiteral("person.crop.circle.badge.questionmark.fill");
    return status_ == ContactsAuthorizationStatus::notDetermined ? QStringLiteral("person.2.fill")
                                                                 : QStringLiteral("lock.fill");
}

// The rectangle starts at height 0, and paintEvent() moves it below the swirl. The height is
// rounded up so that the last line is not cut by a fraction.
QRectF ContactsPermission::messageRect() const {
    const QRectF bounds = QFontMetricsF(messageFont())
                              .boundingRect(QRectF(0, 0, messageWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap,
                                            message());
    return {(width() - messageWidth) / 2, 0, messageWidth, std::ceil(bounds.height())};
}

void ContactsPermission::place() {
    const QRectF message = messageRect();
    const double total = swirlSize + 20 + message.height() + 20 + GlowButton::fixedHeight;
    // Centres swirl, message and button as one block, but never closer than 40 to the top. For a
    // block 412 high, a height of 700 gives 144; a height of 450 would give 19, so 40 is used and
    // the block reaches further down.
    const int top = int(std::max(40.0, (height() - total) / 2));
    swirl_->setGeometry((width() - swirlSize) / 2, top, swirlSize, swirlSize);
    button_->setGeometry((width() - buttonWidth) / 2, int(top + swirlSize + 20 + message.height() + 20), buttonWidth,
                         GlowButton::fixedHeight);
}

void ContactsPermission::resizeEvent(QResizeEvent*) { place(); }

void ContactsPermission::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF message = messageRect();
    // QRect::bottom() is the last row inside the rectangle, hence the 1. With the swirl at 144 it
    // is 423, and the text starts at 444, which is the 144 + 280 + 20 that place() reckons with.
    message.moveTop(swirl_->geometry().bottom() + 1 + 20);
    p.setFont(messageFont());
    p.setPen(paint::white(0.9));
    // The local rectangle hides the method of the same name, so the text is fetched through
    // `this`.
    paint::drawWrapped(p, message, Qt::AlignHCenter | Qt::TextWordWrap, this->message());
}

ContactsLoading::ContactsLoading(QWidget* parent)
    : QWidget(parent),
      swirl_(new MiniDaziru(ScanPhase::scanning, loadingSize,
                            centreSymbol(34, [] { return QStringLiteral("person.2.fill"); }, false), this)) {}

void ContactsLoading::resizeEvent(QResizeEvent*) {
    // The caption's height counts in the block, so swirl and caption are centred together. The 18
    // is the gap that paintEvent() leaves above the caption.
    const double total = loadingSize + 18 + paint::lineHeight(captionFont());
    swirl_->setGeometry((width() - loadingSize) / 2, int((height() - total) / 2), loadingSize, loadingSize);
}

void ContactsLoading::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFont font = captionFont();
    p.setFont(font);
    p.setPen(paint::colour(Theme::cyan, 0.85));
    p.drawText(QRectF(0, swirl_->geometry().bottom() + 1 + 18, width(), paint::lineHeight(font)), Qt::AlignHCenter,
               paint::upper(text(QStringLiteral("contacts.loading"))));
}

} // namespace vuzavo
