#pragma once

#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <functional>
#include <string>
#include <vector>

namespace vuzavo {

class FreedLine;
class GlowButton;
class TrashNotice;
class ValueLabel;
class WarningRow;

// The result of a removal run: what went to the Trash and what was freed for good, the
// applications that would not quit or could not be moved, and the items kept because they need
// administrator rights or could not be moved (each with why), each with a reveal button. A click beside the sheet leaves it open; only Done dismisses it.
class AppsResultSheet : public ModuleSheet {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 500;

    AppsResultSheet(QWidget* host, AppsModel& model, AppsResult result);

    // The kept paths in ascending order of their shown text, ignoring case in the user's
    // language; equal texts keep their order.
    static std::vector<std::string> keptOrder(std::vector<std::string> urls);

    // The kept-items cards (administrator, failed), present only when they list something.
    QWidget* adminCard() const { return admin_; }
    QWidget* failedCard() const { return failed_; }
    WarningRow* refusedWarning() const { return refused_; }
    // The applications that could not be moved and kept everything of theirs.
    WarningRow* stayedWarning() const { return stayed_; }
    // Why a failed item stayed, as its row in the failed card says it; empty when not known.
    static QString failureText(const AppsResult& result, const std::string& url);
    // One line per application its own tool was asked to remove: its exit status and whether the
    // application is still installed.
    const std::vector<WarningRow*>& toolRows() const { return tools_; }
    static QString toolRunText(const AppsResult::ToolRun& run);
    GlowButton* doneButton() const { return done_; }
    FreedLine* freedLine() const { return freedLine_; }
    // Beside freed bytes, what went to the Trash; null when nothing of a mix did.
    ValueLabel* trashedTooLine() const { return trashedToo_; }
    // The footnote: what was trashed can be put back (only that, beside an installer's removal);
    // none when nothing went to the Trash.
    static QString noteKey(const AppsResult& result);
    TrashNotice* notice() const { return footerNote(); }

    void setRevealer(std::function<void(const std::string& path)> reveal);

private:
    AppsModel& model_;
    AppsResult result_;
    std::function<void(const std::string&)> reveal_;
    WarningRow* refused_ = nullptr;
    WarningRow* stayed_ = nullptr;
    std::vector<WarningRow*> tools_;
    QWidget* admin_ = nullptr;
    QWidget* failed_ = nullptr;
    GlowButton* done_ = nullptr;
    FreedLine* freedLine_ = nullptr;
    ValueLabel* trashedToo_ = nullptr;
};

} // namespace vuzavo
