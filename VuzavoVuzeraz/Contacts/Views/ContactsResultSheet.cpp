/*
 * Builds the sheet that reports a finished or stopped cleanup, adding its blocks once, from top to
 * bottom, in the constructor. The result it is given does not change afterwards and decides which
 * blocks exist; a block that does not apply stays a null pointer. Only two things change later,
 * both in refresh(): the card count, read live from the model, and the backup row, which turns
 * from showing the file to copying its path when the model reports that it could not be shown.
 */
#include "VuzavoVuzeraz/Contacts/Views/ContactsResultSheet.h"

#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsSheetPanel.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedWidget.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QStringList>

namespace vuzavo {

namespace {

constexpr int contentWidth = ContactsResultSheet::sheetWidth - 2 * ModuleSheet::padding;
constexpr int rowHeight = 40;
constexpr int backupHeight = 46;

// The backup row: the file's name, cut in the middle, and the reveal button.
class BackupRow : public QWidget {
public:
    // The size is fixed first because placeButton() works from width() and height(). Setting the
    // parent hands the button to the row, which deletes it with itself.
    BackupRow(QString name, QuietButton* reveal) : name_(std::move(name)), reveal_(reveal) {
        setFixedSize(contentWidth, backupHeight);
        reveal_->setParent(this);
        placeButton();
    }
    // At the trailing end, as wide as its title.
    void placeButton() {
        // Runs again when the title changes, as the hint then differs. The button's left edge also
        // limits the name, so the row is repainted to cut the name anew.
        const QSize hint = reveal_->sizeHint();
        reveal_->setGeometry(width() - 12 - hint.width(), (height() - hint.height()) / 2, hint.width(), hint.height());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.fillPath(paint::roundedRect(r, 12), paint::colour(Theme::cyan, 0.08));
        paint::strokeInside(p, r, 12, paint::colour(Theme::cyan, 0.45), 1);
        const double box = paint::symbolBox(12);
        drawSymbol(p, QRectF(12, r.center().y() - box / 2, box, box),
                   QStringLiteral("externaldrive.fill.badge.checkmark"), paint::colour(Theme::cyan),
                   SymbolWeight::bold);
        const double left = 12 + box + 9;
        const double room = std::max(0.0, reveal_->x() - 6 - left);
        const QFont font = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
        p.setFont(font);
        p.setPen(paint::colour(Theme::cyan, 0.9));
        p.drawText(QRectF(left, 0, room, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(name_, Qt::ElideMiddle, room));
    }

private:
    QString name_;
    QuietButton* reveal_;
};

} // namespace

// Must agree with the offsets in the panel's painter: two rows and a divider make 2 * 40 + 1 = 81,
// and a skipped row adds its own divider and 40 more, 122 in all.
int ContactsResultSheet::panelHeight(const ContactsResult& result) {
    return 2 * rowHeight + 1 + (result.skippedGroups >= 1 ? 1 + rowHeight : 0);
}

QString ContactsResultSheet::removedText(const ContactsResult& result) {
    // Removed cards are deleted from the address book, not moved to any Trash; the backup written
    // first is where they can still be found.
    const bool kept = result.backup && result.removedContacts >= 1;
    return countText(kept ? QStringLiteral("contacts.resultRemovedKept") : QStringLiteral("contacts.resultRemoved"),
                     result.removedContacts);
}

QString ContactsResultSheet::backupName(const ContactsResult& result) {
    if (!result.backup) return {};
    const std::string& path = *result.backup;
    // Without a slash rfind() gives npos, and npos + 1 wraps to 0, so the whole string is kept;
    // "/a/b.vcf" gives "b.vcf".
    return QString::fromStdString(path.substr(path.rfind('/') + 1));
}

ContactsResultSheet::ContactsResultSheet(QWidget* host, ContactsModel& model, ContactsResult result)
    : ModuleSheet(host, sheetWidth), model_(model), result_(std::move(result)) {
    QStringList unreadable;
    for (const std::string& file : result_.unreadableFiles) unreadable << QString::fromStdString(file);
    const QString unreadableNames = unreadable.join(QStringLiteral(", "));
    if (result_.stopped()) {
        // A run that stopped says so first, never under the line of a finished one.
        stoppedTitle_ =
            new SheetHeader(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("contacts.stoppedTitle"));
        addContent(stoppedTitle_, {});
        addSpacing(12);
    }
    // This branch shows the warning alone, so after_, panel_, backupRow_, reveal_ and unshown_
    // stay null and refresh() has to test for them.
    if (result_.backupFailed || (!result_.backup && !unreadable.isEmpty())) {
        // A file that cannot be read is named as the cause; the backup is blamed only for itself.
        failed_ = new WarningRow(QStringLiteral("exclamationmark.triangle.fill"),
                                 result_.backupFailed
                                     ? text(QStringLiteral("contacts.backupFailed"))
                                     : text(QStringLiteral("contacts.unreadableStopped"), {unreadableNames}));
        addContent(failed_, {});
    } else {
        // A run with a reason gets that reason in place of the line with the current card count;
        // the counts panel below is added in both cases.
        if (!result_.stopReason.empty()) {
            failed_ = new WarningRow(
                QStringLiteral("exclamationmark.triangle.fill"),
                text(QStringLiteral("contacts.stoppedWhy"), {QString::fromStdString(result_.stopReason)}));
            addContent(failed_, {});
        } else {
            after_ = new FreedLine(QStringLiteral("contacts.after"), {});
            addContent(after_, {});
        }
        addSpacing(12);
        // The painter runs at each repaint and reads result_ through this, while the height is
        // worked out once here; they agree as long as result_ stays as it is.
        panel_ = new PaintedWidget(QSize(contentWidth, panelHeight(result_)), [this](QPainter& p, const QRectF& r) {
            sheet_panel::ground(p, r);
            sheet_panel::row(p, QRectF(r.left(), 0, r.width(), rowHeight), QStringLiteral("person.2.fill"),
                             countText(QStringLiteral("contacts.resultMerged"), result_.mergedGroups), paint::white(1));
            sheet_panel::divider(p, r, rowHeight);
            sheet_panel::row(p, QRectF(r.left(), rowHeight + 1, r.width(), rowHeight),
                             QStringLiteral("person.fill.xmark"), removedText(result_), paint::white(1));
            if (result_.skippedGroups >= 1) {
                // The second row ends at 40 + 1 + 40 = 81, where this divider lies; the third row
                // starts at 82 and ends at 122, the height panelHeight() gives.
                sheet_panel::divider(p, r, 2 * rowHeight + 1);
                sheet_panel::row(p, QRectF(r.left(), 2 * rowHeight + 2, r.width(), rowHeight),
                                 QStringLiteral("exclamationmark.triangle.fill"),
                                 countText(QStringLiteral("contacts.resultSkipped"), result_.skippedGroups),
                                 paint::colour(Theme::magenta));
            }
        });
        addContent(panel_, {});
        // Unreadable files reach this point only together with a backup, since without one the
        // branch above took them.
        if (!unreadable.isEmpty()) {
            leftOut_ = new WarningRow(QStringLiteral("exclamationmark.triangle.fill"),
                                      text(unreadable.size() == 1 ? QStringLiteral("contacts.leftOut.one")
                                                                  : QStringLiteral("contacts.leftOut"),
                                           {unreadableNames}));
            addSpacing(10);
            addContent(leftOut_, {});
        }
        if (result_.backup) {
            reveal_ = new QuietButton(QStringLiteral("contacts.revealBackup"), QStringLiteral("magnifyingglass"), 28);
            connect(reveal_, &QAbstractButton::clicked, this, [this] {
                // Decided at each click: isVisibleTo() asks whether the warning would show along
                // with the sheet, so the hidden box around it makes this false until refresh()
                // shows the box.
                if (unshown_->isVisibleTo(this))
                    QGuiApplication::clipboard()->setText(QString::fromStdString(*result_.backup));
                else
                    model_.revealBackup();
            });
            backupRow_ = new BackupRow(backupName(result_), reveal_);
            addSpacing(12);
            addContent(backupRow_, {});
            // Shown when no file manager could show the backup: its path, which the button
            // then copies.
            unshown_ = new WarningRow(QStringLiteral("exclamationmark.triangle.fill"),
                                      text(QStringLiteral("contacts.noFileManager"),
                                           {PathFormat::shortPath(QString::fromStdString(*result_.backup))}));
            // The box holds the 10 points of space above the warning, so that gap is hidden along
            // with it; a spacing added to the sheet would stay.
            auto* unshownBox = new QWidget;
            auto* unshownLayout = new QVBoxLayout(unshownBox);
            unshownLayout->setContentsMargins(0, 10, 0, 0);
            unshownLayout->addWidget(unshown_);
            unshownBox->setFixedWidth(contentWidth);
            unshownBox->hide();
            addContent(unshownBox, {});
        }
    }
    done_ = new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark"));
    addSpacing(20);
    addContent(done_, {});
    setDefaultButton(done_);
    // The sheet does not close itself: it tells the model, and the view takes it down once the
    // model holds no result.
    connect(done_, &QAbstractButton::clicked, this, [this] { model_.dismissResult(); });
    refresh();
}

void ContactsResultSheet::refresh() {
    if (after_) after_->setValue(countText(QStringLiteral("contacts.count"), model_.contactCount()));
    // Compared with this result's own path, so a report about another file changes nothing. The
    // visibility test lets the switch happen once.
    if (unshown_ && model_.unshownBackup() == result_.backup && !unshown_->isVisibleTo(this)) {
        unshown_->parentWidget()->show();
        reveal_->setTitleKey(QStringLiteral("contacts.copyPath"));
        reveal_->setSymbol(QStringLiteral("doc.on.doc.fill"));
        // The new title has another width, so the button is placed again. The field is a plain
        // QWidget because BackupRow is known only in this .cpp; nothing else is stored in it,
        // which the cast relies on.
        if (auto* row = static_cast<BackupRow*>(backupRow_)) row->placeButton();
    }
}

} // namespace vuzavo
