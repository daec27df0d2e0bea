/*
 * Builds the sheet that asks before a cleanup and passes the answer to the model. The constructor
 * stacks the parts from top to bottom. The figures panel and the backup notice are painted by
 * lambdas that read the model at each paint, while the warning rows and the reveal button hold
 * state that refresh() sets. A change in the model therefore shows once refresh() has run: it
 * fills or hides the rows and asks the two painted parts for a new paint. Cancel, dismissal and
 * the clean button call into the model; none of these handlers closes the sheet itself.
 */
#include "VuzavoVuzeraz/Contacts/Views/ContactsConfirmSheet.h"

#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsLook.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsSheetPanel.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedWidget.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

namespace vuzavo {

namespace {

constexpr int contentWidth = ContactsConfirmSheet::sheetWidth - 2 * ModuleSheet::padding;
constexpr int noticeHeight = 62;
QFont pathFont() { return paint::font(10.5, QFont::Normal, paint::Design::monospaced); }

// The widget with `top` points above it, both shown and hidden together.
QWidget* spaced(QWidget* widget, int top, Qt::Alignment alignment = {}) {
    // Adding the widget to the layout makes the holder its parent. refresh() relies on that: it
    // hides parentWidget() rather than the row, so the gap above goes along with it and no empty
    // strip stays behind.
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, top, 0, 0);
    layout->addWidget(widget, 0, alignment);
    return holder;
}

} // namespace

// The model's real path is named in one case alone: the model is a fixture while the sandbox is
// not. Otherwise the fixed text is returned without asking the model for its folder.
QString ContactsConfirmSheet::folderText(const ContactsModel& model) {
    if (model.isFixture() && !Sandbox::isFixture()) return QString::fromStdString(model.backupFolder());
    return QStringLiteral("~/Documents/VuzavoVuzeraz Backups");
}

// Both figures come from one counts() call, so they belong to the same state of the model. The
// default locale groups the digits, as in "1,234" for English.
QString ContactsConfirmSheet::afterText(const ContactsModel& model) {
    const auto counts = contacts_look::counts(model);
    return QStringLiteral("%1 \u2192 %2").arg(QLocale().toString(qlonglong(counts.total)),
                                             QLocale().toString(qlonglong(counts.remaining)));
}

ContactsConfirmSheet::ContactsConfirmSheet(QWidget* host, ContactsModel& model)
    : ModuleSheet(host, sheetWidth), model_(model) {
    // Dismissing the sheet takes the same path as the Cancel button, so the model hears of a
    // refusal either way.
    setOnDismiss([this] { model_.cancelCleanup(); });
    addContent(new SheetHeader(QStringLiteral("arrow.triangle.merge"), QStringLiteral("contacts.confirmTitle")), {});
    addSpacing(18);
    // The rows sit at fixed offsets that must add up to panelHeight: 40 for a row, 1 for a
    // divider, 40, 1 and 46 give 128. A row of another height moves the offsets below it and
    // changes that constant too.
    panel_ = new PaintedWidget(QSize(contentWidth, panelHeight), [this](QPainter& p, const QRectF& r) {
        sheet_panel::ground(p, r);
        const auto groups = qint64(model_.selectedSuggestions().size());
        const auto removed = qint64(model_.removedCount());
        sheet_panel::row(p, QRectF(r.left(), 0, r.width(), 40), QStringLiteral("person.2.fill"),
                         countText(QStringLiteral("contacts.confirmGroups"), groups), paint::white(1));
        sheet_panel::divider(p, r, 40);
        sheet_panel::row(p, QRectF(r.left(), 41, r.width(), 40), QStringLiteral("person.fill.xmark"),
                         countText(QStringLiteral("contacts.confirmRemoved"), removed), paint::white(1));
        sheet_panel::divider(p, r, 81);
        sheet_panel::afterRow(p, QRectF(r.left(), 82, r.width(), 46), afterText(model_));
    });
    addContent(panel_, {});
    addSpacing(12);
    notice_ = new PaintedWidget(QSize(contentWidth, noticeHeight), [this](QPainter& p, const QRectF& r) {
        p.fillPath(paint::roundedRect(r, 12), paint::colour(Theme::cyan, 0.08));
        paint::strokeInside(p, r, 12, paint::colour(Theme::cyan, 0.45), 1);
        const QRectF inner = r.adjusted(12, 10, -12, -10);
        const double box = paint::symbolBox(12);
        // The symbol is centred in a column 18 points wide; the text starts 9 points after that
        // column, whatever size the symbol's box has.
        drawSymbol(p, QRectF(inner.left() + (18 - box) / 2, inner.top() + 1, box, box),
                   QStringLiteral("externaldrive.fill.badge.checkmark"), paint::colour(Theme::cyan), SymbolWeight::bold);
        const double left = inner.left() + 18 + 9;
        const QFont title = paint::font(12, QFont::Medium);
        p.setFont(title);
        p.setPen(paint::white(0.92));
        p.drawText(QRectF(left, inner.top(), inner.right() - left, paint::lineHeight(title)),
                   Qt::AlignLeft | Qt::AlignVCenter, text(QStringLiteral("contacts.confirmBackup")));
        // The path on at most two lines, cut in the middle.
        const QFont font = pathFont();
        const QFontMetricsF metrics(font);
        const double width = inner.right() - left;
        const QString path = folderText(model_) + QStringLiteral("/Contacts-Backup-\u2026.vcf");
        QString first = path, second;
        if (metrics.horizontalAdvance(path) > width) {
            // The first line takes as many characters as fit, and at least one, so the loop ends
            // even in a very narrow notice. If 50 of 70 characters fit, the second line gets the
            // remaining 20 and is elided only when those are too wide as well.
            int fits = 1;
            while (fits < path.size() && metrics.horizontalAdvance(path.left(fits + 1)) <= width) ++fits;
            first = path.left(fits);
            second = metrics.elidedText(path.mid(fits), Qt::ElideMiddle, width);
        }
        p.setFont(font);
        p.setPen(paint::colour(Theme::cyan, 0.85));
        const double line = paint::lineHeight(font);
        double y = inner.top() + paint::lineHeight(title) + 3;
        p.drawText(QRectF(left, y, width, line), Qt::AlignLeft | Qt::AlignVCenter, first);
        if (!second.isEmpty()) p.drawText(QRectF(left, y + line, width, line), Qt::AlignLeft | Qt::AlignVCenter, second);
    });
    addContent(notice_, {});
    addSpacing(10);
    // The vCard folder's backup is the cards' own text, notes included; only the fixture's
    // in-memory cards are written from their fields alone.
    if (model_.isFixture()) {
        // Made for a fixture model alone; elsewhere notes_ stays null, so whoever asks for
        // notesWarning() has to check it.
        notes_ = new WarningRow(QStringLiteral("note.text"), text(QStringLiteral("contacts.notesNotBackedUp")));
        addContent(notes_, {});
    }
    // This row and the next start without text. refresh() at the end of the constructor fills or
    // hides them.
    crossings_ = new WarningRow(QStringLiteral("person.2.fill"), {});
    addContent(spaced(crossings_, 6), {});
    deletes_ = new WarningRow(QStringLiteral("person.fill.xmark"), {});
    addContent(spaced(deletes_, 6), {});

    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    cancel_ = new QuietButton(QStringLiteral("confirm.cancel"), {}, 50);
    auto* clean = new GlowButton(QStringLiteral("contacts.clean"), QStringLiteral("arrow.triangle.merge"));
    clean_ = clean;
    row->addWidget(cancel_, 1, Qt::AlignVCenter);
    row->addWidget(clean, 1, Qt::AlignVCenter);
    addSpacing(20);
    addContent(buttons, {});
    reveal_ = new QuietButton(QStringLiteral("contacts.revealBackup"), QStringLiteral("magnifyingglass"), 30);
    addContent(spaced(reveal_, 12, Qt::AlignHCenter), {});
    setCancelButton(cancel_);
    setActionButton(clean_);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.cancelCleanup(); });
    connect(clean_, &QAbstractButton::clicked, this, [this] { model_.confirmCleanup(); });
    connect(reveal_, &QAbstractButton::clicked, this, [this] { model_.revealBackup(); });
    // Comes last because refresh() uses the rows, the reveal button and both painted parts without
    // null checks.
    refresh();
}

QString ContactsConfirmSheet::crossingText(const ContactsModel& model) {
    QStringList lines;
    // The name of the last folder in the path stands for an account with an empty name:
    // "/home/a/Team" gives "Team". Without a slash rfind returns npos, and npos + 1 wraps to 0, so
    // the whole string is used.
    const QString own = QString::fromStdString(model.folder().substr(model.folder().rfind('/') + 1));
    for (const auto& crossing : model.crossAccountMerges()) {
        QStringList accounts;
        for (const std::string& account : crossing.accounts)
            accounts << (account.empty() ? own : QString::fromStdString(account));
        lines << text(QStringLiteral("contacts.crossAccount"),
                      {QString::fromStdString(crossing.name), accounts.join(QStringLiteral(", "))});
    }
    return lines.join(QLatin1Char('\n'));
}

// Safe to repeat: each part is set from the model's present state, not from what the sheet showed
// before. A hidden row keeps its old text, which is replaced before the row is of use again.
void ContactsConfirmSheet::refresh() {
    const QString crossings = crossingText(model_);
    crossings_->parentWidget()->setVisible(!crossings.isEmpty());
    if (!crossings.isEmpty()) crossings_->setText(crossings);
    const auto names = model_.deletedIssueNames();
    deletes_->parentWidget()->setVisible(!names.empty());
    if (!names.empty())
        deletes_->setText(text(QStringLiteral("contacts.deletesNamed"), {contacts_look::deletedNames(names)}));
    // There is something to reveal only once the model knows of a last backup, so the button and
    // its gap stay hidden until then.
    reveal_->parentWidget()->setVisible(model_.lastBackup().has_value());
    panel_->update();
    notice_->update();
}

} // namespace vuzavo
