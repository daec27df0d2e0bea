/*
 * Builds a modal sheet that asks the user to confirm an uninstall, a reset or an orphan clean-up
 * and hands the answer to the model; it removes nothing itself. Static helpers turn the plan
 * entries into rows, sums and sentences, and the constructor lays these out from top to bottom:
 * header, list with total, offered folders, warnings, buttons. Ticking an offered folder goes to
 * the model first, then the sheet copies the pending entries back and redraws what follows the
 * tick. The constructor's order matters, since the gap above a warning depends on which warnings
 * already exist.
 */
#include "VuzavoVuzeraz/Applications/Views/AppsConfirmSheet.h"
#include "VuzavoVuzeraz/Applications/AppsRemovalNote.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/UninstallExecutor.h"

#include "VuzavoVuzeraz/Applications/Views/AppIcon.h"
#include "VuzavoVuzeraz/Applications/Views/OfferedFolderRow.h"
#include "VuzavoVuzeraz/Applications/Views/ValueLabel.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/SheetRows.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <map>

namespace vuzavo {

namespace {

// Every entry's group: its head, the application and its leftovers as lines.
std::vector<sheetrows::Group> planGroups(const std::vector<AppsPlanEntry>& entries) {
    // Gives one group per entry, in entry order. The number of lines put in each group has to
    // agree with pathRows(), from which planHeight() works out the height of the list, so a new
    // kind of line needs counting there too.
    std::vector<sheetrows::Group> groups;
    for (const auto& entry : entries) {
        sheetrows::Group group;
        if (entry.icon) {
            // The closure keeps its own copy of the icon because it paints later, when this loop's
            // entry reference is gone and entries_ may have been replaced after a tick.
            group.head.icon = [icon = entry.icon](QPainter& p, const QRectF& slot) { AppIcon::paint(p, slot, icon); };
        } else {
            group.head.icon = sheetrows::spectrumSymbol(AppsConfirmSheet::entrySymbol(entry), paint::symbolBox(15));
        }
        group.head.title = QString::fromStdString(entry.title);
        // An application only its installer removes sends nothing to the Trash: its head shows no
        // figure, and its size is told apart under the total.
        const bool toolOnly = AppsConfirmSheet::entryTotal(entry) == 0 && entry.toolBytes() > 0;
        // Where both kinds of size exist, the head counts only the Trash part: 300 bytes of
        // leftovers beside a 5,000 byte package shows 300. An entry with neither still gets a
        // figure, that of zero.
        if (!toolOnly) group.head.figure = ByteFormat::string(AppsConfirmSheet::entryTotal(entry));
        const auto& plan = entry.plan;
        auto path = [](const std::string& url) { return PathFormat::shortPath(QString::fromStdString(url)); };
        // This case comes first and ends with a continue, so no leftovers, home items or staying
        // items are listed for such an entry. pathRows() returns 1 for it for the same reason.
        if (entry.cannotMove) {
            // It stays where it is, and so does everything of it: the one row says where, locked,
            // and what it holds; the head counts nothing, as nothing of it goes.
            group.head.figure.clear();
            // A size that was never measured is formatted as zero rather than left out. The row is
            // locked just below, which tells it apart from the same row of an application that
            // goes.
            sheetrows::Line line{QStringLiteral("app.fill"), path(plan.app->url), true, {},
                                 ByteFormat::string(plan.app->sizeOnDisk.value_or(0))};
            line.locked = true;
            group.lines.push_back(std::move(line));
            groups.push_back(std::move(group));
            continue;
        }
        // Has to be tested before the plain bundle case, because removesAppBundle() is true in
        // both and the second branch would list a path and a size as if the bundle went to the
        // Trash. Either branch adds exactly one line.
        if (plan.removesAppBundle() && daziru::uninstall::UninstallExecutor::removedByTool(*plan.app)) {
            // Its own tool removes it for good: listed by its name with who removes it, its size
            // told apart under the total, as none of it goes to the Trash.
            group.lines.push_back({QStringLiteral("shippingbox.fill"),
                                   QString::fromStdString(plan.app->bundleIdentifier.value_or(plan.app->name)), false,
                                   text(AppsConfirmSheet::toolRowKey(plan.app->source)), {}});
        } else if (plan.removesAppBundle()) {
            group.lines.push_back({QStringLiteral("app.fill"), path(plan.app->url), true, {},
                                   ByteFormat::string(plan.app->sizeOnDisk.value_or(0))});
        }
        // A home-only application's entries and icons go to the Trash with it: listed too.
        for (const auto& item : plan.homeItems()) {
            // Home items are bare paths without a leftover record, so their kind and size are
            // looked up through UninstallPlan. The kind then picks the symbol in the same way as
            // for the leftovers below.
            const auto kind = daziru::uninstall::UninstallPlan::homeItemKind(item);
            group.lines.push_back({QString::fromUtf8(leftoverGroupSymbol(leftoverGroup(kind)).data()), path(item), true,
                                   {}, ByteFormat::string(daziru::uninstall::UninstallPlan::homeItemSize(item))});
        }
        for (const auto& leftover : plan.leftovers) {
            sheetrows::Line line{QString::fromUtf8(leftoverGroupSymbol(leftoverGroup(leftover.kind)).data()),
                                 path(leftover.url), true, {}, ByteFormat::string(leftover.sizeOnDisk)};
            // The lock marks a leftover that needs administrator rights; unlike a staying item it
            // keeps its size in the row. The same flag makes needsAdmin() ask for the note further
            // down the sheet.
            line.locked = leftover.requiresAdmin;
            group.lines.push_back(std::move(line));
        }
        // What something holds back stays: listed locked, counted nowhere.
        for (const auto& item : entry.staying) {
            sheetrows::Line line{QStringLiteral("lock.fill"), path(item.url), true, {}, {}};
            line.locked = true;
            group.lines.push_back(std::move(line));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// Returns a text key, not the words themselves; SheetHeader receives it as such. The switch has no
// default, so a compiler that warns about unhandled enumerators can point out a new operation, and
// the empty return covers values outside the enum.
QString operationTitle(AppsOperation operation) {
    switch (operation) {
    case AppsOperation::uninstall:
        return QStringLiteral("apps.confirmUninstall");
    case AppsOperation::reset:
        return QStringLiteral("apps.confirmReset");
    case AppsOperation::orphans:
        return QStringLiteral("apps.confirmOrphans");
    }
    return {};
}

// The key of the confirm button's label. It has to cover the same operations as operationTitle(),
// so that header and button speak of the same action.
QString operationButton(AppsOperation operation) {
    switch (operation) {
    case AppsOperation::uninstall:
        return QStringLiteral("apps.uninstall");
    case AppsOperation::reset:
        return QStringLiteral("apps.reset");
    case AppsOperation::orphans:
        return QStringLiteral("apps.removeSelected");
    }
    return {};
}

} // namespace

QString AppsConfirmSheet::entrySymbol(const AppsPlanEntry& entry) {
    // An entry with an icon gets an empty name, since planGroups() then paints the icon itself and
    // doesn't ask for a symbol.
    return entry.icon ? QString() : QStringLiteral("app.dashed");
}

// Counts the lines planGroups() makes for this entry, without the head. With a bundle, two home
// items, three leftovers and one staying item that is 3 + 2 + 1 + 1 = 7. A bundle counts once
// whether it goes to the Trash or its own tool removes it.
int AppsConfirmSheet::pathRows(const AppsPlanEntry& entry) {
    if (entry.cannotMove) return 1;
    return int(entry.plan.leftovers.size() + entry.plan.homeItems().size() + entry.staying.size()) +
           (entry.plan.removesAppBundle() ? 1 : 0);
}

// Bytes that a tool removes are kept apart in toolBytes() and told by toolApart(), so head figures
// and the total speak of the Trash alone.
std::int64_t AppsConfirmSheet::entryTotal(const AppsPlanEntry& entry) { return entry.trashedBytes(); }

// "~/.config/Tool stays: ~/.config is marked unchangeable (immutable)."
static QString stayingNote(const AppsPlanEntry::Staying& item) {
    using Cause = daziru::uninstall::MoveBlock::Cause;
    // Needs an entry for each cause that can reach it: at() throws std::out_of_range on a missing
    // key. A cause added to MoveBlock therefore belongs here and in the map of cannotMoveNote().
    static const std::map<Cause, QString> stays = {
        {Cause::outsideHome, QStringLiteral("apps.stays.outsideHome")},
        {Cause::immutable, QStringLiteral("apps.stays.immutable")},
        {Cause::appendOnly, QStringLiteral("apps.stays.appendOnly")},
        {Cause::readOnly, QStringLiteral("apps.stays.readOnly")},
        {Cause::notWritable, QStringLiteral("apps.stays")},
    };
    const auto shortPath = [](const std::string& path) { return PathFormat::shortPath(QString::fromStdString(path)); };
    // The texts take the item first and then the path that holds it back; the two can differ, as
    // when a folder above the item is the obstacle.
    return text(stays.at(item.why.cause), {shortPath(item.url), shortPath(item.why.path)});
}

QStringList AppsConfirmSheet::cannotMoveNotes(const std::vector<AppsPlanEntry>& entries) {
    // Two passes rather than one, so that the notes about whole applications stand together ahead
    // of those about single items, whatever the order of the entries.
    QStringList notes;
    for (const auto& entry : entries) {
        if (entry.cannotMove) notes << cannotMoveNote(entry);
    }
    for (const auto& entry : entries) {
        for (const auto& item : entry.staying) {
            // A ticked offered folder that stays says why on its own row.
            if (const auto* offered = entry.offered(); offered && offered->path == item.url) continue;
            notes << stayingNote(item);
        }
    }
    return notes;
}

QStringList AppsConfirmSheet::keptNotes(const std::vector<AppsPlanEntry>& entries) {
    using Kept = daziru::uninstall::InstalledApp::Kept;
    static const std::map<Kept::Why, QString> keys = {
        {Kept::Why::userWork, QStringLiteral("apps.kept.userWork")},
        {Kept::Why::hardLink, QStringLiteral("apps.kept.hardLink")},
        {Kept::Why::sharedFolder, QStringLiteral("apps.kept.sharedFolder")},
    };
    // A folder that stays says what in it keeps it.
    static const std::map<Kept::Holds, QString> holds = {
        {Kept::Holds::otherThings, QStringLiteral("apps.kept.sharedFolder")},
        {Kept::Holds::versionControl, QStringLiteral("apps.kept.versionControl")},
        {Kept::Holds::projectFile, QStringLiteral("apps.kept.projectFile")},
        {Kept::Holds::otherOwner, QStringLiteral("apps.kept.otherOwner")},
        {Kept::Holds::otherProgram, QStringLiteral("apps.kept.otherProgram")},
        {Kept::Holds::toolHome, QStringLiteral("apps.kept.toolHome")},
        {Kept::Holds::tooLarge, QStringLiteral("apps.kept.tooLarge")},
        {Kept::Holds::unreadable, QStringLiteral("apps.kept.unreadable")},
    };
    const auto shortPath = [](const std::string& path) { return PathFormat::shortPath(QString::fromStdString(path)); };
    QStringList notes;
    for (const auto& entry : entries) {
        // The order of the tests matters: plan.app is read only once removesAppBundle() has said
        // that an application goes. An application that cannot move is left out, as its own note
        // already says that it stays.
        if (entry.cannotMove || !entry.plan.removesAppBundle() || !entry.plan.app->kept) continue;
        const auto& kept = *entry.plan.app->kept;
        // The offered folder's own row says what it holds.
        if (const auto* offered = entry.offered(); offered && offered->path == kept.path) continue;
        // For a shared folder the reason is taken one level deeper, from what the folder holds;
        // the other reasons map straight to a key. Both maps are static, so the reference stays
        // valid, and both throw on a value they lack.
        const QString& key = kept.why == Kept::Why::sharedFolder ? holds.at(kept.holds) : keys.at(kept.why);
        notes << text(key, {QString::fromStdString(entry.title), shortPath(kept.path), shortPath(kept.item)});
    }
    // A wrapper that goes while the program it starts stays.
    for (const auto& entry : entries) {
        if (entry.cannotMove || !entry.plan.removesAppBundle()) continue;
        // Each unfollowed launcher gets a note of its own, so one entry can add several lines here
        // besides the one for what it kept.
        for (const auto& unfollowed : entry.plan.app->unfollowed) {
            notes << text(QStringLiteral("apps.kept.unfollowed"),
                          {QString::fromStdString(entry.title),
                           PathFormat::shortPath(QString::fromStdString(unfollowed.launcher)),
                           PathFormat::shortPath(QString::fromStdString(unfollowed.program))});
        }
    }
    return notes;
}

// Gives an empty string without an offer. The constructor makes a row only for entries that have
// one, so the empty result serves other callers.
QString AppsConfirmSheet::offeredTitle(const AppsPlanEntry& entry) {
    const auto* offered = entry.offered();
    if (!offered) return {};
    return text(QStringLiteral("apps.offered"), {PathFormat::shortPath(QString::fromStdString(offered->path))});
}

// Puts together what the offered row says under its title: the names in the folder, its file count
// and size, worded by the reason it is only offered, then the launchers that go along. A folder
// that was ticked but is held back gets the reason for that instead. The text depends on the
// entry's present state, so it's asked for again after each tick.
QString AppsConfirmSheet::offeredDetail(const AppsPlanEntry& entry) {
    using Why = daziru::uninstall::InstalledApp::Offered::Why;
    const auto* offered = entry.offered();
    if (!offered) return {};
    // Ticked but held back: why it stays, as for the plan's other locked items.
    for (const auto& item : entry.staying) {
        if (item.url == offered->path) return stayingNote(item);
    }
    // Cuts the offered folder and the slash after it from a path: with "/opt/tool" offered,
    // "/opt/tool/etc/x" becomes "etc/x", as substr starts at 9 + 1. It goes by length alone, so
    // the path has to lie in that folder; one that is no longer than the folder's path is returned
    // whole.
    const auto below = [&](const std::string& path) {
        return QString::fromStdString(path.size() > offered->path.size() ? path.substr(offered->path.size() + 1) : path);
    };
    // At most four names, then how many more.
    QStringList names;
    // With six names the first four are shown and a fifth list member says 2 more; with exactly
    // four, all are shown and nothing is added. The extra text joins the names before the list is
    // made, so the locale's own "and" comes in front of it.
    for (std::size_t i = 0; i < offered->holds.size() && i < 4; ++i) names << QString::fromStdString(offered->holds[i]);
    if (offered->holds.size() > 4) names << text(QStringLiteral("apps.offered.more"), {QLocale().toString(qint64(offered->holds.size() - 4))});
    const QString top = QLocale().createSeparatedList(names);
    const QString files = countText(QStringLiteral("apps.files"), offered->files);
    const QString bytes = ByteFormat::string(offered->bytes);
    const QString title = QString::fromStdString(entry.title);
    QString detail;
    // All four wordings take the same first arguments in the same order: names, files, bytes,
    // title. Only notKnown adds a fifth, the list of files that are not the install's.
    switch (offered->why) {
    case Why::notKnown: {
        // The files that are not the install's, by where they lie in it, ahead of what it holds:
        // what the user put there on their own first.
        QStringList strangers;
        for (const auto& path : offered->notKnown) strangers << below(path);
        // moreNotKnown selects the wording for when the list names only some of those files.
        detail = text(offered->moreNotKnown ? QStringLiteral("apps.offered.notKnownMore") : QStringLiteral("apps.offered.notKnown"),
                      {top, files, bytes, title, QLocale().createSeparatedList(strangers)});
        break;
    }
    case Why::hidden:
        detail = text(QStringLiteral("apps.offered.hidden"), {top, files, bytes, title});
        break;
    case Why::notNamed:
        detail = text(QStringLiteral("apps.offered.holds"), {top, files, bytes, title});
        break;
    case Why::above:
        detail = text(QStringLiteral("apps.offered.above"), {top, files, bytes, title});
        break;
    }
    // What leads into it goes with it: said, so that taking it holds no surprise.
    if (!offered->launchers.empty()) {
        QStringList launchers;
        for (const auto& launcher : offered->launchers) launchers << PathFormat::shortPath(QString::fromStdString(launcher));
        // Added as a sentence of its own after a space, so it follows any of the wordings above
        // without needing variants of them.
        detail += QLatin1Char(' ') + text(QStringLiteral("apps.offered.launchers"), {QLocale().createSeparatedList(launchers)});
    }
    return detail;
}

QString AppsConfirmSheet::cannotMoveNote(const AppsPlanEntry& entry) {
    using Cause = daziru::uninstall::MoveBlock::Cause;
    const auto& why = entry.whyCannotMove;
    // Without a recorded reason the note falls back to a place that cannot be written: the
    // application's parent folder, since moving a file away means changing the folder it lies in.
    const Cause cause = why ? why->cause : Cause::notWritable;
    const std::string place = why ? why->path : daziru::platform::parentPath(entry.plan.app->url);
    static const std::map<Cause, QString> keys = {
        {Cause::outsideHome, QStringLiteral("apps.cannotMove.outsideHome")},
        {Cause::immutable, QStringLiteral("apps.cannotMove.immutable")},
        {Cause::appendOnly, QStringLiteral("apps.cannotMove.appendOnly")},
        {Cause::readOnly, QStringLiteral("apps.cannotMove.readOnly")},
        {Cause::notWritable, QStringLiteral("apps.cannotMove")},
    };
    return text(keys.at(cause), {QString::fromStdString(entry.title), PathFormat::shortPath(QString::fromStdString(place))});
}

bool AppsConfirmSheet::offersAnything(const std::vector<AppsPlanEntry>& entries) {
    // False for an empty list as well as when no application can be moved; the constructor
    // disables the confirm button in both cases.
    return std::any_of(entries.begin(), entries.end(), [](const AppsPlanEntry& entry) { return !entry.cannotMove; });
}

double AppsConfirmSheet::planHeight(const std::vector<AppsPlanEntry>& entries) {
    double h = 0;
    // Sums a head, one point more and the lines for each entry. The sum is capped at
    // maxPlanHeight, 3 * (39 + 4 * 24) = 405 points; beyond that the list scrolls.
    for (const auto& entry : entries) h += sheetrows::headHeight + 1 + sheetrows::lineHeight * pathRows(entry);
    return std::min(maxPlanHeight, h);
}

// Adds up the same per-entry figures that the heads show, so the total agrees with the list above
// it.
std::int64_t AppsConfirmSheet::total(const std::vector<AppsPlanEntry>& entries) {
    std::int64_t sum = 0;
    for (const auto& entry : entries) sum += entryTotal(entry);
    return sum;
}

QStringList AppsConfirmSheet::runningTitles(const std::vector<AppsPlanEntry>& entries) {
    QStringList titles;
    for (const auto& entry : entries) {
        if (entry.isRunning) titles << QString::fromStdString(entry.title);
    }
    return titles;
}

bool AppsConfirmSheet::needsAdmin(const std::vector<AppsPlanEntry>& entries) {
    // Looks only at the leftovers. An application removed by a package manager is not counted
    // here; toolNotes() speaks for it.
    return std::any_of(entries.begin(), entries.end(), [](const AppsPlanEntry& entry) {
        return std::any_of(entry.plan.leftovers.begin(), entry.plan.leftovers.end(),
                           [](const auto& leftover) { return leftover.requiresAdmin; });
    });
}

QString AppsConfirmSheet::toolRowKey(daziru::uninstall::AppSource source) {
    using daziru::uninstall::AppSource;
    // Any source but Flatpak and snap gets the package wording, so this is meant for applications
    // that removedByTool() accepts, as planGroups() checks before asking.
    return source == AppSource::flatpak ? QStringLiteral("apps.row.flatpak")
           : source == AppSource::snap  ? QStringLiteral("apps.row.snap")
                                        : QStringLiteral("apps.row.package");
}

QStringList AppsConfirmSheet::toolApart(const std::vector<AppsPlanEntry>& entries) {
    using daziru::uninstall::AppSource;
    // Collects, for one installer, the titles and the bytes that end up in a single line.
    struct Apart {
        AppSource source;
        QString key;
        QStringList titles;
        std::int64_t bytes = 0;
    };
    // The order of this vector is the order of the lines, whatever the order of the entries. Two
    // packages of 300 and 200 bytes and a snap of 50 give two lines: both package titles with 500
    // bytes, then the snap with 50. Flatpak, without titles, is skipped.
    std::vector<Apart> aparts = {{AppSource::package, QStringLiteral("apps.apart.package"), {}, 0},
                                 {AppSource::flatpak, QStringLiteral("apps.apart.flatpak"), {}, 0},
                                 {AppSource::snap, QStringLiteral("apps.apart.snap"), {}, 0}};
    for (const auto& entry : entries) {
        const auto& plan = entry.plan;
        // The same test as in planGroups(), so an application has a figure here exactly when it's
        // a candidate for the tool row there.
        if (!plan.removesAppBundle() || !daziru::uninstall::UninstallExecutor::removedByTool(*plan.app)) continue;
        for (auto& apart : aparts) {
            if (apart.source != entry.plan.app->source) continue;
            apart.titles << QString::fromStdString(entry.title);
            apart.bytes += entry.toolBytes();
        }
    }
    QStringList lines;
    for (const auto& apart : aparts) {
        if (apart.titles.isEmpty()) continue;
        lines << text(apart.key, {QLocale().createSeparatedList(apart.titles), ByteFormat::string(apart.bytes)});
    }
    return lines;
}

QStringList AppsConfirmSheet::toolNotes(const std::vector<AppsPlanEntry>& entries) {
    using daziru::uninstall::AppSource;
    QStringList notes;
    for (const auto& entry : entries) {
        if (!entry.plan.removesAppBundle()) continue;
        const auto& app = *entry.plan.app;
        QString key;
        if (app.source == AppSource::package) {
            key = QStringLiteral("apps.toolPackage");
        } else if (app.source == AppSource::flatpak) {
            // Comparing with an engaged optional makes an absent installation simply unequal, so
            // it gets the general Flatpak wording. Only the value "system" selects the other one.
            key = app.installation == std::optional<std::string>("system") ? QStringLiteral("apps.toolFlatpakSystem")
                                                                            : QStringLiteral("apps.toolFlatpak");
        } else if (app.source == AppSource::snap) {
            key = QStringLiteral("apps.toolSnap");
        } else {
            // Applications from other sources have no tool to speak of, so they add no note, and a
            // plan made up only of these leaves the result empty. The constructor reads that as a
            // sign to use the plain header message.
            continue;
        }
        notes << text(key, {QString::fromStdString(entry.title)});
    }
    return notes;
}

// The entries are moved into entries_, so the body has to read the member; the parameter is spent
// by then. The confirm button is made before the body runs, which is why the pending operation is
// asked for here and again below, each time falling back to uninstall when there is none.
AppsConfirmSheet::AppsConfirmSheet(QWidget* host, AppsModel& model, std::vector<AppsPlanEntry> entries)
    : ModuleSheet(host, sheetWidth), model_(model), entries_(std::move(entries)),
      confirm_(new GlowButton(operationButton(model.pendingOperation().value_or(AppsOperation::uninstall)),
                              QStringLiteral("tornado"))),
      cancel_(new QuietButton(QStringLiteral("confirm.cancel"), {}, 50)) {
    const AppsOperation operation = model_.pendingOperation().value_or(AppsOperation::uninstall);
    // What an installer removes does not go to the Trash: the header says so where that applies.
    const QStringList notes = toolNotes(entries_);
    // Holds the key, not the translated text, and is kept in a member so that message() can give
    // it out later.
    message_ = notes.isEmpty() ? QStringLiteral("confirm.message") : QStringLiteral("apps.confirmMessageTool");
    addContent(new SheetHeader(QStringLiteral("tornado"), operationTitle(operation), message_), {});
    addSpacing(18);

    auto* box = new SheetBox;
    auto* plan = plainScrollArea(new sheetrows::PlanRows(planGroups(entries_)), planHeight(entries_));
    // In a short window the list gives up rows only for the total under it to show, keeping at
    // least the heads of its first three applications with a line (the heads stay in view while
    // their lines scroll); the notes below scroll.
    const double kept = double(std::min<std::size_t>(3, entries_.size())) * sheetrows::headHeight + sheetrows::lineHeight;
    keepListHeight(plan, int(std::ceil(std::min(kept, planHeight(entries_)))));
    keepListEnd(plan);
    box->add(plan);
    auto* totalRow = new QWidget;
    totalRow->setFixedHeight(46);
    auto* totalLayout = new QHBoxLayout(totalRow);
    totalLayout->setContentsMargins(14, 0, 14, 0);
    totalLayout->addWidget(new Caption(QStringLiteral("confirm.total"), paint::colour(Theme::cyan, 0.9)));
    totalLayout->addStretch(1);
    auto* totalText = new ValueLabel(paint::font(20, QFont::Light, paint::Design::rounded), Qt::white);
    totalText->setGlow(paint::colour(Theme::cyan, 0.7), 8);
    totalText->setAlignment(Qt::AlignRight);
    totalText->setText(ByteFormat::string(total(entries_)));
    totalLayout->addWidget(totalText);
    box->add(totalRow);
    // What installers remove is no part of the total: said under it, with its own figure.
    for (const QString& line : toolApart(entries_)) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(14, 0, 14, 10);
        // A long list of names wraps rather than losing its figure at the end.
        auto* apart = new QLabel(line);
        apart->setFont(paint::font(11, QFont::Normal, paint::Design::monospaced));
        apart->setWordWrap(true);
        apart->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QPalette palette = apart->palette();
        palette.setColor(QPalette::WindowText, paint::white(0.7));
        apart->setPalette(palette);
        rowLayout->addWidget(apart);
        box->add(row);
        // Remembered for apartLines() only; the row in the box owns the label through its layout.
        aparts_.push_back(apart);
    }
    addContent(box, {});
    // The tick handler below replaces the list and rewrites the total through these two members,
    // so they have to be set before a row can be toggled.
    plan_ = plan;
    totalText_ = totalText;

    // A folder it cannot tell is the program's goes only when ticked; the plan and its figures
    // follow the tick.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Entries without a usable offer get no row, so positions in offered_ and entries_ drift
        // apart: if only the second entry has an offer, it is entry 1 but row 0.
        if (entries_[i].cannotMove || !entries_[i].plan.removesAppBundle() || !entries_[i].offered()) continue;
        addSpacing(8);
        auto* row = new OfferedFolderRow(offeredTitle(entries_[i]), offeredDetail(entries_[i]));
        // Set before the signal is connected, so that showing the present state doesn't count as a
        // tick. Otherwise the handler would run at once, calling the model and reading offered_
        // before the row is in it.
        row->setChecked(entries_[i].untaken.has_value());
        // offeredIndex is taken before push_back, so it is the position this row is about to get.
        // Both indexes are copied, since the loop is over by the time the handler runs, and i
        // relies on the pending entries keeping their order.
        connect(row, &QAbstractButton::toggled, this, [this, i, offeredIndex = offered_.size()](bool take) {
            model_.takeOffered(i, take);
            // The model may have nothing pending any more after the call; then there is nothing to
            // copy, and the sheet stays as it was.
            if (!model_.pending()) return;
            // The model owns the truth about the tick. The copy has to come before the lines
            // below, which all read entries_, and anything else that comes to depend on a tick
            // needs refreshing here too.
            entries_ = *model_.pending();
            offered_[offeredIndex]->setDetail(offeredDetail(entries_[i]));
            // QScrollArea deletes its former widget when given a new one, so the old rows need no
            // clean-up, but a pointer to them must not be kept.
            plan_->setWidget(new sheetrows::PlanRows(planGroups(entries_)));
            totalText_->setText(ByteFormat::string(total(entries_)));
            refreshNotes();
        });
        offered_.push_back(row);
        addContent(row, {});
    }

    const QStringList running = runningTitles(entries_);
    if (!running.isEmpty()) {
        addSpacing(12);
        running_ = new WarningRow(QStringLiteral("power"),
                                  text(QStringLiteral("apps.quitFirst"), {QLocale().createSeparatedList(running)}));
        addContent(running_, {});
    }
    for (const auto& note : notes) {
        // The first warning stands 12 points below what precedes it, later ones 8 below each
        // other: a running warning and two tool notes give 12, 8, 8. The test has to run before
        // push_back, or the first note would already count itself.
        addSpacing(running_ || !tools_.empty() ? 8 : 12);
        tools_.push_back(new WarningRow(QStringLiteral("shippingbox.fill"), note));
        addContent(tools_.back(), {});
    }
    // What stays and why: said again whenever an offered folder is ticked or unticked.
    notes_ = new QWidget;
    auto* notesLayout = new QVBoxLayout(notes_);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    notesLayout->setSpacing(8);
    addContent(notes_, {});
    // Called after running_ and tools_ are filled, because the top margin depends on them, and
    // before the administrator note, whose gap depends on cannotMove_ and kept_.
    refreshNotes();
    if (needsAdmin(entries_)) {
        addSpacing(running_ || !tools_.empty() || !cannotMove_.empty() || !kept_.empty() ? 8 : 12);
        admin_ = new WarningRow(QStringLiteral("lock.fill"), text(QStringLiteral("apps.adminNote")));
        addContent(admin_, {});
    }

    // With nothing that could go, there is nothing to confirm.
    confirm_->setActionEnabled(offersAnything(entries_));
    notice_ = addConfirmFooter(cancel_, confirm_);
    // Only what goes to the Trash can be put back; an installer's removal cannot.
    if (notice_) notice_->setTextKey(AppsRemovalNote::of(entries_));
    // Dismissing the sheet and pressing cancel both end in model_.cancel(), so the pending plan is
    // dropped whichever way the user backs out.
    setOnDismiss([this] { model_.cancel(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.cancel(); });
    connect(confirm_, &QAbstractButton::clicked, this, [this] { model_.confirm(); });
}

void AppsConfirmSheet::refreshNotes() {
    // Deleting a widget also takes it out of its parent and layout, so no empty places are left
    // behind. The vectors are cleared right after, as they would otherwise hold dangling pointers;
    // those handed out earlier by cannotMoveWarnings() and keptWarnings() end here as well.
    for (auto* row : cannotMove_) delete row;
    for (auto* row : kept_) delete row;
    cannotMove_.clear();
    kept_.clear();
    auto* layout = notes_->layout();
    for (const auto& note : cannotMoveNotes(entries_)) {
        cannotMove_.push_back(new WarningRow(QStringLiteral("lock.fill"), note));
        layout->addWidget(cannotMove_.back());
    }
    for (const auto& note : keptNotes(entries_)) {
        kept_.push_back(new WarningRow(QStringLiteral("note.text"), note));
        layout->addWidget(kept_.back());
    }
    const bool any = !cannotMove_.empty() || !kept_.empty();
    // The gap above the notes is a margin inside the widget, not a fixed spacing in the sheet, so
    // it can come and go with the notes: 0 without any, 8 after another warning, 12 when they are
    // the first.
    notes_->setContentsMargins(0, any ? (running_ || !tools_.empty() ? 8 : 12) : 0, 0, 0);
    notes_->setVisible(any);
}

} // namespace vuzavo
