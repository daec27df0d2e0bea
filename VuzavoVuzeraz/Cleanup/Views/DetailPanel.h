#pragma once

#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAbstractScrollArea;

namespace vuzavo {

struct ScanCategory;
struct ScanItem;
class DetailItemList;
class GlowButton;
class ScanModel;
class SearchField;
class SelectAllControl;

// The items of one category after a scan, in a 420-point panel: search them, select them one by
// one or all visible ones at once, and compare each with the category's largest item. The list
// is virtual (only the rows in view are drawn), so a category of tens of thousands of items
// stays quick. The panel keeps no selection of its own: it reads the category through `source`
// at every refresh and asks for changes through its signals. Back, Done and Escape close it.
class DetailPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 420;
    // The category as it is now; null when there is none with the panel's id.
    using Source = std::function<const ScanCategory*()>;

    DetailPanel(std::string categoryID, Source source, QWidget* parent = nullptr);
    // Over the scan model: reads the category at each change of the model and sends the
    // selection changes and the closing to it.
    DetailPanel(ScanModel& model, std::string categoryID, QWidget* parent = nullptr);
    ~DetailPanel() override;

    const std::string& categoryID() const { return categoryID_; }
    // Reads the category again (connect it to the model's change).
    void refresh();

    QString query() const;
    void setQuery(const QString& query);
    SearchField* searchField() const { return search_; }
    SelectAllControl* selectAllControl() const { return selectAll_; }
    GlowButton* doneButton() const { return done_; }
    QWidget* backButton() const { return back_; }

    // The search rule: trimmed of blanks and tabs, an empty needle keeps everything; otherwise
    // the title or the subtitle contains it, ignoring case. Indices into `items`, in their order.
    static std::vector<std::uint32_t> visibleItems(const std::vector<ScanItem>& items, const QString& query);
    static SelectionState selection(const std::vector<ScanItem>& items, const std::vector<std::uint32_t>& visible);
    // The bar of an item: bytes / largest (not clamped), 0 when largest is below 1.
    static double barFraction(std::int64_t bytes, std::int64_t largest);

    // What the panel shows now.
    bool hasCategory() const;
    const std::vector<std::uint32_t>& visible() const { return visible_; }
    SelectionState visibleSelection() const { return selection_; }
    // "detail.selected" with the category's selected and total size.
    QString selectionLine() const;
    // "items.count" with the number of visible items.
    QString countText() const;
    bool showsEmpty() const;

    // The list's rows, in its viewport's coordinates (for tests and the screen's hit testing).
    QAbstractScrollArea* list() const;
    QRect rowRect(int visibleIndex) const;

    QSize sizeHint() const override;

signals:
    // `ids` is empty when every item is shown (no search text): all of them.
    void itemsSelectionRequested(const std::string& categoryID, const std::optional<std::set<std::string>>& ids,
                                 bool selected);
    void itemToggleRequested(const std::string& itemID, const std::string& categoryID);
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refilter();
    void updateTexts();

    std::string categoryID_;
    Source source_;
    std::vector<std::uint32_t> visible_;
    SelectionState selection_ = SelectionState::none;
    QWidget* header_;
    QWidget* back_;
    SearchField* search_;
    SelectAllControl* selectAll_;
    QWidget* count_;
    DetailItemList* list_;
    GlowButton* done_;
};

} // namespace vuzavo
