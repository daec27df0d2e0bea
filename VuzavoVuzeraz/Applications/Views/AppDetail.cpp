/*
 * Builds the side panel of one application and keeps it in step with the model. DetailHeader
 * paints the icon and the facts by hand and reads the application through a callback to current(),
 * so each paint uses the newest data. Below it the constructor lays out either a centred note, and
 * stops there, or the leftover list with its buttons. After that the model's change signal leads
 * to refresh(), which reads every state anew, while clicks go back to the model as requests. The
 * header measures and paints from the same line-breaking helpers, which therefore have to change
 * together.
 */
#include "VuzavoVuzeraz/Applications/Views/AppDetail.h"

#include "VuzavoVuzeraz/Applications/AppFormat.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/AppBadges.h"
#include "VuzavoVuzeraz/Applications/Views/AppIcon.h"
#include "VuzavoVuzeraz/Applications/Views/AppsConfirmSheet.h"
#include "VuzavoVuzeraz/Applications/Views/CircleButton.h"
#include "VuzavoVuzeraz/Applications/Views/LeftoverList.h"
#include "VuzavoVuzeraz/Applications/Views/ValueLabel.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/Spinner.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace vuzavo {

using daziru::uninstall::InstalledApp;

namespace {

constexpr double iconSide = 68;
constexpr double headerSpacing = 14;
// Sets both the size of the close button and the width that room() keeps free for it, so that the
// texts do not run under the button.
constexpr double closeSide = 26;
constexpr double factsSpacing = 10;
QFont nameFont() { return paint::font(20, QFont::DemiBold, paint::Design::rounded); }
QFont identifierFont() { return paint::font(9.5, QFont::Normal, paint::Design::monospaced); }
QFont factsFont() { return paint::font(11, QFont::Medium, paint::Design::monospaced); }
QFont lastUsedFont() { return paint::font(10.5, QFont::Normal); }

// Icon and facts; the close button is a child at the trailing top corner. The name, the
// identifier and the version are shown whole, on further lines where one is too short; the
// tooltip says them too.
class DetailHeader : public QWidget {
public:
    DetailHeader(AppsModel& model, std::function<const InstalledApp&()> app, QWidget* close, QWidget* parent)
        : QWidget(parent), model_(model), app_(std::move(app)), close_(close) {
        // The button comes without a parent, so this makes the header its owner. fitHeight() below
        // already calls app_, which means the panel's model and application must be set before the
        // header is created.
        close_->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        fitHeight();
    }

    // The room of the name and facts lines: from the icon to the close button.
    double room() const { return std::max(0.0, width() - closeSide - headerSpacing - (iconSide + headerSpacing)); }

    // The full version where the catalogue has one with epoch and revision.
    QString versionText() const {
        const InstalledApp& app = app_();
        if (!app.version) return {};
        // The package version is added only when it says more: "2.1" with a package version
        // "1:2.1-3" gives the full text, while an equal or absent one gives the short text.
        const bool full = app.packageVersion && *app.packageVersion != *app.version;
        return full ? text(QStringLiteral("apps.versionFull"),
                           {QString::fromStdString(*app.version), QString::fromStdString(*app.packageVersion)})
                    : text(QStringLiteral("apps.version"), {QString::fromStdString(*app.version)});
    }

    // The version on as many lines as it needs (at most four); the size after its last line
    // when it fits there, else on a line of its own.
    AppDetail::Facts facts(double room) const {
        const InstalledApp& app = app_();
        AppDetail::Facts shown;
        shown.size = AppFormat::size(app.sizeOnDisk);
        shown.sizeWidth = paint::textWidth(shown.size, factsFont());
        const QString version = versionText();
        if (version.isEmpty()) return shown;
        // With a room of 200 and a size 50 wide, a version 120 wide needs 120 + 10 + 50 = 180 and
        // shares its line. One 250 wide is wrapped.
        if (paint::textWidth(version, factsFont()) + factsSpacing + shown.sizeWidth <= room) {
            shown.version = {version};
        } else {
            shown.version = paint::wrapLines(version, factsFont(), room, 4, QTextOption::WrapAnywhere);
        }
        // The size follows the last version line if it can. In a room of 200, with a last line of
        // 50 and a size of 50, it starts at 60 on that line; with a last line of 170 it would need
        // 230, so it gets the next line, from 0.
        const double last = paint::textWidth(shown.version.back(), factsFont());
        if (last + factsSpacing + shown.sizeWidth <= room) {
            shown.sizeLine = int(shown.version.size()) - 1;
            shown.sizeLeft = last + factsSpacing;
        } else {
            shown.sizeLine = int(shown.version.size());
        }
        return shown;
    }
    AppDetail::Facts facts() const { return facts(room()); }

    // The name at its size, shrunk down to 0.7 of it, and on further lines (at most three) when
    // even that is too wide.
    struct Name {
        // The font the lines were broken for; drawing them in another would make them too wide or
        // too narrow.
        QFont font;
        QStringList lines;
    };
    Name name(double room) const {
        const QString whole = QString::fromStdString(app_().name);
        const QFont least = [] {
            QFont f = nameFont();
            f.setPointSizeF(f.pointSizeF() * 0.7);
            return f;
        }();
        // The smallest size is tried first, so paint::fit is asked only about names that fit one
        // line at 0.7. That factor must be the same here and in the font above, or a name could
        // fall between the two cases.
        if (paint::textWidth(whole, least) > room) return {least, paint::wrapLines(whole, least, room, 3)};
        const paint::FittedText fitted = paint::fit(whole, nameFont(), room, 0.7);
        return {fitted.font, {fitted.text}};
    }
    QStringList identifier(double room) const {
        const InstalledApp& app = app_();
        if (!app.bundleIdentifier) return {};
        // Identifiers rarely hold spaces, so they may break between any two characters. Without an
        // identifier the list is empty and takes no height.
        return paint::wrapLines(QString::fromStdString(*app.bundleIdentifier), identifierFont(), room, 3,
                                QTextOption::WrapAnywhere);
    }

    // What a line of the name in a taller face (Thai) adds to the font's own line.
    static double taller(const QString& line, const QFont& font) {
        // Both heights are of the same font, so an ordinary line adds nothing and only a line
        // needing a taller face adds the difference. textHeight() and paintEvent() both add it,
        // which keeps the lines below from overlapping.
        return paint::lineHeight(line, font) - paint::lineHeight(font);
    }

    double textHeight(double room) const {
        const InstalledApp& app = app_();
        const Name shownName = name(room);
        // Follows the steps of paintEvent(). With a name line of 24 points, three lines take 3 *
        // 24 * 0.85 = 61.2; a single line would give 20.4 and is raised to the full 24 below.
        double h = double(shownName.lines.size()) * paint::lineHeight(nameFont()) * 0.85;
        h = std::max(h, paint::lineHeight(nameFont()));
        for (const QString& line : shownName.lines) h += taller(line, shownName.font);
        for (const QString& line : identifier(room)) {
            (void)line;
            h += 4 + paint::lineHeight(identifierFont());
        }
        const AppDetail::Facts shown = facts(room);
        // The size is on the last version line or the one after it, so its index plus one counts
        // all the facts lines. One line is counted even without a version, for the size alone.
        h += double(std::max<int>(1, shown.sizeLine + 1)) * (4 + paint::lineHeight(factsFont()));
        if (app.lastUsedDate) h += 4 + paint::lineHeight(lastUsedFont());
        // The width need not be asked: fitted() keeps at least one badge when there are any, so
        // the row is needed however narrow the header is.
        if (!AppBadges::entries(app).empty()) h += 4 + 16;
        return h;
    }

    // Follows the width: the lines the texts need.
    void fitHeight() {
        // Rounded up so that no part of the last row is lost: 81.2 gives 82, while a text of 60
        // leaves the icon's 68.
        const int h = int(std::ceil(std::max(iconSide, textHeight(room()))));
        // Setting the height causes another resize, which calls this again. The height depends on
        // the width and the texts, so the second pass finds it unchanged and the test ends the
        // round.
        if (h != height()) setFixedHeight(h);
        const InstalledApp& app = app_();
        QStringList whole{QString::fromStdString(app.name)};
        if (app.bundleIdentifier) whole << QString::fromStdString(*app.bundleIdentifier);
        if (const QString version = versionText(); !version.isEmpty()) whole << version;
        setToolTip(whole.join(QLatin1Char('\n')));
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The button is in no layout, so each new width has to move it back to the trailing
        // corner.
        close_->move(width() - close_->width(), 0);
        fitHeight();
    }

    void paintEvent(QPaintEvent*) override {
        const InstalledApp& app = app_();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF icon(0, 0, iconSide, iconSide);
        const auto file = model_.icon(app);
        paint::withShadow(p, icon, paint::colour(Theme::violet, 0.6), 12, {0, 0},
                          [&](QPainter& q) { AppIcon::paint(q, icon, file); });
        const double x = iconSide + headerSpacing;
        const double room = this->room();
        double y = 0;
        // Hands out the next line and moves y past it and a gap of 4. The calls below therefore
        // have to come in the order of the lines on screen, and y ends where the badges begin.
        auto line = [&](double height) {
            const QRectF r(x, y, room, height);
            y += r.height() + 4;
            return r;
        };
        const Name shownName = name(room);
        p.setFont(shownName.font);
        p.setPen(Qt::white);
        if (shownName.lines.size() == 1) {
            const QString& whole = shownName.lines.front();
            p.drawText(line(paint::lineHeight(nameFont()) + taller(whole, shownName.font)),
                       Qt::AlignVCenter | Qt::AlignLeft, whole);
        } else {
            // Lines of the shrunk name, closer together than the full size's line.
            const double step = paint::lineHeight(nameFont()) * 0.85;
            // line() adds 4 after each rectangle, so 4 is taken off first and the lines advance by
            // exactly the step: at 20.4 the rectangle is 16.4 high and the next one starts 20.4
            // lower.
            for (const QString& part : shownName.lines)
                p.drawText(line(step - 4 + taller(part, shownName.font)), Qt::AlignVCenter | Qt::AlignLeft, part);
        }
        p.setFont(identifierFont());
        p.setPen(paint::secondaryText());
        for (const QString& part : identifier(room))
            p.drawText(line(paint::lineHeight(identifierFont())), Qt::AlignVCenter | Qt::AlignLeft, part);
        const AppDetail::Facts shown = facts(room);
        p.setFont(factsFont());
        QRectF factsRect;
        for (int i = 0; i <= std::max(0, shown.sizeLine); ++i) {
            factsRect = line(paint::lineHeight(factsFont()));
            if (i < int(shown.version.size())) {
                p.setPen(paint::white(0.7));
                p.drawText(factsRect, Qt::AlignVCenter | Qt::AlignLeft, shown.version[i]);
            }
        }
        p.setPen(paint::colour(Theme::cyan, 0.9));
        // The size starts after the version text on a shared line, or at the left edge on its own.
        // The extra point leaves some slack beyond the measured width.
        p.drawText(QRectF(factsRect.left() + shown.sizeLeft, factsRect.top(), shown.sizeWidth + 1, factsRect.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, shown.size);
        if (app.lastUsedDate) {
            const QRectF used = line(paint::lineHeight(lastUsedFont()));
            const double box = paint::symbolBox(9);
            drawSymbol(p, QRectF(used.left(), used.center().y() - box / 2, box, box), QStringLiteral("clock"),
                       paint::white(0.5), SymbolWeight::semibold);
            p.setFont(lastUsedFont());
            p.setPen(paint::secondaryText());
            p.drawText(used.adjusted(box + 4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       AppFormat::lastUsed(*app.lastUsedDate));
        }
        // Uses the y left by the last line, so an application without a last use has its badges
        // directly under the facts.
        AppBadges::paint(p, QPointF(x, y), app, room);
    }

private:
    AppsModel& model_;
    // A callback instead of a reference, because the application it returns can change from the
    // panel's copy to the model's entry and back.
    std::function<const InstalledApp&()> app_;
    QWidget* close_;
};

// A line of text centred in all the room it gets (the protected note and the empty state).
// Why the application stays: a package others need names (some of) them.
QString protectedNote(const InstalledApp& app) {
    using daziru::uninstall::RemovalBlocker;
    const auto blocker = app.removalBlocker();
    if (blocker == RemovalBlocker::systemPackage) return text(QStringLiteral("apps.systemPackageNote"));
    if (blocker == RemovalBlocker::requiredByPackages) {
        QStringList names;
        // At most three names are listed and the rest are counted: with five packages, three names
        // are followed by the "more" text with 2. The locale then joins them with its own
        // separators.
        for (std::size_t i = 0; i < app.requiredBy.size() && i < 3; ++i) {
            names << QString::fromStdString(app.requiredBy[i]);
        }
        if (app.requiredBy.size() > 3) {
            names << text(QStringLiteral("apps.andMore"), {QString::number(app.requiredBy.size() - 3)});
        }
        return text(QStringLiteral("apps.requiredByNote"), {QLocale().createSeparatedList(names)});
    }
    // Covers the remaining cases, also an application that reports neither of the two blockers
    // above.
    return text(QStringLiteral("apps.protectedNote"));
}

// Symbol and text are measured together and centred as one block. In a width of 300, a symbol of
// 14, a gap of 8 and a text of 100 make 122, so the symbol starts at 89 and the text at 111.
// Without a symbol, box and gap are 0 and the text is centred alone.
class CentredNote : public QWidget {
public:
    CentredNote(const QString& symbol, const QString& shown, const QFont& font, double opacity)
        : symbol_(symbol), text_(shown), font_(font), opacity_(opacity) {
        // Mouse events go through to the widget below, as the note has nothing to click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double box = symbol_.isEmpty() ? 0 : paint::symbolBox(11);
        const double gap = symbol_.isEmpty() ? 0 : 8;
        const double w = box + gap + paint::textWidth(text_, font_);
        const double x = (width() - w) / 2;
        const double cy = height() / 2.0;
        if (!symbol_.isEmpty()) {
            drawSymbol(p, QRectF(x, cy - box / 2, box, box), symbol_, paint::white(opacity_), SymbolWeight::bold);
        }
        p.setFont(font_);
        p.setPen(paint::white(opacity_));
        p.drawText(QRectF(x + box + gap, 0, w - box - gap + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
    }

private:
    QString symbol_;
    QString text_;
    QFont font_;
    double opacity_;
};

// Progress over "apps.searching", centred.
QWidget* searchingState() {
    // Made without a parent; the stacked widget it is added to becomes its owner.
    auto* state = new QWidget;
    auto* layout = new QVBoxLayout(state);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(new Spinner(paint::colour(Theme::cyan), Spinner::smallSize), 0, Qt::AlignHCenter);
    auto* label = new ValueLabel(paint::font(12, QFont::Normal), paint::secondaryText());
    label->setText(text(QStringLiteral("apps.searching")));
    layout->addWidget(label);
    layout->addStretch(1);
    return state;
}

} // namespace

// The cast holds because the constructor puts a DetailHeader in header_ and nothing replaces it.
// The member is a plain QWidget because that class is known in this file alone.
AppDetail::Facts AppDetail::facts() const { return static_cast<const DetailHeader*>(header_)->facts(); }

double AppDetail::factsRoom() const { return static_cast<const DetailHeader*>(header_)->room(); }

AppDetail::AppDetail(AppsModel& model, InstalledApp app, QWidget* parent)
    : QWidget(parent), model_(model), app_(std::move(app)),
      close_(new CircleButton(QStringLiteral("xmark"), closeSide, 10, QStringLiteral("detail.done"))) {
    header_ = new DetailHeader(
        model_, [this]() -> const InstalledApp& { return current(); }, close_, this);
    connect(close_, &QAbstractButton::clicked, this, [this] { model_.closeDetail(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 26, 22, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);

    // A protected application gets the note and nothing else. The list, button and label members
    // then stay null and the change signal is not connected, so any method using those members
    // must test for this case first, as refresh() and setRevealer() do.
    if (isProtected()) {
        layout->addWidget(new CentredNote(QStringLiteral("lock.fill"), protectedNote(app_),
                                          paint::font(12, QFont::Medium), 0.6),
                          1);
        return;
    }

    // List header.
    layout->addSpacing(20);
    auto* listHeader = new QHBoxLayout;
    listHeader->setSpacing(0);
    listHeader->addWidget(new Caption(QStringLiteral("apps.leftovers"), paint::white(0.6)));
    listHeader->addStretch(1);
    count_ = new ValueLabel(paint::font(11, QFont::Normal, paint::Design::monospaced), paint::secondaryText());
    count_->setAlignment(Qt::AlignRight);
    listHeader->addWidget(count_);
    layout->addLayout(listHeader);

    // The list in its three states.
    layout->addSpacing(6);
    states_ = new QStackedWidget;
    // The order of the pages is their index in refresh(): 0 searching, 1 nothing found, 2 the
    // list.
    states_->addWidget(searchingState());
    states_->addWidget(new CentredNote({}, text(QStringLiteral("apps.noLeftovers")), paint::font(12.5, QFont::Normal), 0.45));
    list_ = new LeftoverList(model_, app_);
    states_->addWidget(list_);
    layout->addWidget(states_, 1);

    layout->addSpacing(12);
    // A locked application says why before the button that could not take it.
    lockedBox_ = new QWidget;
    auto* lockedLayout = new QVBoxLayout(lockedBox_);
    lockedLayout->setContentsMargins(0, 0, 0, 10);
    // Starts without text, in a hidden box; refresh() fills in the reason and shows the box when
    // there is one.
    locked_ = new WarningRow(QStringLiteral("lock.fill"), {});
    lockedLayout->addWidget(locked_);
    lockedBox_->hide();
    layout->addWidget(lockedBox_);
    uninstall_ = new GlowButton(QStringLiteral("apps.uninstall"), QStringLiteral("tornado"));
    // The application is looked up at the click, not when the panel was built, so the request
    // carries what the model holds by then.
    connect(uninstall_, &QAbstractButton::clicked, this,
            [this] { model_.request(AppsOperation::uninstall, {current()}); });
    layout->addWidget(uninstall_);

    layout->addSpacing(10);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    reset_ = new QuietButton(QStringLiteral("apps.reset"), QStringLiteral("arrow.counterclockwise"), 34);
    connect(reset_, &QAbstractButton::clicked, this, [this] { model_.request(AppsOperation::reset, {current()}); });
    footer->addWidget(reset_);
    footer->addStretch(1);
    total_ = new ValueLabel(paint::font(13, QFont::Medium, paint::Design::monospaced), paint::white(0.9));
    total_->setAlignment(Qt::AlignRight);
    footer->addWidget(total_);
    layout->addLayout(footer);
    layout->addSpacing(16);

    // Connected last, because refresh() uses the widgets made above. The direct call then fills
    // them in without waiting for the first change.
    connect(&model_, &AppsModel::changed, this, &AppDetail::refresh);
    refresh();
}

// Takes the model's entry only while the focus is still on the same URL; with no focus or another
// application in focus, the panel's own copy stands in. The reference may lead into the model, so
// it is for use at once and not for keeping across a change.
const InstalledApp& AppDetail::current() const {
    const InstalledApp* focused = model_.focused();
    return focused && focused->url == app_.url ? *focused : app_;
}

// Asks about the panel's own copy, not current(), so that a catalogue update does not give a panel
// built without a list the answer of one that has it.
bool AppDetail::isProtected() const { return isProtectedApp(app_); }

AppDetail::Shows AppDetail::shows() const {
    if (isProtected()) return Shows::protectedNote;
    const auto found = model_.leftovers().find(app_.url);
    // No entry means that no result has come yet, while an entry with nothing in it means that the
    // search found nothing. Treating both alike would show "none found" during a search.
    if (found == model_.leftovers().end()) return Shows::searching;
    return found->second.empty() ? Shows::empty : Shows::list;
}

QString AppDetail::countText() const {
    const auto found = model_.leftovers().find(app_.url);
    if (found == model_.leftovers().end()) return {};
    // A finished search with no results still gives a text, for 0 items; only a missing entry
    // leaves the count blank.
    return vuzavo::countText(QStringLiteral("items.count"), qint64(found->second.size()));
}

std::int64_t AppDetail::removalTotal() const {
    // What the confirmation would count: the application with its entries and icons, and the
    // chosen leftovers the run may take; nothing of an application that cannot move.
    return model_.uninstallSize(current());
}

QString AppDetail::lockedText() const {
    // A protected application gives no text here, since its note already fills the panel.
    // Otherwise the reason comes from the plan of the same operation that the uninstall button
    // asks for.
    if (isProtected() || !model_.moveBlock(current())) return {};
    return AppsConfirmSheet::cannotMoveNote(model_.planEntry(AppsOperation::uninstall, current()));
}

void AppDetail::setRevealer(std::function<void(const std::string& path)> reveal) {
    // A protected panel has no list, and the callback is then dropped.
    if (list_) list_->setRevealer(std::move(reveal));
}

void AppDetail::refresh() {
    // Done before the protected case returns, since the header is there in both layouts. It only
    // schedules a repaint, which reads the application again.
    header_->update();
    if (isProtected()) return;
    const Shows state = shows();
    states_->setCurrentIndex(state == Shows::searching ? 0 : state == Shows::empty ? 1 : 2);
    count_->setText(countText());
    list_->refresh();
    // Reset works on the chosen leftovers, so it is off while none is selected, even when the list
    // has entries.
    reset_->setEnabled(!model_.selectedLeftovers(current()).empty());
    const QString locked = lockedText();
    locked_->setText(locked);
    lockedBox_->setVisible(!locked.isEmpty());
    // Nothing of a locked application would go: there is nothing to ask for.
    uninstall_->setActionEnabled(locked.isEmpty());
    total_->setText(ByteFormat::string(removalTotal()));
}

} // namespace vuzavo
