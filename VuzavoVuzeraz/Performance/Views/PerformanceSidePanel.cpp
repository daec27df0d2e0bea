/*
 * Builds the right-hand column once in the constructor, then lets refresh() bring it into line
 * with the model. refresh() sets the swirl's phase, rebuilds the issue rows if the set of issues
 * differs, and gives the main button the title, symbol and state of the section in view. The
 * painting code reads the model again at paint time, so an update() is enough to show new figures.
 * Clicks travel the other way, as calls on the model. No model signal is connected here, so a
 * change in the model appears after somebody calls refresh().
 */
#include "VuzavoVuzeraz/Performance/Views/PerformanceSidePanel.h"

#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedWidget.h"
#include "VuzavoVuzeraz/Shell/Views/Spinner.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QAbstractButton>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace vuzavo {

namespace {

// Both pointers refer to string literals, so a look can be copied and returned freely. The key is
// null for the updates issue, and title() must branch off before using it.
struct IssueLook {
    const char* symbol;
    const char* key; // the updates row counts instead
};

// The switch has no default, which lets a compiler warn when an enumerator is added without a
// look. The empty pair after it covers values outside the enumeration.
IssueLook look(PerformanceIssue issue) {
    switch (issue) {
    case PerformanceIssue::disk:
        return {"internaldrive.fill", "performance.issueDisk"};
    case PerformanceIssue::memory:
        return {"memorychip.fill", "performance.issueMemory"};
    case PerformanceIssue::battery:
        return {"battery.25percent", "performance.issueBattery"};
    case PerformanceIssue::thermal:
        return {"thermometer.high", "performance.issueThermal"};
    case PerformanceIssue::updates:
        return {"arrow.down.circle.fill", nullptr};
    }
    return {"", ""};
}

// Shared by the outline, fill and symbol of a row; a value outside the enumeration falls back to
// the colour of a good level.
QColor levelColour(PerformanceLevel level) {
    switch (level) {
    case PerformanceLevel::good:
        return paint::colour(Theme::mint);
    case PerformanceLevel::attention:
        return paint::colour(Theme::amber);
    case PerformanceLevel::critical:
        return paint::colour(Theme::magenta);
    }
    return paint::colour(Theme::mint);
}

// One health issue as a small tinted button that leads to the health section.
class IssueRow : public QAbstractButton {
public:
    // The row keeps a reference to the model, which must outlive it. The connection has the row as
    // its context, so it ends when the row is deleted.
    IssueRow(PerformanceModel& model, PerformanceIssue issue, QWidget* parent)
        : QAbstractButton(parent), model_(model), issue_(issue) {
        setFixedHeight(32);
        setCursor(Qt::PointingHandCursor);
        setText(title());
        setAccessibleName(title());
        connect(this, &QAbstractButton::clicked, this, [this] { model_.show(PerformanceSection::health); });
    }

    // The updates issue is handled apart because its look has no key. Its count is the list's size
    // once updates are found, and 0 in any other state: three found updates give 3, a check still
    // under way gives 0.
    QString title() const {
        if (issue_ != PerformanceIssue::updates) return vuzavo::text(QString::fromLatin1(look(issue_).key));
        const auto& updates = model_.updates();
        const qint64 count = updates.kind == PerformanceUpdates::Kind::found ? qint64(updates.list.size()) : 0;
        return countText(QStringLiteral("performance.updatesCount"), count);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        // The level is read at each paint, so a change from attention to critical recolours an
        // existing row without rebuilding it.
        const QColor tint = levelColour(model_.level(issue_));
        QColor fill = tint;
        fill.setAlphaF(0.09f);
        p.fillPath(paint::roundedRect(r, 10), fill);
        QColor edge = tint;
        edge.setAlphaF(0.4f);
        paint::strokeInside(p, r, 10, edge, 1);
        const double box = paint::symbolBox(11);
        // The symbol is centred in a column 18 wide that starts 12 from the left, so titles line
        // up whatever the symbol's box measures.
        drawSymbol(p, QRectF(r.left() + 12 + (18 - box) / 2, r.center().y() - box / 2, box, box),
                   QString::fromLatin1(look(issue_).symbol), tint, SymbolWeight::bold);
        const double chevron = paint::symbolBox(9);
        drawSymbol(p, QRectF(r.right() - 12 - chevron, r.center().y() - chevron / 2, chevron, chevron),
                   QStringLiteral("chevron.right"), paint::white(0.35), SymbolWeight::bold);
        // The words start at 12 + 18 + 9 = 39 and stop 9 short of the chevron, which itself ends
        // 12 from the right edge. A row 256 wide therefore leaves 196 less the chevron's box for
        // the title.
        const QRectF words(r.left() + 12 + 18 + 9, r.top(), r.width() - 12 - 18 - 9 - 12 - chevron - 9, r.height());
        const paint::FittedText fitted = paint::fit(title(), paint::font(12, QFont::Medium), words.width(), 1);
        p.setFont(fitted.font);
        p.setPen(paint::white(0.9));
        p.drawText(words, int(Qt::AlignLeft | Qt::AlignVCenter), fitted.text);
    }

private:
    PerformanceModel& model_;
    PerformanceIssue issue_;
};

// The order of the tests decides: a maintenance run shows as cleaning even while updates are being
// checked. Without a run, a missing health reading, an update check or a launch scan is enough for
// scanning.
ScanPhase phaseOf(const PerformanceModel& model) {
    if (model.isRunning()) return ScanPhase::cleaning;
    if (!model.health() || model.updates().kind == PerformanceUpdates::Kind::checking || model.isScanningLaunch())
        return ScanPhase::scanning;
    return ScanPhase::done;
}

} // namespace

// The model is held by reference and must outlive the panel. The widgets belong to the panel
// through Qt's parent links; those made without a parent get one when they are added to the
// column.
PerformanceSidePanel::PerformanceSidePanel(PerformanceModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      action_(new GlowButton(QStringLiteral("performance.run"), QStringLiteral("tornado"), this)),
      swirl_(new DaziruView(ScanPhase::scanning, this)) {
    // Its ground is opaque (paint::sidePanel): what repaints in it never repaints the backdrop.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumWidth(narrowPanelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 0, 22, 18);
    column->setSpacing(14);
    // This stretch and the one after the rows share the spare height, which centres the swirl,
    // headline and rows and keeps the main button at the bottom.
    column->addStretch(1);
    swirl_->setFixedSize(250, 250);
    column->addWidget(swirl_, 0, Qt::AlignHCenter);
    centre_ = new PaintedWidget(
        QSize(150, 70),
        [this](QPainter& p, const QRectF& r) {
            if (!model_.health()) return; // the progress indicator shows
            // The swirl repaints the figure with every frame; it changes only with the number of issues.
            const std::size_t issues = model_.issues().size();
            centreLook_.draw(p, *centre_, [&](QPainter& q) { paintCentre(q, r, issues); }, QString::number(issues));
        },
        swirl_);
    // The figure is a child of the swirl and in no layout, so it is placed by hand: (250 - 150) /
    // 2 = 50 across and (250 - 70) / 2 = 90 down. A different swirl size must be changed here and
    // for the spinner too.
    centre_->move((250 - centre_->width()) / 2, (250 - centre_->height()) / 2);
    reading_ = new Spinner(paint::colour(Theme::cyan), Spinner::smallSize, swirl_);
    reading_->move((250 - Spinner::smallSize) / 2, (250 - Spinner::smallSize) / 2);
    column->addWidget(new Caption(QStringLiteral("performance.captionHealth"), paint::colour(Theme::cyan, 0.85)), 0,
                      Qt::AlignHCenter);
    headline_ = new PaintedWidget(QSize(narrowPanelWidth - 44, 30), [this](QPainter& p, const QRectF& r) {
        const paint::FittedText fitted =
            paint::fit(headline(), paint::font(22, QFont::Light, paint::Design::rounded), r.width(), 0.7);
        p.setFont(fitted.font);
        p.setPen(paint::white(0.9));
        p.drawText(r, Qt::AlignCenter, fitted.text);
    });
    // Without the raised limit the headline could stay at the 300 - 44 = 256 it was made with; in
    // a panel 400 wide the column offers 356.
    headline_->setMaximumWidth(QWIDGETSIZE_MAX); // as wide as the panel
    column->addWidget(headline_);
    rows_ = new QWidget;
    rowLayout_ = new QVBoxLayout(rows_);
    rowLayout_->setContentsMargins(0, 2, 0, 0);
    rowLayout_->setSpacing(6);
    column->addWidget(rows_);
    column->addStretch(1);
    column->addWidget(action_);
    trash_ = new TrashNotice;
    column->addWidget(trash_);
    // Takes the place of the trash notice where that is hidden; refresh() shows exactly one of the
    // two.
    footerSpace_ = new QWidget;
    footerSpace_->setFixedHeight(13);
    column->addWidget(footerSpace_);

    // The section is read at the time of the click, so one connection serves all sections. The
    // cases must match those in refresh(), which choose the title the user sees.
    connect(action_, &QAbstractButton::clicked, this, [this] {
        switch (model_.section()) {
        case PerformanceSection::maintenance:
            model_.requestRun();
            break;
        case PerformanceSection::launch:
            model_.rescanLaunchItems();
            break;
        case PerformanceSection::consumers:
            model_.togglePause();
            break;
        case PerformanceSection::health:
            model_.recheck();
            break;
        }
    });
    // Comes last because refresh() uses the widgets and the row layout made above.
    refresh();
}

QString PerformanceSidePanel::actionKey() const { return action_->titleKey(); }
bool PerformanceSidePanel::actionEnabled() const { return action_->isActionEnabled(); }

QString PerformanceSidePanel::headline() const {
    const auto issues = model_.issues();
    if (issues.empty()) return text("performance.good");
    return countText(QStringLiteral("performance.attention"), qint64(issues.size()));
}

// Reads the rows from the layout, not from the children of the container, so a row taken out of
// the layout is gone from the result at once even though its deletion is still pending.
std::vector<QWidget*> PerformanceSidePanel::issueRows() const {
    std::vector<QWidget*> rows;
    for (int i = 0; i < rowLayout_->count(); ++i) {
        if (QWidget* row = rowLayout_->itemAt(i)->widget()) rows.push_back(row);
    }
    return rows;
}

// Can be called repeatedly: the widgets stay, and the rows are replaced only when the issues or
// their order differ.
void PerformanceSidePanel::refresh() {
    swirl_->setPhase(phaseOf(model_));
    // The spinner shows exactly while there is no health reading, the same condition under which
    // the centre paints nothing, so the two never overlap.
    reading_->setVisible(!model_.health());
    centre_->setAccessibleName(model_.health() ? headline() : QString());
    centre_->update();
    headline_->update();

    // The issue rows, rebuilt when the issues change.
    const auto issues = model_.issues();
    const auto shown = issueRows();
    // Comparing the sizes first keeps shown[i] within range in the loop. Rows for disk and memory
    // against the issues memory and disk have equal sizes but differ at index 0, so they are
    // rebuilt in the new order.
    bool same = shown.size() == issues.size();
    for (std::size_t i = 0; same && i < issues.size(); ++i) {
        same = shown[i]->property("issue").toInt() == int(issues[i]);
    }
    if (!same) {
        // Leaving the layout first keeps the old rows out of the issueRows() call below, and
        // hiding them covers the time until the event loop deletes them. Deferred deletion also
        // matters if a row's own click led here, since its handler would still be running.
        for (QWidget* row : shown) {
            rowLayout_->removeWidget(row);
            row->hide();
            row->deleteLater();
        }
        for (PerformanceIssue issue : issues) {
            auto* row = new IssueRow(model_, issue, rows_);
            // This number is what the next refresh compares with the model's issues.
            row->setProperty("issue", int(issue));
            rowLayout_->addWidget(row);
        }
    }
    // Runs for kept rows too, because a title can change while the issues do not, as when the
    // updates go from 2 to 5. The cast holds because nothing but IssueRow objects is added to this
    // layout.
    for (QWidget* row : issueRows()) {
        auto* button = static_cast<IssueRow*>(row);
        button->setText(button->title());
        button->setAccessibleName(button->title());
        row->update();
    }

    switch (model_.section()) {
    case PerformanceSection::maintenance: {
        // Three selected rows give the counted title with 3; none gives the plain title and a
        // disabled button.
        const auto count = qint64(model_.selectedRows().size());
        action_->setTitleKey(QStringLiteral("performance.run"));
        action_->setTitle(count > 0 ? countText(QStringLiteral("performance.runCount"), count)
                                    : text(QStringLiteral("performance.run")));
        action_->setSymbol(QStringLiteral("tornado"));
        action_->setBusy(model_.isRunning());
        action_->setActionEnabled(count > 0);
        break;
    }
    case PerformanceSection::launch:
        action_->setTitleKey(QStringLiteral("button.rescan"));
        action_->setSymbol(QStringLiteral("arrow.clockwise"));
        action_->setBusy(model_.isScanningLaunch());
        action_->setActionEnabled(true);
        break;
    case PerformanceSection::consumers:
        // Title and symbol name what a press will do, not the present state: while sampling is
        // paused the button offers to resume.
        action_->setTitleKey(model_.isPaused() ? QStringLiteral("performance.resume")
                                               : QStringLiteral("performance.pause"));
        action_->setSymbol(model_.isPaused() ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
        action_->setBusy(false);
        action_->setActionEnabled(true);
        break;
    case PerformanceSection::health:
        action_->setTitleKey(QStringLiteral("performance.checkAgain"));
        action_->setSymbol(QStringLiteral("arrow.clockwise"));
        action_->setBusy(model_.updates().kind == PerformanceUpdates::Kind::checking);
        action_->setActionEnabled(true);
        break;
    }
    const bool launch = model_.section() == PerformanceSection::launch;
    trash_->setVisible(launch);
    footerSpace_->setVisible(!launch);
    update();
}

// Static and given the count, so the picture depends on its arguments and the default locale,
// which formats the number. The return inside the lambda leaves the drawing callback, not this
// method.
void PerformanceSidePanel::paintCentre(QPainter& p, const QRectF& r, std::size_t issues) {
    paint::withShadow(p, r, paint::colour(Theme::cyan, 0.8), 12, {}, [&](QPainter& q) {
        if (issues == 0) {
            const double box = paint::symbolBox(40);
            drawSymbol(q, QRectF(r.center().x() - box / 2, r.center().y() - box / 2, box, box),
                       QStringLiteral("checkmark"), QBrush(Qt::white), SymbolWeight::regular);
            return;
        }
        q.setFont(paint::font(46, QFont::Light, paint::Design::rounded));
        q.setPen(Qt::white);
        q.drawText(r, Qt::AlignCenter, QLocale().toString(qint64(issues)));
    });
}

// The panel is marked as painting opaquely, so Qt does not clear it beforehand; the ground must
// cover the whole rectangle or old pixels would remain.
void PerformanceSidePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint::sidePanel(painter, QRectF(rect()));
}

} // namespace vuzavo
