/*
 * Shows the model's state in labels and buttons and sends clicks back to it. The constructor
 * builds the widgets once; after that refresh, run by the model's changed signal, rewrites the
 * texts, the checked metric and the visibility of the Trash buttons. Trash clicks only call the
 * model, so what the panel shows next comes from the model's state and not from the click. The
 * model is held by reference and must outlive the panel.
 */
#include "VuzavoVuzeraz/Monitor/Views/MonitorPanel.h"

#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

namespace {

// The text key is "monitor." plus the metric's own name, so each metric needs a text under that
// key. The length is passed along, so the name needs no terminating zero.
QString metricTitle(MenuBarMetric metric) {
    return text(QStringLiteral("monitor.") + QString::fromLatin1(toString(metric).data(), toString(metric).size()));
}

QPushButton* button(const QString& key, QWidget* parent) {
    auto* made = new QPushButton(text(key), parent);
    made->setCursor(Qt::PointingHandCursor);
    return made;
}

} // namespace

MonitorPanel::MonitorPanel(MonitorModel& model, MonitorActions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("monitor-panel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#monitor-panel { background: #04050f; }"
        "QLabel { color: #e8ecff; }"
        "QPushButton { color: #e8ecff; background: #1a1440; border: 1px solid #3a2f80; border-radius: 6px;"
        " padding: 4px 8px; }"
        "QPushButton:checked { background: #38ebff; color: #04050f; }"));
    setFixedWidth(340);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    auto* title = new QLabel(text(QStringLiteral("monitor.title")), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    values_ = new QLabel(this);
    values_->setTextFormat(Qt::PlainText);
    layout->addWidget(values_);

    layout->addWidget(new QLabel(text(QStringLiteral("monitor.trayShows")), this));
    auto* metrics = new QGridLayout;
    metrics->setSpacing(4);
    for (std::size_t i = 0; i < allMenuBarMetrics.size(); ++i) {
        MenuBarMetric metric = allMenuBarMetrics[i];
        auto* chip = new QPushButton(metricTitle(metric), this);
        chip->setCheckable(true);
        // A click toggles a checkable button by itself, so clicking the metric already chosen
        // would uncheck it. The refresh here puts the check back even if the model reports no
        // change, and clears the one chosen before.
        connect(chip, &QPushButton::clicked, this, [this, metric] {
            model_.setMetric(metric);
            refresh();
        });
        // Three to a row: index 4 lands in row 1, column 1.
        metrics->addWidget(chip, static_cast<int>(i / 3), static_cast<int>(i % 3));
        // Kept in the order of allMenuBarMetrics, because refresh pairs the two by index.
        metricButtons_.push_back(chip);
    }
    layout->addLayout(metrics);

    trashText_ = new QLabel(this);
    trashText_->setWordWrap(true);
    layout->addWidget(trashText_);
    auto* trashRow = new QHBoxLayout;
    trashButton_ = button(QStringLiteral("monitor.trash.button"), this);
    confirmButton_ = button(QStringLiteral("monitor.trash.empty"), this);
    cancelButton_ = button(QStringLiteral("monitor.trash.cancel"), this);
    connect(trashButton_, &QPushButton::clicked, this, [this] { model_.requestEmptyTrash(); });
    connect(confirmButton_, &QPushButton::clicked, this, [this] { model_.confirmEmptyTrash(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { model_.cancelEmptyTrash(); });
    trashRow->addWidget(trashButton_);
    trashRow->addWidget(confirmButton_);
    trashRow->addWidget(cancelButton_);
    layout->addLayout(trashRow);

    auto* actionsRow = new QHBoxLayout;
    auto add = [&](const char* key, const std::function<void()>& action) {
        auto* made = button(QString::fromLatin1(key), this);
        // The action is captured by copy, since the reference ends with this call. One that was
        // not set leaves a button that does nothing.
        connect(made, &QPushButton::clicked, this, [action] {
            if (action) action();
        });
        actionsRow->addWidget(made);
    };
    add("monitor.open", actions_.open);
    add("monitor.fullCare", actions_.fullCare);
    add("monitor.quit", actions_.quit);
    layout->addLayout(actionsRow);

    connect(&model_, &MonitorModel::changed, this, &MonitorPanel::refresh);
    // The first fill comes before adjustSize, so that the height is worked out from the real texts
    // and without the hidden buttons.
    refresh();
    adjustSize();
}

// Runs for every way of hiding, and emits only after the base class has handled the event.
void MonitorPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit hidden();
}

// Rebuilds everything from the model and keeps nothing between calls, so it can run at any time
// once the constructor has made the widgets.
void MonitorPanel::refresh() {
    const SystemSnapshot& snapshot = model_.snapshot();
    QStringList lines;
    auto line = [&](const char* key, const QString& value) { lines << text(QString::fromLatin1(key)) + ": " + value; };
    // Before the first sample a single waiting line stands in for all the values, so no zeros pass
    // for readings.
    if (!model_.hasSample()) {
        line("monitor.cpu", text(QStringLiteral("monitor.waiting")));
    } else {
        line("monitor.cpu", MonitorModel::percent(snapshot.cpu.overall));
        // A total of zero gives 0 instead of a division by zero, and the result is capped at 1.
        // The casts keep the fraction: 12 of 16 gives 0.75, where whole numbers would give 0.
        double used = snapshot.memory.total == 0 ? 0
                                                 : std::min(1.0, static_cast<double>(snapshot.memory.used) /
                                                                     static_cast<double>(snapshot.memory.total));
        line("monitor.memory", MonitorModel::percent(used));
        line("monitor.disk", text(QStringLiteral("monitor.diskFree"), {ByteFormat::string(snapshot.disk.free)}));
        line("monitor.network", snapshot.network.measured
                                    ? QStringLiteral("\u2193") + MonitorModel::steadyRate(snapshot.network.down) +
                                          QStringLiteral("  \u2191") + MonitorModel::steadyRate(snapshot.network.up)
                                    : text(QStringLiteral("monitor.waiting")));
        // The headline may be absent, and is read only when it is there.
        auto headline = model_.thermal().headline();
        line("monitor.temperature",
             headline ? ThermalFormat::degrees(*headline) : text(QStringLiteral("monitor.noTemperature")));
    }
    values_->setText(lines.join('\n'));
    for (std::size_t i = 0; i < metricButtons_.size(); ++i)
        metricButtons_[i]->setChecked(allMenuBarMetrics[i] == model_.metric());

    const TrashAction& trash = model_.trash();
    QString trashLine;
    // True only when there is something to empty. The model's confirming state also covers an
    // unreadable or empty Trash, where no confirmation is offered.
    bool confirming = false;
    switch (trash.kind) {
    case TrashAction::Kind::idle:
        break;
    case TrashAction::Kind::confirming:
        // Readability is tested first, so a Trash that could not be read is not reported as empty.
        if (!trash.contents.readable) {
            trashLine = text(QStringLiteral("monitor.trash.unreadable"));
        } else if (trash.contents.count < 1) {
            trashLine = text(QStringLiteral("monitor.trash.nothing"));
        } else {
            confirming = true;
            QString key = trash.contents.count == 1 ? QStringLiteral("monitor.trash.confirm.one")
                                                    : QStringLiteral("monitor.trash.confirm");
            trashLine = text(key, {QLocale().toString(trash.contents.count), ByteFormat::string(trash.contents.bytes)});
        }
        break;
    case TrashAction::Kind::working:
        trashLine = text(QStringLiteral("monitor.trash.working"));
        break;
    case TrashAction::Kind::finished:
        // A single failure is enough for the failed text, which still tells how much was freed.
        trashLine = trash.failed > 0 ? text(QStringLiteral("monitor.trash.failed"),
                                            {ByteFormat::string(trash.freed), QLocale().toString(trash.failed)})
                                     : text(QStringLiteral("monitor.trash.finished"), {ByteFormat::string(trash.freed)});
        break;
    }
    trashText_->setText(trashLine);
    trashText_->setVisible(!trashLine.isEmpty());
    // With 3 items to confirm, the confirm and cancel buttons show and the first one hides. With 0
    // items, the first button stays beside cancel and confirm is hidden. While working, all three
    // are hidden.
    trashButton_->setVisible(!confirming && trash.kind != TrashAction::Kind::working);
    confirmButton_->setVisible(confirming);
    cancelButton_->setVisible(trash.kind == TrashAction::Kind::confirming);
}

} // namespace vuzavo
