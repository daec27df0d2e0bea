#pragma once

#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <cstdint>
#include <string>
#include <vector>

class QScrollArea;

namespace vuzavo {

class GlowButton;
class ScanModel;
class QuietButton;
class SheetHeader;
class SheetTotal;
class TrashNotice;
class WarningRow;
namespace sheetrows {
class CountedRows;
}

// Asks before a Cleanup run removes anything: the selected categories with the count and size of
// their selected items, the total, a warning for categories that are not moved to the Trash and
// one for developer tools that are running, then Cancel and Clean. It covers its host; a click
// on the dimmed backdrop and Escape cancel, Return confirms. It only shows what it is given.
class ConfirmPanel : public ModuleSheet {
    Q_OBJECT
public:
    static constexpr int cardWidth = 460;
    static constexpr int rowHeight = 34;
    static constexpr int visibleRows = 7;

    // One selected category.
    struct Row {
        std::string id;
        std::string symbol;
        bool permanent = false; // removed permanently or by the simulator tool: the flame
        int selectedCount = 0;
        std::int64_t selectedBytes = 0;
        bool operator==(const Row&) const = default;
    };
    struct Content {
        std::vector<Row> rows; // in the model's order
        std::int64_t total = 0;
        std::vector<std::string> permanentIDs; // categories not removed to the Trash
        std::vector<std::string> runningTools; // names, in the model's order
        bool operator==(const Content&) const = default;
    };

    explicit ConfirmPanel(QWidget* host);
    // Over the scan model: shows its selection at each change and cancels or confirms there.
    ConfirmPanel(ScanModel& model, QWidget* host);

    // What the model asks to confirm: its selected categories, total, permanent categories and
    // running tools.
    static Content contentOf(const ScanModel& model);

    const Content& content() const { return content_; }
    void setContent(Content content);

    // The list shows at most seven rows (34 points and a 1-point line each), then scrolls.
    static int listHeight(std::size_t rows);
    int shownListHeight() const;

    // The message under the title and the note at the foot, true for the selection: everything
    // to the Trash, some items deleted for good, or every item deleted for good.
    QString messageKey() const;
    QString noteKey() const;

    // The warning texts; empty when the warning is not shown.
    QString permanentWarning() const;
    QString runningWarning() const;
    // Localised titles sorted without regard to case and joined as a list of the user's locale.
    static QString joinedTitles(const std::vector<std::string>& categoryIDs);
    static QString joinedNames(const std::vector<std::string>& names);

    SheetHeader* header() const { return header_; }
    TrashNotice* notice() const { return notice_; }
    GlowButton* cleanButton() const { return clean_; }
    QuietButton* cancelButton() const { return cancel_; }
    WarningRow* permanentRow() const { return permanent_; }
    WarningRow* runningRow() const { return running_; }
    // Space above each warning row (12, or 8 for the second one).
    int warningSpacing(const WarningRow* row) const;

signals:
    void cancelRequested();
    void confirmRequested();

private:
    void rebuild();

    Content content_;
    SheetHeader* header_;
    TrashNotice* notice_;
    sheetrows::CountedRows* rows_;
    QScrollArea* scroll_;
    SheetTotal* total_;
    QWidget* warnings_;
    WarningRow* permanent_;
    WarningRow* running_;
    GlowButton* clean_;
    QuietButton* cancel_;
};

} // namespace vuzavo
