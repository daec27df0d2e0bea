/*
 * Builds a panel of live readings in one column, with actions, a Trash flow and settings below
 * them, and a second column that opens beside it. The constructor wires clicks to the model or to
 * the caller's callbacks; the model's changed signal runs refresh(), which hands the current
 * snapshot to the pieces. Chips and switch only ask the model for a change, and their look follows
 * when refresh() runs. Two animated values, for the side column and the Trash panel, call their
 * apply methods as they change, and these set visibility, effects and size. The model is held by
 * reference and must outlive the view.
 */
#include "VuzavoVuzeraz/Monitor/Views/MonitorView.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/BatteryRow.h"
#include "VuzavoVuzeraz/Monitor/Views/CPUCard.h"
#include "VuzavoVuzeraz/Monitor/Views/DetailTap.h"
#include "VuzavoVuzeraz/Monitor/Views/DiskCard.h"
#include "VuzavoVuzeraz/Monitor/Views/MemoryCard.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorActionButton.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorGlow.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorNote.h"
#include "VuzavoVuzeraz/Monitor/Views/NetworkCard.h"
#include "VuzavoVuzeraz/Monitor/Views/PanelButton.h"
#include "VuzavoVuzeraz/Monitor/Views/ProcessCard.h"
#include "VuzavoVuzeraz/Monitor/Views/RevealEffect.h"
#include "VuzavoVuzeraz/Monitor/Views/ThermalPanel.h"
#include "VuzavoVuzeraz/Monitor/Views/ThermalRow.h"
#include "VuzavoVuzeraz/Monitor/Views/TrashPanel.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace vuzavo {

namespace {

// Has no default branch, so a compiler that checks switches can point out a metric without a text.
// The off case leaves the switch and shares the last return, which also covers a value outside the
// enum.
QString chipKey(MenuBarMetric metric) {
    switch (metric) {
    case MenuBarMetric::disk:
        return QStringLiteral("monitor.metricDisk");
    case MenuBarMetric::cpu:
        return QStringLiteral("monitor.metricCPU");
    case MenuBarMetric::memory:
        return QStringLiteral("monitor.metricMemory");
    case MenuBarMetric::network:
        return QStringLiteral("monitor.metricNetwork");
    case MenuBarMetric::temperature:
        return QStringLiteral("monitor.metricTemperature");
    case MenuBarMetric::off:
        break;
    }
    return QStringLiteral("monitor.metricOff");
}

// The brand line with the uptime at its end.
class Header : public QWidget {
public:
    Header() {
        setFixedHeight(22);
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    // Runs on each refresh, so it compares the finished text, not the seconds, and repaints only
    // when that text changes. An uptime of zero or less gives an empty text, which also clears the
    // tooltip and makes paintEvent() leave out the uptime and its symbol.
    void setUptime(double uptime) {
        const QString shown = uptime > 0 ? MonitorView::uptimeText(uptime) : QString();
        if (shown == uptime_) return;
        uptime_ = shown;
        setToolTip(shown.isEmpty() ? QString() : vuzavo::text(QStringLiteral("monitor.uptime")));
        setAccessibleName(vuzavo::text(QStringLiteral("monitor.uptime")));
        setAccessibleDescription(shown);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double h = height();
        // x moves right from the leading edge and right moves left from the trailing one; what
        // remains between them at the end belongs to the second brand text, the only one that is
        // elided.
        double x = 2;
        const double box = paint::symbolBox(16);
        const QRectF symbol(x, (h - box) / 2, box, box);
        MonitorGlow::draw(p, symbol, paint::colour(Theme::cyan, 0.7), 6, QStringLiteral("tornado"), [&](QPainter& q) {
            drawSymbol(q, symbol, QStringLiteral("tornado"), QBrush(paint::gradient(Theme::spectrumDiagonal(), symbol)),
                       SymbolWeight::bold);
        });
        x += box + 8;
        QFont bold = paint::font(12.5, QFont::Bold, paint::Design::monospaced);
        bold.setLetterSpacing(QFont::AbsoluteSpacing, 3.2);
        QFont regular = paint::font(12.5, QFont::Normal, paint::Design::monospaced);
        regular.setLetterSpacing(QFont::AbsoluteSpacing, 3.2);
        const QString brand = vuzavo::text(QStringLiteral("brand.primary")), monitor = vuzavo::text(QStringLiteral("monitor.brand"));
        const double bw = paint::textWidth(brand, bold);
        p.setFont(bold);
        p.setPen(Qt::white);
        p.drawText(QRectF(x, 0, bw + 1, h), Qt::AlignLeft | Qt::AlignVCenter, brand);
        x += bw + 8;
        double right = width() - 2.0;
        if (!uptime_.isEmpty()) {
            const QFont font = paint::font(10.5, QFont::Medium, paint::Design::monospaced);
            const double tw = paint::textWidth(uptime_, font);
            p.setFont(font);
            p.setPen(paint::secondaryText());
            p.drawText(QRectF(right - tw - 1, 0, tw + 1, h), Qt::AlignRight | Qt::AlignVCenter, uptime_);
            const double pb = paint::symbolBox(9);
            // The symbol sits 4 points before the uptime text: with a text 40 wide and a symbol
            // box of 10, right moves back by 54 and is then the symbol's left edge. The 8 taken
            // off below keeps the brand text clear of it.
            right -= tw + 4 + pb;
            drawSymbol(p, QRectF(right, (h - pb) / 2, pb, pb), QStringLiteral("power"), paint::white(0.55),
                       SymbolWeight::bold);
            right -= 8;
        }
        p.setFont(regular);
        p.setPen(paint::secondaryText());
        p.drawText(QRectF(x, 0, std::max(0.0, right - x), h), Qt::AlignLeft | Qt::AlignVCenter,
                   paint::elide(monitor, regular, std::max(0.0, right - x)));
    }

private:
    QString uptime_;
};

// The metric chips after the row's symbol: all six on one line when they fit, else disk, processor
// and memory on the first line and the rest on a second, both at the trailing edge.
class SettingRow : public QWidget {
public:
    explicit SettingRow(const std::vector<Chip*>& chips) : chips_(chips) {
        // The chips arrive without a parent; from here the row owns them and places them by hand,
        // without a layout.
        for (Chip* chip : chips_) chip->setParent(this);
        setToolTip(vuzavo::text(QStringLiteral("monitor.show")));
        setAccessibleName(vuzavo::text(QStringLiteral("monitor.show")));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Both the height and the placement ask this, so the row cannot reserve one line and then fill
    // two. The 4 is the least space between the symbol and the first chip.
    bool wide(int w) const { return symbolWidth() + 4 + widthOf(0, chips_.size()) <= w; }
    QSize sizeHint() const override { return {MonitorView::columnWidth, heightFor(MonitorView::columnWidth)}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return heightFor(w); }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double box = paint::symbolBox(12);
        drawSymbol(p, QRectF(0, (Chip::fixedHeight - box) / 2.0, box, box), QStringLiteral("menubar.rectangle"),
                   paint::white(0.55), SymbolWeight::semibold);
    }

private:
    static double symbolWidth() { return paint::symbolBox(12); }
    // Sums the chips in the half-open range from..to with 6 between neighbours and none before the
    // first: three chips 50 wide give 150 + 12 = 162.
    double widthOf(std::size_t from, std::size_t to) const {
        double w = 0;
        for (std::size_t i = from; i < to; ++i) w += chips_[i]->sizeHint().width() + (i > from ? 6 : 0);
        return w;
    }
    int heightFor(int w) const { return wide(w) ? Chip::fixedHeight : 2 * Chip::fixedHeight + 6; }
    void placeLine(std::size_t from, std::size_t to, int y) {
        // Starting at the row's width less the line's own width makes the last chip end at the
        // trailing edge, whatever the chips measure.
        double x = width() - widthOf(from, to);
        for (std::size_t i = from; i < to; ++i) {
            const QSize hint = chips_[i]->sizeHint();
            chips_[i]->setGeometry(static_cast<int>(std::round(x)), y, hint.width(), hint.height());
            x += hint.width() + 6;
        }
    }
    void place() {
        if (wide(width())) {
            placeLine(0, chips_.size(), 0);
        } else {
            // The split is by index, so it needs at least three chips and relies on the order in
            // which the view made them.
            placeLine(0, 3, 0);
            placeLine(3, chips_.size(), Chip::fixedHeight + 6);
        }
    }
    std::vector<Chip*> chips_;
};

// The keep switch: a check mark and its text, one button over the whole row.
class KeepToggle : public PanelButton {
public:
    explicit KeepToggle(const MonitorModel& model) : model_(model) {
        setText(vuzavo::text(QStringLiteral("monitor.keep")));
        setAccessibleName(vuzavo::text(QStringLiteral("monitor.keep")));
        setCheckable(true);
        setFixedHeight(22);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void nextCheckState() override {} // the model holds the state; refresh() mirrors it
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (!isEnabled()) p.setOpacity(0.4);
        const double h = height();
        // The mark is painted from the model, not from isChecked(), so a change in the model needs
        // an explicit update() to show; refresh() does that on each run.
        SelectionMark::paintMark(p, QRectF(0, (h - 16) / 2, 16, 16),
                                 model_.keepsInMenuBar() ? SelectionState::all : SelectionState::none, true);
        const double x = 16 + 8;
        const paint::FittedText fitted = paint::fit(QAbstractButton::text(), paint::font(11.5, QFont::Medium), width() - x, 0.7);
        p.setFont(fitted.font);
        p.setPen(paint::white(0.8));
        p.drawText(QRectF(x, 0, width() - x, h), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
        if (hasFocus()) paint::focusRing(p, QRectF(rect()), 6, 0);
    }

private:
    const MonitorModel& model_;
};

} // namespace

// Splits the seconds into days, hours and minutes, drops leading zero units and looks at two units
// from the first that counts. 90061 seconds are 1 day, 1 hour and 1 minute and give "1d 1h"; 3660
// give "1h 1m".
QString MonitorView::uptimeText(double seconds) {
    // Raising the value to 60 first makes 0 or 20 seconds read "1m" instead of "0m".
    const auto total = static_cast<long long>(std::max(seconds, 60.0));
    const long long minutes = total / 60;
    if (total < 3600) return QStringLiteral("%1m").arg(minutes);
    const long long days = total / 86400, hours = (total % 86400) / 3600, rest = (total % 3600) / 60;
    const std::array<std::pair<long long, const char*>, 3> units{{{days, "d"}, {hours, "h"}, {rest, "m"}}};
    QStringList parts;
    std::size_t first = 0;
    while (first < units.size() && units[first].first == 0) ++first;
    // The window is two neighbouring units, not the next two that are nonzero: 86460 seconds are 1
    // day, 0 hours and 1 minute and give "1d", since the minute lies outside the window. At 3600
    // seconds or more the days or the hours are nonzero, so parts is never empty.
    for (std::size_t i = first; i < std::min(first + 2, units.size()); ++i)
        if (units[i].first != 0) parts << QString::number(units[i].first) + QLatin1String(units[i].second);
    return parts.join(QLatin1Char(' '));
}

// Most pieces are made without a parent and get one when their layout joins column_. The model
// goes to some of them directly, while the cards are only given values by refresh().
MonitorView::MonitorView(MonitorModel& model, MonitorActions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)), column_(new QWidget(this)), header_(new Header),
      cpu_(new CPUCard), memory_(new MemoryCard), disk_(new DiskCard), network_(new NetworkCard),
      battery_(new BatteryRow), absence_(new MonitorNote), processes_(new ProcessCard), trash_(new TrashPanel(model)) {
    setObjectName(QStringLiteral("monitor-panel"));
    // Makes a click handler for one section. The callback is tested at the click, so a caller may
    // leave detail empty and the click then does nothing.
    auto ask = [this](MonitorSection section) {
        return [this, section] {
            if (actions_.detail) actions_.detail(section);
        };
    };
    thermalRow_ = new ThermalRow(model_, ask(MonitorSection::temperature));
    thermalPanel_ = new ThermalPanel(model_, [this](MonitorSection section) {
        if (actions_.detail) actions_.detail(section);
    });

    // The column; the thermal column lies over the trailing padding, which the spring opens.
    outer_ = new QHBoxLayout(this);
    // Only the starting margins: applyThermalReveal() rewrites them, widening the right one to
    // make room for the thermal column.
    outer_->setContentsMargins(margin, margin, margin, margin);
    outer_->setSpacing(0);
    outer_->setAlignment(Qt::AlignTop);
    column_->setFixedWidth(columnWidth);
    outer_->addWidget(column_, 0, Qt::AlignTop);
    // A child of the view but in no layout, so its geometry comes from placeThermalPanel() alone
    // and it adds nothing to the size hint; the right margin does that instead.
    thermalPanel_->setParent(this);
    thermalPanel_->hide();
    thermalReveal_ = new Spring(0.38, 0.86, 0, this);
    connect(thermalReveal_, &Spring::valueChanged, this, [this] { applyThermalReveal(); });
    trashReveal_ = new Ease(0.2, 0, this);
    connect(trashReveal_, &Ease::valueChanged, this, [this] { applyTrashReveal(); });

    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(2, 0, 2, 0);
    headerRow->addWidget(header_);
    column->addLayout(headerRow);

    // Equal stretch shares the column evenly: 328 less the gap of 10 leaves 159 for each card, as
    // long as neither needs more.
    auto pair = [&](QWidget* left, QWidget* right) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(left, 1);
        row->addWidget(right, 1);
        column->addLayout(row);
    };
    opensDetail(cpu_, ask(MonitorSection::cpu));
    opensDetail(memory_, ask(MonitorSection::memory));
    opensDetail(disk_, ask(MonitorSection::disk));
    opensDetail(network_, ask(MonitorSection::network));
    opensDetail(battery_, ask(MonitorSection::battery));
    pair(cpu_, memory_);
    pair(disk_, network_);
    column->addWidget(battery_);
    column->addWidget(thermalRow_);
    column->addWidget(absence_);
    column->addWidget(processes_);

    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    // Copies the callback into a wrapper that can be called even when the caller left it empty.
    auto action = [](const std::function<void()>& run) {
        return [run] {
            if (run) run();
        };
    };
    struct Entry {
        const char* key;
        const char* symbol;
        bool prominent;
        std::function<void()> run;
    };
    // The order here is the order in the grid and in actionButtons_. The Trash entry goes to the
    // model instead of a callback, because its flow is shown in this panel by trash_.
    const std::array<Entry, 4> entries{{
        {"monitor.actionFullCare", "sparkles", true, action(actions_.fullCare)},
        {"monitor.actionOpen", "macwindow", false, action(actions_.open)},
        {"monitor.actionTrash", "trash.fill", false, [this] { model_.requestEmptyTrash(); }},
        {"monitor.actionQuit", "power", false, action(actions_.quit)},
    }};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* button = new MonitorActionButton(QString::fromLatin1(entries[i].key), QString::fromLatin1(entries[i].symbol),
                                               entries[i].prominent, entries[i].run);
        // Fills two columns row by row: entry 2 goes to row 1, column 0, and entry 3 to row 1,
        // column 1.
        grid->addWidget(button, static_cast<int>(i / 2), static_cast<int>(i % 2));
        actionButtons_.push_back(button);
    }
    column->addLayout(grid);
    column->addWidget(trash_);

    // chips_ gets one chip per metric in the order of allMenuBarMetrics; refresh() pairs the two
    // by index, so neither may be reordered or filtered alone.
    for (MenuBarMetric metric : allMenuBarMetrics) {
        auto* chip = new Chip(text(chipKey(metric)));
        chip->setAccessibleName(text(chipKey(metric)));
        connect(chip, &QAbstractButton::clicked, this, [this, metric] { model_.setMetric(metric); });
        chips_.push_back(chip);
    }
    setting_ = new SettingRow(chips_);
    column->addSpacing(2);
    column->addWidget(setting_);
    keep_ = new KeepToggle(model_);
    // Takes the opposite of the model's value, not of the button's, because a click leaves the
    // button's checked state as it was.
    connect(keep_, &QAbstractButton::clicked, this, [this] { model_.setKeepsInMenuBar(!model_.keepsInMenuBar()); });
    column->addWidget(keep_);

    // Keyboard order follows the column from the top (cards, actions, Trash, chips, switch), then
    // the thermal column; widgets made later (readouts, sensor lines) join at its end.
    std::vector<QWidget*> order{cpu_, memory_, disk_, network_, battery_, thermalRow_, thermalRow_->expandButton()};
    order.insert(order.end(), actionButtons_.begin(), actionButtons_.end());
    order.push_back(trash_->cancelButton());
    order.push_back(trash_->deleteButton());
    order.push_back(trash_->closeButton());
    order.insert(order.end(), chips_.begin(), chips_.end());
    order.push_back(keep_);
    // Qt links the tab order only between widgets of one window, so this has to come after the
    // pieces have been placed in the column.
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    connect(&model_, &MonitorModel::changed, this, &MonitorView::refresh);
    // Set before the first refresh so that details already open in the model do not count as a
    // toggle: the thermal column then starts open instead of springing open.
    detailsShown_ = model_.showsThermalDetails();
    refresh();
}

// One of the three is enough, so a machine that reports only a fan still gets the thermal row.
bool MonitorView::thermalAvailable() const {
    const ThermalData& thermal = model_.thermal();
    return !thermal.sensors.empty() || !thermal.fans.empty() || thermal.gpuLoad.has_value();
}

bool MonitorView::thermalPanelShown() const { return thermalAvailable() && model_.showsThermalDetails(); }

// Collects the missing readings and joins them into one sentence. The battery is listed only once
// there is a sample, since before that its absence means nothing yet; the thermal readings are
// listed as soon as they are empty.
QString MonitorView::absenceText() const {
    const ThermalData& thermal = model_.thermal();
    QStringList missing;
    if (model_.hasSample() && !model_.snapshot().battery) missing << vuzavo::text(QStringLiteral("monitor.absentBattery"));
    if (thermal.sensors.empty()) missing << vuzavo::text(QStringLiteral("monitor.absentTemperatures"));
    if (thermal.fans.empty()) missing << vuzavo::text(QStringLiteral("monitor.absentFans"));
    if (!thermal.gpuLoad) missing << vuzavo::text(QStringLiteral("monitor.absentGraphics"));
    // Inside the open thermal column the cards say it themselves.
    if (missing.isEmpty() || thermalPanelShown()) return {};
    return vuzavo::text(QStringLiteral("monitor.notReported"), {missing.join(QStringLiteral(", "))});
}

// Runs once from the constructor and then on each change of the model. It always sets the whole
// state, so it does not matter what changed or how many changes were missed; only the two reveals
// compare with the state they last saw.
void MonitorView::refresh() {
    const SystemSnapshot& snapshot = model_.snapshot();
    // The member is a plain QWidget pointer because Header is known only in this source file; the
    // constructor puts nothing else in it, which makes the cast valid.
    static_cast<Header*>(header_)->setUptime(snapshot.uptime);
    cpu_->set(snapshot.cpu, model_.cpuHistory(), model_.coreHistory());
    memory_->set(snapshot.memory);
    disk_->set(snapshot.disk);
    network_->set(snapshot.network);
    battery_->setVisible(snapshot.battery.has_value());
    if (snapshot.battery) battery_->set(*snapshot.battery);
    thermalRow_->setVisible(thermalAvailable());
    thermalRow_->refresh();
    const QString absence = absenceText();
    absence_->setText(absence);
    absence_->setVisible(!absence.isEmpty());
    processes_->set(snapshot.processes);
    const bool trash = model_.trash().kind != TrashAction::Kind::idle;
    // The target is set only when the panel comes or goes, not on each refresh while it stays.
    // While the view is hidden the fade is finished at once, so it does not play later when the
    // view is shown.
    if (trash != trashShown_) {
        trashShown_ = trash;
        trashReveal_->setTarget(trash ? 1 : 0);
        if (!isVisible()) trashReveal_->finish();
    }
    if (trash) trash_->refresh(); // leaving, it keeps its last face while it fades
    // Also needed when nothing was toggled: on the first refresh with an idle Trash, this call is
    // what hides the panel.
    applyTrashReveal();
    for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(allMenuBarMetrics[i] == model_.metric());
    keep_->setChecked(model_.keepsInMenuBar());
    // Without a tray there is nothing to keep running in: closing the window quits.
    const bool tray = model_.trayShown();
    if (keep_->isEnabled() != tray) {
        keep_->setEnabled(tray);
        const QString reason = tray ? QString() : text(QStringLiteral("monitor.keepNoTray"));
        keep_->setToolTip(reason);
        keep_->setAccessibleDescription(reason);
    }
    keep_->update();
    // The row's button opens and closes the column with a spring (at once under reduced motion);
    // the column coming or going with what the machine reports, or while hidden, jumps.
    const bool panel = thermalPanelShown();
    // Compares the model's switch with the one seen last, which tells a press of the button from a
    // column that appears because sensors began to report. Both can change panel, but only the
    // first may animate.
    const bool toggled = model_.showsThermalDetails() != detailsShown_;
    detailsShown_ = model_.showsThermalDetails();
    if (panel != panelShown_) {
        panelShown_ = panel;
        thermalReveal_->setTarget(panel ? 1 : 0);
        if (!toggled || !isVisible() || Motion::reduced()) thermalReveal_->finish();
    }
    if (panel) thermalPanel_->refresh();
    applyThermalReveal();
}

bool MonitorView::isMoving() const { return thermalReveal_->isMoving() || trashReveal_->isMoving(); }

// Installs `effect`'s reveal at `progress` while `moving`, removes it at rest.
void MonitorView::reveal(QWidget* widget, bool moving, double progress, double startScale) {
    // The effect lives only while the widget moves. setGraphicsEffect() gives it to the widget,
    // and passing null deletes it, so no pointer may be kept; startScale counts only when a new
    // effect is made, and a turn halfway reuses the one in place.
    auto* effect = qobject_cast<RevealEffect*>(widget->graphicsEffect());
    if (!moving) {
        if (effect) widget->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new RevealEffect(startScale);
        widget->setGraphicsEffect(effect);
    }
    effect->setProgress(progress);
}

// Turns the spring's value into layout, on each step and at the end of refresh(). The order
// matters: the margin changes the size hint, fitWindow() takes the window to that hint, and only
// then can the panel be placed by the new width.
void MonitorView::applyThermalReveal() {
    const double open = thermalReveal_->value();
    // The spring's value may lie slightly beyond its ends, and one below 0 would give a negative
    // padding, so that is cut to 0.
    const int padding = std::max(0, int(std::lround(open * (gap + ThermalPanel::width))));
    outer_->setContentsMargins(margin, margin, margin + padding, margin);
    const bool moving = thermalReveal_->isMoving();
    // While closing, panelShown_ is already false, and moving keeps the panel visible until the
    // spring rests.
    thermalPanel_->setVisible(panelShown_ || moving);
    reveal(thermalPanel_, moving, open, 1);
    fitWindow();
    placeThermalPanel();
}

void MonitorView::applyTrashReveal() {
    const bool moving = trashReveal_->isMoving();
    trash_->setVisible(trashShown_ || moving);
    reveal(trash_, moving, trashReveal_->value(), 0.97);
}

// Anchors the panel to the trailing edge, so it travels with that edge as the view widens. Its
// width stays fixed; its height is the view's less both margins, and 0 in a view lower than 28.
void MonitorView::placeThermalPanel() {
    thermalPanel_->setGeometry(width() - margin - ThermalPanel::width, margin, ThermalPanel::width,
                               std::max(0, height() - 2 * margin));
}

void MonitorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeThermalPanel();
}

void MonitorView::fitWindow() {
    // The margins or the visible rows may just have changed; activating the layout brings the size
    // hint up to date before it is read.
    layout()->activate();
    const QSize hint = sizeHint();
    // Stops here while the content asks for the same size, so a refresh that changes only numbers
    // does not undo a size set from outside.
    if (hint == lastHint_) return;
    lastHint_ = hint;
    // A panel of its own, or one in a scrolling frame (the popup's), follows its content; inside
    // another window's layout that layout does.
    if (!parentWidget() || !parentWidget()->layout()) resize(hint);
    else if (window()->layout()) window()->layout()->activate();
}

void MonitorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r(rect());
    p.fillRect(r, paint::colour(Theme::night));
    // A wash from top to bottom over the base colour: violet fades out by the middle and a weaker
    // cyan comes in towards the lower edge.
    QLinearGradient wash(r.topLeft(), r.bottomLeft());
    wash.setColorAt(0, paint::colour(Theme::violet, 0.22));
    wash.setColorAt(0.5, Qt::transparent);
    wash.setColorAt(1, paint::colour(Theme::cyan, 0.08));
    p.fillRect(r, wash);
}

void MonitorView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Sent after the base class has handled the event, and for each way of hiding the view, so a
    // listener needs no separate signal for closing.
    emit hidden();
}

} // namespace vuzavo
