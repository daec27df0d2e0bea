// ScriptedRun: the Contacts screen's scripted run.
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <QObject>

#include <algorithm>

namespace vuzavo {

// Replays scripted choices on a ContactsModel after each analysis it reports, then can request and
// confirm a cleanup. The record pairs the model with its hooks and is owned by contacts_. The
// handler passes it to contactsAnalyzed, which applies the choices at once and leaves only the
// cleanup to timers. No flag marks a run as done, so the choices are applied again on the next
// analysis.
struct ScriptedRun::Contacts {
    ContactsModel& model;
    ContactsHooks hooks;
};

void ScriptedRun::drive(ContactsModel& model, ContactsHooks hooks) {
    auto& run = *contacts_.emplace_back(std::make_shared<Contacts>(Contacts{model, std::move(hooks)}));
    connections_.push_back(QObject::connect(&model, &ContactsModel::analyzed, [this, &run] { contactsAnalyzed(run); }));
}

void ScriptedRun::contactsAnalyzed(Contacts& run) {
    ContactsModel& model = run.model;
    const ContactsHooks& hooks = run.hooks;
    // They pick and run a cleanup: on the fixture address book, or a vCard folder in a fixture home.
    if (!model.isFixture() && !Sandbox::isFixture()) return;
    if (hooks.tab) model.setTab(*hooks.tab);
    if (hooks.name) {
        for (const auto& [id, suggestion] : model.suggestions()) {
            auto candidate = std::find_if(suggestion.nameCandidates.begin(), suggestion.nameCandidates.end(),
                                          [&](const auto& name) { return name.sourceIdentifier == *hooks.name; });
            if (candidate == suggestion.nameCandidates.end()) continue;
            model.resolve(daziru::contacts::MergeChoice::ofName(*candidate), std::string(id));
            break;
        }
    }
    if (hooks.allIssues) {
        for (const auto& issue : model.issues()) {
            // Toggling an issue already in the selection would take it out, so only missing ones
            // are touched.
            if (!model.selection().issues().contains(issue.id())) model.toggleIssue(issue.id());
        }
    }
    if (hooks.never) {
        for (const auto& group : model.groups()) {
            const auto& members = group.memberIdentifiers;
            if (std::find(members.begin(), members.end(), *hooks.never) == members.end()) continue;
            model.neverMerge(daziru::contacts::DuplicateGroup(group));
            break;
        }
    }
    if (hooks.action) {
        // Any action other than "run" stops at the open request. With "run" the confirmation comes
        // 3.5 s after the analysis (1.5 + 2.0).
        tasks_.after(1.5, [this, &model, run = *hooks.action == "run"] {
            model.requestCleanup();
            if (run) tasks_.after(2.0, [&model] { model.confirmCleanup(); });
        });
    }
}

} // namespace vuzavo
