#pragma once

#include "VuzavoVuzeraz/Performance/PerformanceTypes.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include <QRectF>
#include <QRegion>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPainter;
class QPainterPath;
class QTimer;
class QVariantAnimation;

namespace vuzavo {

class PerformanceModel;
class Spinner;
enum class PerformanceLevel;

// The lists of the Performance sections: each paints only what is in view, reading the model on
// every paint, and takes its clicks on the painted hit areas. The base keeps the model and the
// scroll range in step with the content, and turns Qt's events into the few a list answers.
class PerformanceList : public PaintedList {
    Q_OBJECT
public:
    static constexpr double sidePadding = 24;
    static constexpr double topPadding = 6;
    static constexpr double bottomPadding = 24;

    PerformanceList(PerformanceModel& model, QWidget* parent);
    // Takes the model's state: the scroll range, busy indicators, and a repaint.
    void refresh();

protected:
    virtual double contentHeight() const = 0;
    // Moves and shows the child widgets that follow the model (busy indicators).
    virtual void follow() {}
    // Paints the viewport; the painter is antialiased.
    virtual void paint(QPainter& p) = 0;
    // A press at a point of the viewport.
    virtual void click(QPointF) {}
    // The list came into view or left it: what runs only while it is seen starts or stops here.
    virtual void shownChanged(bool) {}
    // A busy indicator in the middle of the list, `lift` points above it, while `visible`.
    void centre(Spinner& spinner, bool visible, int lift = 0);
    void resizeEvent(QResizeEvent* event) override;
    // The list's width less its side paddings.
    double innerWidth() const;
    // Whether a part of the viewport is to be painted now (during paint()): one outside the
    // region being painted may be skipped, as nothing of it would show.
    bool repaints(const QRectF& part) const;
    // Whether every part of `area` being painted now lies inside `inner` (false outside a paint
    // event): what lies outside `inner`, such as a card's border, may then be skipped.
    bool repaintsOnlyWithin(const QRectF& area, const QPainterPath& inner) const;

    PerformanceModel& model_;

private:
    QRegion painting_; // the region of the paint event under way
    void paintEvent(QPaintEvent* event) final;
    void mousePressEvent(QMouseEvent* event) final;
    void showEvent(QShowEvent* event) final;
    void hideEvent(QHideEvent* event) final;
};

// The maintenance tasks as cards: the selection mark, the task's symbol, title with its
// administrator and restart badges, effect, and the last run; a task that cannot run here is
// dimmed with an "unavailable" badge in place of its last run. A click on a card toggles it.
class PerformanceTaskList : public PerformanceList {
    Q_OBJECT
public:
    static constexpr double cardHeight = 64;
    static constexpr double spacing = 8;
    explicit PerformanceTaskList(PerformanceModel& model, QWidget* parent = nullptr);
    QRectF cardRect(std::size_t index) const;

protected:
    double contentHeight() const override;
    void follow() override;
    void paint(QPainter& p) override;
    void click(QPointF at) override;
    std::size_t keyStopCount() const override { return keyStops().size(); }
    KeyStop keyStop(std::size_t index) const override { return keyStops()[index]; }
    std::vector<KeyStop> keyStops() const;
    // Space toggles a card's mark; Return leaves it, as a card has nothing to open.
    void pressStop(std::size_t index, StopKey key) override;

private:
    // How far each task's mark is shown (0...1); marks move when the selection changes.
    double presence(int task) const;
    std::map<int, double> presence_;
    std::map<std::string, QVariantAnimation*> marks_;
};

// Launch agents, daemons and login items, one row each with its icon, kind and state badges,
// label and developer; the user's own items have a remove button and a switch, global ones say
// they need an administrator, the others show whether they are on. A busy indicator stands in
// for the list until the first scan; a card asks for the login items while they are not read.
class PerformanceLaunchList : public PerformanceList {
    Q_OBJECT
public:
    static constexpr double rowHeight = 50;
    static constexpr double spacing = 5;
    static constexpr double emptyHeight = 40 + 18 + 40;
    static constexpr double loginHeight = 54;
    explicit PerformanceLaunchList(PerformanceModel& model, QWidget* parent = nullptr);
    // Hit areas of a visible row, for tests: its switch and its remove button (empty when none).
    QRectF switchRect(std::size_t index) const;
    QRectF removeRect(std::size_t index) const;
    QRectF rowRect(std::size_t index) const;
    // The login items card and its button (empty when not shown).
    QRectF loginCardRect() const;
    QRectF loginButtonRect() const;
    bool isBusy() const;
    QString toolTipAt(QPointF at) const override;
    // A new sample: repaints the rows whose look changed, the whole list when rows came or went.
    void showSample();

protected:
    double contentHeight() const override;
    void follow() override;
    void paint(QPainter& p) override;
    void click(QPointF at) override;
    std::size_t keyStopCount() const override { return keyStops().size(); }
    KeyStop keyStop(std::size_t index) const override { return keyStops()[index]; }
    std::vector<KeyStop> keyStops() const;

private:
    // Where the rows start (below the notice) and the login card's top, for `rows` rows.
    double rowsTop() const;
    double loginTop(std::size_t rows) const;
    // The knob's place (0 off, 1 on) of a row's switch; it slides when the row is switched.
    double knob(const std::string& id, bool on) const;
    Spinner* busy_;
    Spinner* loginBusy_;
    std::map<std::string, bool> shownOn_;
    std::map<std::string, QVariantAnimation*> knobs_;
};

// The heaviest consumers in two cards, by processor and by memory: icon, name, a bar against the
// card's heaviest, the value and the quit control; a card with none says so. Sampling runs while
// the list is shown; until the first sample a busy indicator says it is measuring.
class PerformanceConsumersList : public PerformanceList {
    Q_OBJECT
public:
    static constexpr double rowHeight = 36;
    static constexpr double headerHeight = 34;
    static constexpr double cardSpacing = 12;
    static constexpr double barWidth = 72;
    static constexpr double valueWidth = 84;
    explicit PerformanceConsumersList(PerformanceModel& model, QWidget* parent = nullptr);
    QRectF quitRect(bool memoryCard, std::size_t index) const;
    // The card's rectangle in the viewport.
    QRectF cardRect(bool memoryCard) const;
    // Where a row of a card draws its parts, in the viewport's x: the name's start and width, the
    // bar (no width: it gave way to the names) and the value's column. Bars and values are as
    // wide in every row; a row without a quit control moves them into that control's room, which
    // its name takes.
    struct Columns {
        double name = 0;
        double nameWidth = 0;
        double barLeft = 0;
        double barWidth = 0;
        double valueLeft = 0;
        double valueRight = 0;
        bool operator==(const Columns&) const = default;
    };
    Columns columns(bool memoryCard, std::size_t index) const;
    QString toolTipAt(QPointF at) const override;
    // A new sample: repaints the rows whose look changed, the whole list when rows came or went.
    void showSample();

protected:
    double contentHeight() const override;
    void follow() override;
    void paint(QPainter& p) override;
    void click(QPointF at) override;
    std::size_t keyStopCount() const override { return keyStops().size(); }
    KeyStop keyStop(std::size_t index) const override { return keyStops()[index]; }
    std::vector<KeyStop> keyStops() const;
    void shownChanged(bool shown) override;

private:
    QRectF rowRect(bool memoryCard, std::size_t index) const;
    static double quitWidth();
    // What the rows of a card share, measured once for all of them: the widest trailing control,
    // value and name, and the quit button's width.
    struct CardWidths {
        double control = 0;
        double value = 0;
        double name = 0;
        double quit = 0;
    };
    CardWidths cardWidths(bool memoryCard) const;
    // The last list of each card and its widths.
    mutable std::array<std::optional<std::pair<std::vector<PerformanceConsumer>, CardWidths>>, 2> measured_;
    Columns columns(bool memoryCard, std::size_t index, const CardWidths& widths) const;
    // What a row draws: its name, value, bar and trailing control, where its columns put them.
    struct RowLook {
        QString name;
        QString value;
        double bar = 0; // the filled part, in quarter points
        int control = 0; // none, quit, own lock
        std::optional<std::string> icon;
        Columns columns;
        bool operator==(const RowLook&) const = default;
    };
    // Both cards' rows, the processor card first; none before the first sample.
    std::vector<std::vector<RowLook>> rowLooks() const;
    std::vector<std::vector<RowLook>> shownRows_; // as last painted whole
    Spinner* busy_;
};

// One card of the health grid, as the model's health gives it.
struct PerformanceHealthCard {
    QString symbol;
    QString titleKey;
    QString value;
    QString detail;
    PerformanceLevel level{};       // good
    std::optional<double> fraction; // the bar's share; none keeps its place empty
    bool judged = true;             // false: nothing measured, so no verdict badge
    bool operator==(const PerformanceHealthCard&) const = default;
};

// Disk, memory, swap, battery (when there is one) and thermal state as cards in two columns, then
// the pending updates across the full width; a progress indicator until the first reading. The
// health is read again every 5 seconds while the grid is shown.
class PerformanceHealthGrid : public PerformanceList {
    Q_OBJECT
public:
    static constexpr double cardHeight = 122;
    static constexpr double spacing = 12;
    static constexpr double refreshSeconds = 5;
    explicit PerformanceHealthGrid(PerformanceModel& model, QWidget* parent = nullptr);
    static std::vector<PerformanceHealthCard> cards(const PerformanceModel& model);
    // The health cards shown, by title key.
    std::vector<QString> cardKeys() const;
    bool isRefreshing() const;
    // The updates card's rectangle in the viewport.
    QRectF updatesRect() const;
    // Where a health card's caption and its verdict badge sit in the viewport (no verdict: an
    // empty badge rectangle), and the badge's title as shown.
    struct Header {
        QRectF caption;
        QRectF badge;
        QString badgeTitle;
    };
    Header headerAt(std::size_t index) const;
    // Repaints one health card (its figures changed and nothing else did).
    void repaintCard(std::size_t index);

protected:
    double contentHeight() const override;
    void follow() override;
    void paint(QPainter& p) override;
    void shownChanged(bool shown) override;

private:
    QRectF cardRect(std::size_t index) const;
    QTimer* timer_;
    Spinner* waiting_;
    Spinner* checking_;
};

} // namespace vuzavo
