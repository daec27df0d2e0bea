/*
 * Turns one finished AppsResult into a stack of rows, built once in the constructor and not
 * rebuilt afterwards. The figures come first, then the tool runs, the failed items, the refused
 * and stayed applications, the administrator items and the footer; a section with nothing to list
 * is left out. The static helpers work out order and wording from their arguments alone, so they
 * can be called without a sheet. The cards keep a pointer to the sheet's reveal_ member, which
 * ties their clicks to whatever function is set at that moment.
 */
#include "VuzavoVuzeraz/Applications/Views/AppsResultSheet.h"

#include "VuzavoVuzeraz/Applications/AppsRemovalNote.h"
#include "VuzavoVuzeraz/Applications/Views/ValueLabel.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/RemovedFigure.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/Reveal.h"
#include "VuzavoVuzeraz/Shell/Views/SheetRows.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QCollator>
#include <QLocale>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

// The tallest a card's list may get; longer lists scroll inside the card.
constexpr double maxListHeight = 150;

// A magenta box with a caption over its kept paths, each with why it stayed (when `reason` tells)
// and a reveal button.
SheetBox* keptCard(const QString& titleKey, const QString& symbol, std::vector<std::string> urls,
                   const std::function<void(const std::string&)>* reveal, const std::map<std::string, std::string>& names,
                   const std::function<QString(const std::string&)>& reason = {}) {
    auto* box = new SheetBox(Theme::magenta, symbol, titleKey);
    // Sorted before the rows are built, because a row's index is later used to look up its path in
    // this same vector.
    urls = AppsResultSheet::keptOrder(std::move(urls));
    std::vector<sheetrows::Kept> rows;
    for (const auto& url : urls) {
        // A package is named, with nothing of it to show in the file manager.
        if (const auto name = names.find(url); name != names.end()) {
            // The reason function may be empty, as it is for the administrator card, so it is
            // tested before the call and the row then gets an empty reason.
            rows.push_back({QString::fromStdString(name->second), false, reason ? reason(url) : QString(), {}, false});
            continue;
        }
        rows.push_back({PathFormat::shortPath(QString::fromStdString(url)), true, reason ? reason(url) : QString(), {},
                        true});
    }
    // Each row counts as its height plus one, so three rows ask for 3 * (keptHeight + 1), and the
    // result is cut off at maxListHeight.
    const double height = std::min((sheetrows::keptHeight + 1) * double(urls.size()), maxListHeight);
    box->add(plainScrollArea(new sheetrows::KeptRows(std::move(rows), paint::colour(Theme::magenta),
                                                     sheetrows::keptHeight,
                                                     [urls, reveal](std::size_t index) {
                                                         // The handler owns a copy of the sorted paths but
                                                         // only points to the reveal function, which it reads
                                                         // at each click. That function object must therefore
                                                         // outlive the card, and an empty one makes the click
                                                         // do nothing.
                                                         if (reveal && *reveal) (*reveal)(urls[index]);
                                                     }),
                             height));
    return box;
}

} // namespace

std::vector<std::string> AppsResultSheet::keptOrder(std::vector<std::string> urls) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(urls.begin(), urls.end(), [&](const std::string& a, const std::string& b) {
        // Compares the shortened texts rather than the raw paths, so that the order agrees with
        // what path rows display.
        return collator.compare(PathFormat::shortPath(QString::fromStdString(a)),
                                PathFormat::shortPath(QString::fromStdString(b))) < 0;
    });
    return urls;
}

QString AppsResultSheet::noteKey(const AppsResult& result) {
    // What an installer removed alone needs no note: the rows above say what it did.
    const bool trashed = result.removedCount > result.uninstalledCount;
    // With removedCount 3 and uninstalledCount 1 something besides the uninstalled application was
    // removed, so a key is returned, chosen with the second argument true. With 1 and 1 the counts
    // are equal and the key is empty.
    return trashed ? AppsRemovalNote::key(true, result.uninstalledCount >= 1) : QString();
}

QString AppsResultSheet::failureText(const AppsResult& result, const std::string& url) {
    const auto key = result.failureKeys.find(url);
    // Looked up with find, since the result is const and an item without a recorded reason must
    // give an empty text.
    return key == result.failureKeys.end() ? QString() : text(QString::fromStdString(key->second));
}

// The order of the tests matters: a cancelled run is reported as such whatever its status, and a
// missing status is caught before it is dereferenced. The wording then depends on stillInstalled,
// not on the status: a status of 0 with the application still there reads as still installed, and
// a non-zero one with it gone reads as removed.
QString AppsResultSheet::toolRunText(const AppsResult::ToolRun& run) {
    const QString title = QString::fromStdString(run.title);
    if (run.cancelled) return text(QStringLiteral("apps.toolCancelled"), {title});
    if (!run.status) return text(QStringLiteral("apps.toolNotRun"), {title});
    const QString status = QString::number(*run.status);
    return text(run.stillInstalled ? QStringLiteral("apps.toolStillInstalled") : QStringLiteral("apps.toolRemoved"),
                {title, status});
}

AppsResultSheet::AppsResultSheet(QWidget* host, AppsModel& model, AppsResult result)
    : ModuleSheet(host, sheetWidth), model_(model), result_(std::move(result)),
      reveal_([](const std::string& path) { Reveal::show(QString::fromStdString(path)); }) {
    const RemovedFigure figure = RemovedFigure::of(result_.freed, result_.trashed);
    freedLine_ = new FreedLine(QString::fromLatin1(figure.captionKey), ByteFormat::string(figure.bytes));
    addContent(freedLine_, {});
    // Below one byte no second line is made and trashedToo_ stays null, so callers of
    // trashedTooLine() must check it.
    if (figure.trashedToo >= 1) {
        trashedToo_ = new ValueLabel(paint::font(11.5, QFont::Normal, paint::Design::monospaced),
                                     paint::colour(Theme::cyan, 0.9));
        trashedToo_->setText(text(QStringLiteral("summary.trashedToo"), {ByteFormat::string(figure.trashedToo)}));
        addSpacing(6);
        addContent(trashedToo_, {});
    }
    for (const auto& run : result_.toolRuns) {
        // Asked before the push below, so the first row gets 12 above it and each later one 8.
        addSpacing(tools_.empty() ? 12 : 8);
        tools_.push_back(new WarningRow(run.stillInstalled ? QStringLiteral("exclamationmark.triangle.fill")
                                                           : QStringLiteral("checkmark.circle.fill"),
                                        toolRunText(run)));
        addContent(tools_.back(), {});
    }
    // What was not removed, each with why, comes first after the figures: in a short window the
    // sheet scrolls, and its first reason row must be in view without scrolling.
    if (!result_.failed.empty()) {
        addSpacing(12);
        // The reason function is used only while the card is being built, but the address of
        // reveal_ is kept by its click handler, so it has to be the member and not a local copy.
        failed_ = keptCard(QStringLiteral("result.title"), QStringLiteral("exclamationmark.triangle.fill"),
                           result_.failed, &reveal_, result_.names,
                           [this](const std::string& url) { return failureText(result_, url); });
        addContent(failed_, {});
    }
    // A warning that names the apps it concerns in one list.
    auto namingApps = [this](const QString& symbol, const QString& key, const auto& names) {
        QStringList titles;
        for (const auto& title : names) titles << QString::fromStdString(title);
        addSpacing(12);
        // QLocale joins the titles by the rules of the default locale; in US English three of them
        // read "A, B, and C".
        auto* row = new WarningRow(symbol, text(key, {QLocale().createSeparatedList(titles)}));
        addContent(row, {});
        return row;
    };
    if (!result_.refused.empty())
        refused_ = namingApps(QStringLiteral("power"), QStringLiteral("apps.refused"), result_.refused);
    if (!result_.stayed.empty())
        stayed_ = namingApps(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("apps.stayed"), result_.stayed);
    // No reason function is passed here, as the title of the card already covers all its rows.
    if (!result_.needsAdmin.empty()) {
        addSpacing(12);
        admin_ = keptCard(QStringLiteral("apps.resultAdmin"), QStringLiteral("lock.fill"), result_.needsAdmin, &reveal_,
                          result_.names);
        addContent(admin_, {});
    }
    // The handler only tells the model to dismiss the result; the copy in result_ stays as it is.
    done_ = addDoneFooter([this] { model_.dismissResult(); }, noteKey(result_));
}

// Assigns into the member the cards point to, so cards that are already built use the new function
// from the next click on.
void AppsResultSheet::setRevealer(std::function<void(const std::string& path)> reveal) { reveal_ = std::move(reveal); }

} // namespace vuzavo
