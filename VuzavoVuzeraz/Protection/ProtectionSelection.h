#pragma once

#include "DaziruPrivacy/CleanupPlan.h"
#include "DaziruPrivacy/TraceScanner.h"
#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <set>
#include <string>
#include <vector>

namespace vuzavo {

// The Protection screen's choices, kept beside the model the way an item view keeps its selection
// model: browser categories by profile, trace categories and start-up findings by id. A value the
// model publishes whole; what may be chosen comes from the scan and is passed in.
class ProtectionSelection {
public:
    using BrowserCategoryKey = daziru::privacy::BrowserCategoryKey;
    using TraceCategory = daziru::privacy::TraceCategory;

    ProtectionSelection() = default;
    ProtectionSelection(std::set<BrowserCategoryKey> categories, std::set<TraceCategory> traces,
                        std::set<std::string> findings);

    const std::set<BrowserCategoryKey>& categories() const { return categories_; }
    const std::set<TraceCategory>& traces() const { return traces_; }
    const std::set<std::string>& findings() const { return findings_; }
    bool operator==(const ProtectionSelection&) const = default;

    // Flips one choice.
    void toggle(const BrowserCategoryKey& key);
    void toggle(TraceCategory trace);
    void toggle(const std::string& finding);
    // Chooses all these keys, or takes them all out when every one was chosen.
    void toggleAll(const std::vector<BrowserCategoryKey>& keys);
    // Whether none, some or all of these keys are chosen (none for no keys).
    SelectionState state(const std::vector<BrowserCategoryKey>& keys) const;

    void setFindings(std::set<std::string> findings) { findings_ = std::move(findings); }
    void eraseFinding(const std::string& finding) { findings_.erase(finding); }

    // The choices that stand among what may be chosen: what a run takes, or what a new scan keeps.
    ProtectionSelection within(const std::set<BrowserCategoryKey>& categories, const std::set<TraceCategory>& traces,
                               const std::set<std::string>& findings) const;

private:
    std::set<BrowserCategoryKey> categories_;
    std::set<TraceCategory> traces_;
    std::set<std::string> findings_;
};

} // namespace vuzavo
