/*
 * Paints and drives the column beside the Protection lists, turning the model's state into a swirl
 * with a central figure, a boxed summary and two buttons. The constructor builds the widgets with
 * empty painters for the centre and the summary, and refresh() then installs painters holding the
 * current numbers, so it has to run after the model changes. The text getters read the model
 * afresh on each call, and refresh() combines them. Clicks go back to the model as requests;
 * nothing is removed here. resizeEvent() shrinks the swirl when height or width runs short.
 */
#include "VuzavoVuzeraz/Protection/Views/ProtectionSidePanel.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/Effects/Views/EyeReadout.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionPaint.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/CountingText.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedWidget.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include <functional>

namespace vuzavo {

namespace pp = ProtectionPaint;
using Level = ProtectionText::Level;

namespace {

// One line of the summary box. refresh() first lists symbol and tint in a fixed order, then fills
// in title and value from summaryRows() by index, so the two lists must keep the same order.
struct SummaryRow {
    QString symbol;
    QColor tint;
    QString title;
    int value = 0;
};

} // namespace

ProtectionSidePanel::ProtectionSidePanel(ProtectionModel& model, QWidget* parent)
    : QWidget(parent), model_(model), swirl_(new DaziruView(ScanPhase::scanning, this)),
      main_(new GlowButton(QStringLiteral("button.clean"), QStringLiteral("tornado"), this)),
      rescan_(new QuietButton(QStringLiteral("button.rescan"), QStringLiteral("arrow.clockwise"), 34, this)),
      trash_(new TrashNotice(this)) {
    // Its ground is opaque (paint::sidePanel): what repaints in it never repaints the backdrop.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The same bounds that widthFor() clamps to, so a width taken from there is never refused by
    // the widget.
    setMinimumWidth(narrowPanelWidth);
    setMaximumWidth(panelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 0, 22, 18);
    layout->setSpacing(14);
    // This stretch and the equal one after the summary share the spare height, which centres swirl
    // and summary together and keeps the buttons at the bottom.
    layout->addStretch(1);
    // The largest size of the swirl; resizeEvent() takes it down from here and never above it.
    swirl_->setFixedSize(270, 270);
    layout->addWidget(swirl_, 0, Qt::AlignHCenter);
    // A child of the swirl rather than an item of the layout, so it lies over the rings and must
    // be moved by hand whenever the swirl's size changes. Its painter is empty until refresh()
    // installs the real one.
    center_ = new PaintedWidget(
        QSize(150, 80), [](QPainter&, const QRectF&) {}, swirl_);
    figure_ = new CountingText(center_);
    // Created without a parent; adding it to the layout makes the panel its parent and owner. 44
    // is the sum of the two side margins of 22.
    summary_ = new PaintedWidget(QSize(panelWidth - 44, 200), [](QPainter&, const QRectF&) {});
    layout->addWidget(summary_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(main_);
    layout->addWidget(rescan_);
    // This painter asks for the note each time it paints, so unlike the centre and the summary it
    // needs no new painter in refresh().
    permanent_ = new PaintedWidget(QSize(panelWidth - 44, 18), [this](QPainter& painter, const QRectF& rect) {
        const QString note = permanentNote();
        QFont font = paint::font(10.5, QFont::Medium);
        // 18 is held back for the symbol and its gap, so a long note is narrowed instead of
        // running out of the row.
        double w = std::min(rect.width() - 18, paint::textWidth(note, font));
        // Centres symbol and note as one group. In a row 356 wide a note of 200 gives x = 178 -
        // 108 = 70: the symbol stands at 70 to 80 and the text runs from 86 to 286.
        double x = rect.center().x() - (w + 16) / 2;
        drawSymbol(painter, QRectF(x, rect.center().y() - 5, 10, 10), QStringLiteral("exclamationmark.circle"),
                   paint::colour(Theme::amber, 0.75), SymbolWeight::semibold);
        pp::text(painter, QRectF(x + 16, rect.top(), w, rect.height()), note, font, paint::colour(Theme::amber, 0.75),
                 Qt::AlignLeft, 0.7);
    });
    layout->addWidget(trash_);
    layout->addWidget(permanent_, 0, Qt::AlignHCenter);
    // The tab is read at the click, not when connecting, so one button serves both jobs.
    connect(main_, &QAbstractButton::clicked, this, [this] {
        model_.request(model_.tab() == ProtectionTab::privacy ? ProtectionJob::privacy : ProtectionJob::malware);
    });
    connect(rescan_, &QAbstractButton::clicked, this, [this] { model_.rescan(); });
    // Installs the painters and sets the button states before the panel is first shown.
    refresh();
}

int ProtectionSidePanel::widthFor(int screenWidth) {
    // The lists get their 460 first and the panel takes the rest within its bounds: a screen of
    // 1000 gives 400, one of 800 gives 340, and one of 760 or less gives 300.
    return std::clamp(screenWidth - listWidth, narrowPanelWidth, panelWidth);
}

// The order is a contract with the symbol tables in refresh(), which pair their entries with these
// rows by position.
std::vector<std::pair<QString, int>> ProtectionSidePanel::summaryRows() const {
    std::vector<std::pair<QString, int>> rows;
    if (model_.tab() == ProtectionTab::privacy) {
        int profiles = 0;
        // A browser can hold several profiles, so they are summed over the reports instead of
        // being taken from the browser count.
        for (const auto& report : model_.browsers()) profiles += int(report.profiles.size());
        rows = {{QStringLiteral("protection.sumBrowsers"), int(model_.browsers().size())},
                {QStringLiteral("protection.sumProfiles"), profiles},
                {QStringLiteral("protection.sumSelected"),
                 int(model_.effectiveCategories().size() + model_.effectiveTraces().size())},
                {QStringLiteral("protection.sumOpen"), int(model_.runningBrowsers().size())}};
    } else {
        rows = {{QStringLiteral("protection.levelMalicious"), model_.count(Level::malicious)},
                {QStringLiteral("protection.levelSuspicious"), model_.count(Level::suspicious)},
                {QStringLiteral("protection.levelNote"), model_.count(Level::note)},
                {QStringLiteral("protection.levelClean"), model_.count(Level::clean)}};
        // The trusted row appears only when there is something to count. It must stay last,
        // because refresh() drops the last entry of its table when this row is missing.
        if (int trusted = model_.count(Level::trusted); trusted > 0)
            rows.emplace_back(QStringLiteral("protection.levelTrusted"), trusted);
    }
    return rows;
}

namespace {
// A selection that frees no bytes counts its entries.
bool countsEntries(const ProtectionFigures& figures) { return figures.bytes == 0 && figures.entries >= 1; }
} // namespace

QString ProtectionSidePanel::centerNumber() const {
    // The threat count goes out as plain digits, without the locale's grouping that the entry
    // count gets below.
    if (model_.tab() != ProtectionTab::privacy) return QString::number(model_.threatCount());
    const ProtectionFigures figures = model_.selectedFigures();
    // centerUnit() makes the same test, so number and unit always speak of the same thing. With 0
    // bytes and 12 entries they give 12 and the entries unit; with 61,000 bytes they give 61 and
    // KB; with nothing selected, 0 and bytes.
    if (countsEntries(figures)) return QLocale().toString(qlonglong(figures.entries));
    return ByteFormat::parts(figures.bytes).number;
}

QString ProtectionSidePanel::centerUnit() const {
    if (model_.tab() != ProtectionTab::privacy) return text(QStringLiteral("protection.captionThreats"));
    const ProtectionFigures figures = model_.selectedFigures();
    if (countsEntries(figures)) return countText(QStringLiteral("protection.entriesUnit"), figures.entries);
    return ByteFormat::parts(figures.bytes).unit;
}

QString ProtectionSidePanel::permanentNote() const {
    // Chooses only the wording. Whether the note is seen at all is decided by
    // showsPermanentNotice().
    return text(model_.selectionIsAllPermanent() ? QStringLiteral("protection.permanentAll")
                                                 : QStringLiteral("protection.permanentShort"));
}

QString ProtectionSidePanel::headline() const {
    if (model_.tab() == ProtectionTab::privacy) {
        const ProtectionFigures figures = model_.selectedFigures();
        // "0 bytes of 61 KB selected" would say nothing is chosen when only rows deleted in place are.
        if (countsEntries(figures))
            return text(QStringLiteral("protection.entriesSelected"),
                        {countText(QStringLiteral("protection.entries"), figures.entries)});
        // Bytes selected out of the total, followed by the entry count when the selection also
        // holds entries, so neither kind hides the other.
        QString line = text(QStringLiteral("detail.selected"), {pp::bytes(figures.bytes), pp::bytes(model_.totalBytes())});
        if (figures.entries >= 1)
            line += QStringLiteral(" \u00B7 ") + countText(QStringLiteral("protection.entries"), figures.entries);
        return line;
    }
    return countText(QStringLiteral("protection.checkedCount"), qint64(model_.findings().size()));
}

bool ProtectionSidePanel::showsPermanentNotice() const {
    return model_.tab() == ProtectionTab::privacy && model_.selectionIsPermanent();
}

void ProtectionSidePanel::refresh() {
    // The order settles overlaps: running work wins over a scan, and a scan wins over earlier
    // results. Before the first scan the swirl already shows the scanning phase.
    ScanPhase phase = model_.working()      ? ScanPhase::cleaning
                      : model_.isScanning() ? ScanPhase::scanning
                      : model_.hasScanned() ? ScanPhase::done
                                            : ScanPhase::scanning;
    swirl_->setPhase(phase);
    bool privacy = model_.tab() == ProtectionTab::privacy;

    QString number = centerNumber();
    QString unit = centerUnit();
    int threats = model_.threatCount();
    figure_->setText(number, !Motion::reduced());
    // The figure is painted rather than held in a label, so the accessible name has to carry
    // number and unit as text.
    center_->setAccessibleName(number + QLatin1Char(' ') + unit);
    // The strings and the threat count are captured by value, which keeps one paint consistent
    // even if the model moves on before the next refresh(). The swirl and the figure are reached
    // through this, since their size and rolling state change between refreshes.
    static_cast<PaintedWidget*>(center_)->setPainter(
        [this, privacy, number, unit, threats](QPainter& painter, const QRectF& rect) {
            QColor glow = privacy ? paint::colour(Theme::cyan, 0.8)
                                  : paint::colour(threats > 0 ? Theme::magenta : Theme::mint, 0.8);
            // In a short window's smaller swirl number and unit shrink together (the unit only as
            // far as it stays readable) and stand centred in the eye, not over the ring.
            const QFont full = paint::font(privacy ? 40 : 42, QFont::Light, paint::Design::rounded);
            // Measured at full size with the final number, and from the swirl's present size, so
            // the scale follows the window.
            const EyeReadout eye =
                EyeReadout::in(QSizeF(swirl_->size()), rect, 56, 0, 16, paint::textWidth(number, full));
            const QFont big = paint::font((privacy ? 40 : 42) * eye.scale, QFont::Light, paint::Design::rounded);
            // The shift down is scaled with the font, so number and unit keep their relation in a
            // small swirl.
            const QRectF numberRect = eye.number.adjusted(0, 4 * eye.scale, 0, 0);
            // A figure shrinks as far as it must to stay whole: a cut figure reads as a wrong one.
            const QFont shown = paint::fit(number, big, std::min(numberRect.width(), eye.room), 0).font;
            // Over the swirl, which repaints under it every frame: kept by what it shows, once it
            // stands still.
            const QString kept = figure_->isRolling() ? QString() : figure_->text() + QLatin1Char('|') + shown.key();
            paint::withShadow(painter, numberRect, glow, 12, {}, kept, [&](QPainter& p) {
                p.setFont(shown);
                p.setPen(Qt::white);
                figure_->paint(p, numberRect, Qt::AlignHCenter);
            });
            QFont small = paint::font((privacy ? 11 : 9) * eye.unitScale, QFont::DemiBold, paint::Design::monospaced);
            small.setLetterSpacing(QFont::AbsoluteSpacing, (privacy ? 3 : 1.2) * eye.unitScale);
            pp::text(painter, eye.unit, privacy ? unit : paint::upper(unit), small, paint::white(0.6), Qt::AlignHCenter,
                     0.6);
        });
    center_->move((swirl_->width() - center_->width()) / 2, (swirl_->height() - center_->height()) / 2);

    std::vector<SummaryRow> rows;
    auto values = summaryRows();
    if (privacy) {
        // Titles and values are placeholders here; the loop below fills them from summaryRows(),
        // in this same order.
        rows = {{QStringLiteral("globe"), paint::colour(Theme::cyan), {}, 0},
                {QStringLiteral("person.crop.circle.fill"), paint::towardsWhite(Theme::violet, 0.3), {}, 0},
                {QStringLiteral("checkmark.circle.fill"), paint::colour(Theme::mint), {}, 0},
                {QStringLiteral("power"), paint::colour(Theme::amber), {}, 0}};
    } else {
        rows = {{QStringLiteral("exclamationmark.triangle.fill"), paint::colour(Theme::magenta), {}, 0},
                {QStringLiteral("exclamationmark.circle.fill"), paint::colour(Theme::amber), {}, 0},
                {QStringLiteral("info.circle.fill"), paint::colour(Theme::blue), {}, 0},
                {QStringLiteral("checkmark.circle.fill"), paint::colour(Theme::mint), {}, 0},
                {QStringLiteral("checkmark.shield.fill"), paint::colour(Theme::mint), {}, 0}};
        // summaryRows() returns four rows, or five with trusted findings, so this cuts off the
        // shield entry when there is no row for it. Without the cut the loop below would read past
        // the end of values.
        rows.resize(values.size());
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].title = text(values[i].first), rows[i].value = values[i].second;
    QString head = headline();
    // Each row is 34 high with a line of 1 between rows, so n rows need 34n + (n - 1) = 35n - 1.
    // Four rows give 139 and five give 174.
    int boxHeight = int(rows.size()) * 35 - 1;
    summary_->setFixedHeight(20 + 10 + boxHeight);
    // Everything is captured by copy, so the painter reads neither the model nor the panel and
    // shows the state of the last refresh().
    static_cast<PaintedWidget*>(summary_)->setPainter([rows, head, boxHeight](QPainter& painter, const QRectF& rect) {
        pp::text(painter, QRectF(rect.left(), rect.top(), rect.width(), 20), head,
                 paint::font(11.5, QFont::Normal, paint::Design::monospaced), paint::colour(Theme::cyan, 0.9),
                 Qt::AlignHCenter, 0.7);
        // Starts below the headline's 20 and a gap of 10, the same 30 that went into the fixed
        // height above.
        QRectF box(rect.left(), rect.top() + 30, rect.width(), boxHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(paint::white(0.045));
        painter.drawPath(paint::roundedRect(box, 14));
        paint::strokeInside(painter, box, 14, paint::white(0.09), 1);
        double y = box.top();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const SummaryRow& row = rows[i];
            QRectF line(box.left() + 13, y, box.width() - 26, 34);
            drawSymbol(painter, QRectF(line.left() + 3, line.center().y() - 6, 12, 12), row.symbol, row.tint,
                       SymbolWeight::semibold);
            // The title starts 27 in, past the symbol, and is 90 narrower than the line, which
            // leaves 63 at the right for the value.
            pp::text(painter, QRectF(line.left() + 27, line.top(), line.width() - 90, line.height()), row.title,
                     paint::font(12, QFont::Medium), paint::white(0.78), Qt::AlignLeft, 0.75);
            pp::text(painter, line, QString::number(row.value),
                     paint::font(14, QFont::Medium, paint::Design::monospaced),
                     row.value >= 1 ? row.tint : paint::secondaryText(), Qt::AlignRight);
            y += 34;
            // No separator follows the last row, which is the 1 taken off in boxHeight.
            if (i + 1 < rows.size()) {
                painter.fillRect(QRectF(box.left(), y, box.width(), 1), paint::white(0.06));
                y += 1;
            }
        }
    });

    main_->setTitleKey(privacy ? QStringLiteral("button.clean") : QStringLiteral("apps.removeSelected"));
    main_->setSymbol(privacy ? QStringLiteral("tornado") : QStringLiteral("shield.lefthalf.filled"));
    main_->setBusy(model_.working().has_value());
    // The privacy tab counts categories and traces together, as its selected row in the summary
    // does; either alone is enough to enable the button.
    bool selected = privacy ? (model_.effectiveCategories().size() + model_.effectiveTraces().size()) >= 1
                            : !model_.effectiveFindings().empty();
    main_->setActionEnabled(selected && !model_.isScanning());
    rescan_->setTitleKey(model_.isScanning() ? QStringLiteral("button.scanning") : QStringLiteral("button.rescan"));
    rescan_->setEnabled(!model_.isBusy());
    bool permanent = showsPermanentNotice();
    // The two notes share one place in the column: exactly one of them is shown, and the layout
    // gives the hidden one no room.
    trash_->setVisible(!permanent);
    permanent_->setVisible(permanent);
    update();
}

void ProtectionSidePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The summary and the note span the panel less its margins.
    const int inner = width() - 44;
    summary_->setFixedWidth(inner);
    permanent_->setFixedWidth(inner);
    // A short window takes its room from the swirl first; the summary and buttons keep their size.
    // A narrow panel holds it within its margins.
    const int others = layout()->minimumSize().height() - swirl_->height();
    // With 350 for the rest, a height of 560 gives 210. A panel 300 wide caps the side at 256. The
    // floor of 150 matches the width of the readout in the middle, which would otherwise stick out
    // of the swirl.
    const int side = std::clamp(std::min(height() - others, inner), 150, 270);
    // Skipped when nothing changes, since a new fixed size makes the layout run again. The readout
    // keeps its own size, so it is told to repaint because its painter scales by the swirl.
    if (side != swirl_->height()) {
        swirl_->setFixedSize(side, side);
        center_->update();
    }
    center_->move((swirl_->width() - center_->width()) / 2, (swirl_->height() - center_->height()) / 2);
}

void ProtectionSidePanel::paintEvent(QPaintEvent*) {
    // The widget is marked opaque, so Qt does not clear it first; this has to cover the whole
    // rectangle.
    QPainter painter(this);
    paint::sidePanel(painter, QRectF(rect()));
}

} // namespace vuzavo
