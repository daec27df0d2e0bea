#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

namespace vuzavo {

// The side panel's card list content: summaries, failure list, section headers and cards,
// stacked with a spacing of 7. Each entry springs to its place when the order changes; new ones
// slide in from the right (cards) or fade in, and entries that go fade out before they are
// deleted.
class CardColumn : public QWidget {
public:
    // The margin on either side of the entries.
    static constexpr int sidePadding = 22;

    explicit CardColumn(QWidget* parent = nullptr);

    QWidget* find(const std::string& key) const;
    std::vector<std::string> keys() const;
    // Where an entry comes to rest (its target), or -1.
    int targetTop(const std::string& key) const;
    int contentHeight() const { return contentHeight_; }

    // The swell of a bump: entries spread out from the middle of what is in view and widen.
    void setSwell(double scale, double centreY);
    void setEntries(const std::vector<std::pair<std::string, QWidget*>>& wanted, bool animate);
    // Brings every entry to rest at once (its springs run on the wall clock, which a slow machine
    // stretches): what a picture of the resting list needs.
    void settleAll();
    // The last entry Tab stops on, in shown order; null when none takes the focus.
    QWidget* lastStop() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Up and Down (Home and End) on a card move the focus along the cards; a card that takes the
    // focus is kept in view.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        std::string key;
        QPointer<QWidget> widget;
        bool card = false;
        bool fresh = false;
        bool leaving = false;
        double y = 0;
        double velocity = 0;
        double target = 0;
        double presence = 1;
    };

    void tick();
    void place();
    void reveal(const QObject* entry);
    std::vector<QWidget*> stops() const;

    std::vector<Entry> entries_;
    int contentHeight_ = 0;
    double swell_ = 1;
    double swellCentre_ = 0;
    QTimer timer_;
    QElapsedTimer clock_;
};

} // namespace vuzavo
