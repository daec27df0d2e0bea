/*
 * Turns a set of temperature readings into a flat list of entries and keeps one widget in a
 * scrolling column for each entry. New readings, opening or closing, and a group's toggle all end
 * in rebuild, which either refreshes the existing widgets or replaces them. The list does not open
 * itself: a header press calls the toggle callback, and the open state changes when set is called.
 * The vectors shown_ and widgets_ run in parallel, index by index, and must change together.
 */
#include "VuzavoVuzeraz/Monitor/Views/SensorList.h"

#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"
#include "VuzavoVuzeraz/Monitor/ThermalReadings.h"
#include "VuzavoVuzeraz/Monitor/Views/MeterBar.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorCard.h"
#include "VuzavoVuzeraz/Monitor/Views/PanelButton.h"
#include "VuzavoVuzeraz/Monitor/Views/SpanBar.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QAbstractButton>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace vuzavo {

namespace {

// Horizontal inset shared by the header's drawing and the column's margins, so that the symbol and
// the lines start at the same x.
constexpr double side = 11;

// Used for painting the titles and also for computing the fixed heights of TitleLine and
// SummaryLine, so a change of font resizes both kinds of line.
QFont titleFont() {
    QFont f = paint::font(9, QFont::Bold, paint::Design::monospaced);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
    return f;
}

// A group's title and count; returns the right edge of what it drew.
double groupTitle(QPainter& p, QPointF leftCentre, ThermalGroup group, int count) {
    const QFont font = titleFont();
    const QString title = paint::upper(vuzavo::text(ThermalReadings::titleKey(group)));
    const double h = paint::lineHeight(font), w = paint::textWidth(title, font);
    p.setFont(font);
    p.setPen(paint::colour(Theme::cyan, 0.75));
    p.drawText(QRectF(leftCentre.x(), leftCentre.y() - h / 2, w + 1, h), Qt::AlignLeft | Qt::AlignVCenter, title);
    const QFont countFont = paint::font(9, QFont::Medium, paint::Design::monospaced);
    const QString number = QString::number(count);
    const double cw = paint::textWidth(number, countFont);
    // The count starts 5 past the measured title, so it follows the title's length in each
    // language instead of sitting in a fixed column.
    const double x = leftCentre.x() + w + 5;
    p.setFont(countFont);
    p.setPen(paint::secondaryText());
    p.drawText(QRectF(x, leftCentre.y() - h / 2, cw + 1, h), Qt::AlignLeft | Qt::AlignVCenter, number);
    return x + cw;
}

// One downward symbol serves both directions, turned about its own centre; save and restore keep
// the shift and rotation out of what the caller draws next.
void chevron(QPainter& p, QPointF centre, double size, bool up, double opacity) {
    const double box = paint::symbolBox(size);
    p.save();
    p.translate(centre);
    if (up) p.rotate(180);
    drawSymbol(p, QRectF(-box / 2, -box / 2, box, box), QStringLiteral("chevron.down"), paint::white(opacity),
               SymbolWeight::heavy);
    p.restore();
}

// The button that stays visible when the list is closed. It reads the open state from the list at
// paint time instead of keeping a copy, so whoever changes that state has to call update on the
// header.
class Header : public PanelButton {
public:
    explicit Header(const SensorList& list) : list_(list) {
        setFixedHeight(32);
        setAccessibleName(vuzavo::text(QStringLiteral("monitor.allSensors")));
        setCheckable(false);
    }
    // Written by SensorList::set, which then repaints the header; assigning it does not redraw
    // anything by itself.
    int count = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double h = height();
        const double box = paint::symbolBox(9.5);
        drawSymbol(p, QRectF(side, (h - box) / 2, box, box), QStringLiteral("sensor.fill"), paint::colour(Theme::cyan),
                   SymbolWeight::bold);
        double x = side + box + 5;
        QFont caption = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
        caption.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
        const QString title = paint::upper(vuzavo::text(QStringLiteral("monitor.allSensors")));
        const double tw = paint::textWidth(title, caption);
        p.setFont(caption);
        p.setPen(paint::white(0.6));
        p.drawText(QRectF(x, 0, tw + 1, h), Qt::AlignLeft | Qt::AlignVCenter, title);
        x += tw + 5;
        const QFont countFont = paint::font(9.5, QFont::DemiBold, paint::Design::monospaced);
        p.setFont(countFont);
        p.setPen(paint::secondaryText());
        p.drawText(QRectF(x, 0, 60, h), Qt::AlignLeft | Qt::AlignVCenter, QString::number(count));
        chevron(p, QPointF(width() - side - paint::symbolBox(9) / 2, h / 2), 9, list_.isOpen(), 0.5);
        if (hasFocus()) paint::focusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), MonitorCard::radius - 2);
    }

private:
    const SensorList& list_;
};

// Heading of a group too small to collapse. It lets mouse events through, having nothing to press,
// and paints from its own copy of the entry, which rebuild may overwrite in place.
class TitleLine : public QWidget {
public:
    explicit TitleLine(const SensorList::Entry& entry) : entry_(entry) {
        setFixedHeight(5 + static_cast<int>(std::ceil(paint::lineHeight(titleFont()))));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    SensorList::Entry entry_;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        groupTitle(p, QPointF(0, 5 + (height() - 5) / 2.0), entry_.group, entry_.count);
    }
};

// Heading of a collapsible group, pressed to expand or collapse it. It holds a copy of its entry,
// so the values can be replaced without a new button, which also leaves the focus alone.
class SummaryLine : public PanelButton {
public:
    SummaryLine(const SensorList::Entry& entry, std::function<void()> press) : entry_(entry) {
        // From top to bottom: a gap of 5, the title, a gap of 4, the 16 high line of values and 2
        // below. A title 11 high gives 38. paintEvent repeats these numbers, so the two must be
        // changed together.
        setFixedHeight(5 + static_cast<int>(std::ceil(paint::lineHeight(titleFont()))) + 4 + 16 + 2);
        setAccessibleName(vuzavo::text(ThermalReadings::titleKey(entry.group)));
        connect(this, &QAbstractButton::clicked, this, [press = std::move(press)] { press(); });
    }
    SensorList::Entry entry_;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double titleH = paint::lineHeight(titleFont());
        groupTitle(p, QPointF(0, 5 + titleH / 2), entry_.group, entry_.count);
        chevron(p, QPointF(width() - paint::symbolBox(7.5) / 2, 5 + titleH / 2), 7.5, entry_.expanded, 0.45);
        // With a title 11 high this is 28, so the texts, drawn from y - 8 to y + 8, cover 20 to
        // 36.
        const double y = 5 + titleH + 4 + 8; // the spots' middle line
        double x = 0;
        // Draws one label with its value and moves x past both, so the order of the three calls
        // below is the order on screen and a longer text pushes the following ones to the right.
        auto spot = [&](const QString& label, double value) {
            const QFont labelFont = paint::font(9, QFont::Medium, paint::Design::monospaced);
            const QFont valueFont = paint::font(11, QFont::DemiBold, paint::Design::monospaced);
            const QString shown = ThermalFormat::shortForm(value);
            const double lw = paint::textWidth(label, labelFont), vw = paint::textWidth(shown, valueFont);
            p.setFont(labelFont);
            p.setPen(paint::secondaryText());
            p.drawText(QRectF(x, y - 8, lw + 1, 16), Qt::AlignLeft | Qt::AlignVCenter, label);
            p.setFont(valueFont);
            p.setPen(paint::tintedText(ThermalFormat::heat(value)));
            p.drawText(QRectF(x + lw + 3, y - 8, vw + 1, 16), Qt::AlignLeft | Qt::AlignVCenter, shown);
            x += lw + 3 + vw + 8;
        };
        spot(vuzavo::text(QStringLiteral("monitor.tempMin")), entry_.low);
        spot(QStringLiteral("\u2300"), entry_.mean);
        spot(vuzavo::text(QStringLiteral("monitor.tempMax")), entry_.high);
        // The bar is anchored to the right edge with a fixed width of 70, independent of where the
        // three values end.
        SpanBar::paint(p, QRectF(width() - 70.0, y - 3, 70, 6), entry_.low, entry_.mean, entry_.high);
        if (hasFocus()) paint::focusRing(p, QRectF(rect()), 6, 0);
    }
};

// One sensor's line: name, meter and temperature. It takes no mouse events, and rebuild replaces
// its entry when only the reading has changed.
class SensorRow : public QWidget {
public:
    explicit SensorRow(const SensorList::Entry& entry) : entry_(entry) {
        setFixedHeight(15);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QString::fromStdString(entry.sensor.name));
    }
    SensorList::Entry entry_;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double h = height();
        // Placed from the right edge: at a width of 240 the value starts at 182 and the bar at
        // 118, leaving 112 for the name, which is elided in the middle if longer.
        const double valueLeft = width() - 58.0, barLeft = valueLeft - 8 - 56;
        const double c = entry_.sensor.celsius;
        // The meter runs from 20 to 100 degrees, the same scale as SpanBar::position: 60 degrees
        // gives 40 / 80, half a bar.
        MeterBar::paint(p, QRectF(barLeft, (h - 4) / 2, 56, 4), (c - 20) / 80, paint::colour(ThermalFormat::heat(c)));
        const QFont valueFont = paint::font(10.5, QFont::Medium, paint::Design::monospaced);
        p.setFont(valueFont);
        p.setPen(paint::white(0.85));
        p.drawText(QRectF(valueLeft, 0, 58, h), Qt::AlignRight | Qt::AlignVCenter, SensorList::valueText(c));
        const QFont nameFont = paint::font(11, QFont::Medium);
        const double nameWidth = std::max(0.0, barLeft - 6);
        p.setFont(nameFont);
        p.drawText(QRectF(0, 0, nameWidth, h), Qt::AlignLeft | Qt::AlignVCenter,
                   paint::elide(QString::fromStdString(entry_.sensor.name), nameFont, nameWidth, Qt::ElideMiddle));
    }
};

} // namespace

// Builds the list without touching a widget. Groups follow the order of allThermalGroups, their
// sensors are sorted by name, and empty groups add nothing. A group of 3 yields a title and 3
// rows; a group of 8 yields its summary alone, or 9 entries when expanded.
std::vector<SensorList::Entry> SensorList::entries(const ThermalData& thermal, const std::set<ThermalGroup>& expanded) {
    std::vector<Entry> out;
    for (ThermalGroup group : allThermalGroups) {
        const auto sensors = ThermalReadings::sortedByName(thermal.sensorsIn(group));
        if (sensors.empty()) continue;
        const int count = static_cast<int>(sensors.size());
        const bool large = count >= collapseFrom;
        Entry head;
        head.group = group;
        head.count = count;
        if (large) {
            head.kind = Entry::Kind::summary;
            head.expanded = expanded.contains(group);
            // Starting from the first reading, not from 0, keeps a group that is entirely above
            // zero from reporting 0 as its lowest. The group has at least collapseFrom sensors
            // here, so front() exists and the mean never divides by zero.
            head.low = head.high = sensors.front().celsius;
            double sum = 0;
            for (const auto& sensor : sensors) {
                head.low = std::min(head.low, sensor.celsius);
                head.high = std::max(head.high, sensor.celsius);
                sum += sensor.celsius;
            }
            head.mean = sum / count;
        } else {
            head.kind = Entry::Kind::title;
        }
        out.push_back(head);
        // A collapsed group ends with its summary; small groups have no collapsed state, so their
        // rows are added even if the group is not in the expanded set.
        if (large && !head.expanded) continue;
        for (const auto& sensor : sensors) {
            Entry row;
            row.kind = Entry::Kind::row;
            row.group = group;
            row.sensor = sensor;
            out.push_back(std::move(row));
        }
    }
    return out;
}

// The default locale picks the decimal sign: 47.26 reads 47.3 in English and 47,3 in German.
QString SensorList::valueText(double celsius) { return QLocale().toString(celsius, 'f', 1) + QStringLiteral(" \u00B0C"); }

// Builds the closed state: the header visible and the scroll area hidden, matching open_ being
// false. body_ is created without a parent and becomes the scroll area's through setWidget.
SensorList::SensorList(std::function<void()> toggle, QWidget* parent)
    : QWidget(parent), toggle_(std::move(toggle)), scroll_(new QScrollArea(this)), body_(new QWidget) {
    auto* header = new Header(*this);
    header_ = header;
    connect(header_, &QAbstractButton::clicked, this, [this] {
        if (toggle_) toggle_();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(scroll_, 1);
    scroll_->setWidget(body_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setMinimumHeight(60);
    scroll_->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 1px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 46); border-radius: 2px; min-height: 20px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    body_->setAutoFillBackground(false);
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(static_cast<int>(side), 0, static_cast<int>(side), 9);
    column_->setSpacing(3);
    // This stretch stays the last item of the column. Lines are inserted before it, so it takes
    // the spare height and a short list keeps to the top.
    column_->addStretch(1);
    scroll_->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Keeps a copy of the readings, because toggleGroup rebuilds later without being given any. Size
// policy and visibility are touched only when the open state flips, so regular updates leave the
// layout alone.
void SensorList::set(const ThermalData& thermal, bool open) {
    thermal_ = thermal;
    static_cast<Header*>(header_)->count = static_cast<int>(thermal.sensors.size());
    header_->setAccessibleDescription(QString::number(thermal.sensors.size()));
    if (open != open_) {
        open_ = open;
        scroll_->setVisible(open);
        // Open, the list may grow into the free height of its surroundings; closed, it is capped
        // at the header's height.
        setSizePolicy(QSizePolicy::Expanding, open ? QSizePolicy::Expanding : QSizePolicy::Fixed);
        setMaximumHeight(open ? QWIDGETSIZE_MAX : header_->height());
    }
    header_->update();
    rebuild();
}

// erase returns how many elements it removed, so 0 means the group was collapsed and it is
// inserted instead. Several groups can be expanded at once, and the set survives closing and
// reopening the list.
void SensorList::toggleGroup(ThermalGroup group) {
    if (!expanded_.erase(group)) expanded_.insert(group);
    rebuild();
}

// Finds the buttons by type in widgets_, so the result follows the order on screen and is empty
// while the list is closed. The pointers are good only until a rebuild replaces the widgets.
std::vector<QAbstractButton*> SensorList::summaries() const {
    std::vector<QAbstractButton*> out;
    for (QWidget* widget : widgets_)
        if (auto* button = dynamic_cast<SummaryLine*>(widget)) out.push_back(button);
    return out;
}

int SensorList::rowCount() const {
    return static_cast<int>(std::count_if(widgets_.begin(), widgets_.end(),
                                          [](QWidget* w) { return dynamic_cast<SensorRow*>(w) != nullptr; }));
}

// Brings the column in line with the readings, the open state and the expanded groups. A closed
// list is treated as one with no entries, so closing it discards the line widgets.
void SensorList::rebuild() {
    std::vector<Entry> next = open_ ? entries(thermal_, expanded_) : std::vector<Entry>{};
    // What decides whether the widgets can stay: kind, group, expansion and sensor id, in order.
    // Temperatures and counts are left out, so a collapsed group going from 8 sensors to 9 is
    // updated in place, while an expanded one is rebuilt.
    auto shape = [](const std::vector<Entry>& list) {
        std::vector<std::tuple<int, ThermalGroup, bool, std::string>> out;
        for (const auto& e : list) out.emplace_back(static_cast<int>(e.kind), e.group, e.expanded, e.sensor.id);
        return out;
    };
    if (shape(next) == shape(shown_) && widgets_.size() == next.size()) {
        // Same lines: only the values change, without rebuilding a widget.
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (next[i] == shown_[i]) continue;
            if (auto* row = dynamic_cast<SensorRow*>(widgets_[i])) row->entry_ = next[i];
            else if (auto* summary = dynamic_cast<SummaryLine*>(widgets_[i])) summary->entry_ = next[i];
            else if (auto* title = dynamic_cast<TitleLine*>(widgets_[i])) title->entry_ = next[i];
            widgets_[i]->update();
        }
        shown_ = std::move(next);
        return;
    }
    QWidget* focused = nullptr;
    std::optional<ThermalGroup> focusedGroup;
    for (QWidget* widget : widgets_)
        if (widget->hasFocus()) focused = widget;
    // The focus is remembered as a group, because the button holding it is about to be discarded.
    // The cast gives null when no line has the focus.
    if (auto* summary = dynamic_cast<SummaryLine*>(focused)) focusedGroup = summary->entry_.group;
    // A summary is pressed while it rebuilds the list: the old lines go once their events are done.
    for (QWidget* widget : widgets_) {
        widget->hide();
        column_->removeWidget(widget);
        widget->deleteLater();
    }
    widgets_.clear();
    // With the old lines out of the layout only the stretch remains, so inserting from index 0
    // upwards keeps the entries in order and the stretch behind them.
    int at = 0;
    for (const auto& entry : next) {
        QWidget* widget = nullptr;
        switch (entry.kind) {
        case Entry::Kind::title:
            widget = new TitleLine(entry);
            break;
        case Entry::Kind::summary: {
            // The handler captures this copy, since entry refers into a vector that does not
            // outlive the call.
            ThermalGroup group = entry.group;
            auto* summary = new SummaryLine(entry, [this, group] { toggleGroup(group); });
            widget = summary;
            break;
        }
        case Entry::Kind::row:
            widget = new SensorRow(entry);
            break;
        }
        column_->insertWidget(at++, widget);
        widgets_.push_back(widget);
        // Pressing a summary with the keyboard replaces the button itself; handing the focus to
        // its successor lets the next key press act on the same group. If the group no longer has
        // a summary, no line gets the focus.
        if (focusedGroup && entry.kind == Entry::Kind::summary && entry.group == *focusedGroup) widget->setFocus();
    }
    shown_ = std::move(next);
}

// Paints the card's surface behind both header and lines; the scroll area and its contents are
// kept transparent so that it shows through.
void SensorList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    MonitorCard::paintSurface(p, QRectF(rect()));
}

} // namespace vuzavo
