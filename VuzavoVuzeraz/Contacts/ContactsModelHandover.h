#pragma once

// What a hand-over of an analysis to the Contacts screen has worked out so far (see
// ContactsModel::publish); the model's own files alone use it.

#include "VuzavoVuzeraz/Contacts/ContactsModel.h"

#include <memory_resource>
#include <string_view>
#include <unordered_set>

namespace vuzavo {

struct ContactsModel::Handover {
    Analysis analysis;
    bool keepChoices = false;
    Animation animation;
    std::function<void()> within;
    std::function<void(bool)> after;

    enum class Stage { previous, plans, groups, issues, done };
    Stage stage = Stage::previous;
    std::size_t next = 0; // the next group or issue of the stage
    std::map<std::string, daziru::contacts::MergeSuggestion>::iterator plan;
    std::uint64_t choiceEdits = 0; // the model's count when the choices were first read
    // The sets below live only as long as the hand-over. Their nodes come from a few large blocks:
    // a hundred thousand small blocks given back to the main thread's heap made its next large
    // request (a picture in the first frame of the filled list) sort them all first.
    std::pmr::monotonic_buffer_resource memory;
    // The ids of the groups shown, as views into the model's groups: they stay until the old
    // groups are freed, after the announcement, which tells the groups that arrived by them.
    std::pmr::unordered_set<std::string_view> previous{&memory};
    std::set<std::string> chosenGroups;
    std::set<std::string> chosenIssues;
    std::pmr::unordered_set<std::string_view> removed{&memory}; // the cards the choices remove
    std::array<std::size_t, kAllContactsTabs.size()> chosen{};

    // From the first stage that reads the choices on (again, when they changed meanwhile).
    void readChoicesAgain(std::uint64_t edits) {
        stage = keepChoices ? Stage::plans : Stage::groups;
        next = 0;
        plan = analysis.report.suggestions.begin();
        choiceEdits = edits;
        chosenGroups.clear();
        chosenIssues.clear();
        removed.clear();
        chosen = {};
    }
};

} // namespace vuzavo
