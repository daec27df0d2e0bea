/*
 * Turns the model's state, a merge suggestion or a card into small structs and strings ready for
 * drawing. Titles mostly travel as text keys, to be looked up when shown, while values taken from
 * a card travel as they are, and a flag on the chip tells the two apart. The decision chips also
 * carry the MergeChoice that selecting them stands for, so a view can hand it back without knowing
 * which field it concerns. Selected marks are worked out by comparing the options with what the
 * suggestion has already chosen or merged, so the rows must be built again after a choice changes
 * the suggestion.
 */
#include "VuzavoVuzeraz/Contacts/Views/ContactsLook.h"

#include "VuzavoVuzeraz/Contacts/ContactFormat.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QCollator>

#include <algorithm>
#include <cmath>

namespace vuzavo::contacts_look {

using daziru::contacts::ContactIssue;
using daziru::contacts::ContactIssueKind;
using daziru::contacts::ContactKind;
using daziru::contacts::ContactSnapshot;
using daziru::contacts::DuplicateGroupKind;
using daziru::contacts::MergeChoice;
using daziru::contacts::MergeConflict;
using daziru::contacts::MergeSuggestion;

namespace {

// fromStdString reads the bytes as UTF-8, so names with accents or other scripts survive the step
// to QString.
QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The mix of two sRGB colours in OKLab, `amount` of the way from `from` to `to`.
QColor perceptualMix(const RGB& from, const RGB& to, double amount) {
    // OKLab coordinates: l is lightness, a runs from green to red and b from blue to yellow. Equal
    // steps here look about equally large, which is why the mix is made in this space and not on
    // the sRGB values.
    struct Lab {
        double l, a, b;
    };
    // The sRGB transfer curve and, below, its inverse. The matrices hold for linear light alone,
    // so both conversions are needed; the straight piece near black avoids the infinite slope the
    // power would have at zero in the way back.
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    auto gamma = [](double c) {
        // A mix can land slightly outside the sRGB range. Clamping first keeps pow from getting a
        // negative base, which would give NaN, and keeps the channels within the 0 to 1 that
        // fromRgbF accepts.
        c = std::clamp(c, 0.0, 1.0);
        return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    };
    auto toLab = [&](const RGB& c) {
        const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
        const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
        const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
        const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
        return Lab{0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
                   1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
                   0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
    };
    // Each coordinate moves in a straight line. With an amount of 0.35, a lightness of 0.6 mixed
    // towards white (lightness 1) becomes 0.6 + 0.4 * 0.35 = 0.74, and the two colour axes shrink
    // to 65 percent of their value.
    const Lab p = toLab(from), q = toLab(to);
    const Lab mixed{p.l + (q.l - p.l) * amount, p.a + (q.a - p.a) * amount, p.b + (q.b - p.b) * amount};
    // The cube undoes the cbrt in toLab, and the matrix in the return statement then leads from
    // these cone responses back to linear red, green and blue.
    const double l = std::pow(mixed.l + 0.3963377774 * mixed.a + 0.2158037573 * mixed.b, 3);
    const double m = std::pow(mixed.l - 0.1055613458 * mixed.a - 0.0638541728 * mixed.b, 3);
    const double s = std::pow(mixed.l - 0.0894841775 * mixed.a - 1.2914855480 * mixed.b, 3);
    return QColor::fromRgbF(float(gamma(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s)),
                            float(gamma(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s)),
                            float(gamma(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)));
}

QString checkmark(bool selected) { return selected ? QStringLiteral("checkmark") : QString(); }

// Makes the chips for a conflict over a text field. The comparison is exact, so options differing
// just in case are told apart, and when `current` is not among the options no chip is marked.
std::vector<ChipLook> textChips(const std::vector<std::string>& options, const std::string& current,
                                MergeConflict::Case which) {
    std::vector<ChipLook> chips;
    for (const std::string& option : options) {
        const bool selected = option == current;
        chips.push_back({fromUtf8(option), checkmark(selected), selected, MergeChoice::ofText(which, option)});
    }
    return chips;
}

} // namespace

// A value from a card must not go through text(), since it is the user's own data and not a key.
QString ChipLook::shownTitle() const { return titleIsKey ? text(title) : title; }

// The issues case leaves the switch and shares the final return, so the function gives a look on
// every path. With no default label, compilers can still warn when a new tab is not handled.
TabLook tab(ContactsTab tab) {
    switch (tab) {
    case ContactsTab::duplicates:
        return {QStringLiteral("contacts.kindDuplicate"), QStringLiteral("person.2.fill")};
    case ContactsTab::shared:
        return {QStringLiteral("contacts.kindShared"), QStringLiteral("phone.connection.fill")};
    case ContactsTab::sameName:
        return {QStringLiteral("contacts.kindSameName"), QStringLiteral("textformat.abc")};
    case ContactsTab::issues:
        break;
    }
    return {QStringLiteral("contacts.issues"), QStringLiteral("person.crop.circle.badge.questionmark.fill")};
}

// The issues tab has no groups, so it is answered before groupCount() is asked.
std::size_t tabCount(const ContactsModel& model, ContactsTab tab) {
    if (tab == ContactsTab::issues) return model.issues().size();
    return model.groupCount(tab);
}

// The two shared kinds have the same tint and differ in symbol and title. The same-name badge uses
// violet lightened by 35 percent towards white.
BadgeLook kindBadge(DuplicateGroupKind kind) {
    switch (kind) {
    case DuplicateGroupKind::duplicate:
        return {QStringLiteral("contacts.kindDuplicate"), QStringLiteral("person.2.fill"), paint::colour(Theme::cyan)};
    case DuplicateGroupKind::possiblySharedNumber:
        return {QStringLiteral("contacts.kindSharedNumber"), QStringLiteral("phone.connection.fill"),
                paint::colour(Theme::magenta)};
    case DuplicateGroupKind::possiblySharedEmail:
        return {QStringLiteral("contacts.kindSharedEmail"), QStringLiteral("envelope.fill"),
                paint::colour(Theme::magenta)};
    case DuplicateGroupKind::sameNameOnly:
        break;
    }
    return {QStringLiteral("contacts.kindSameName"), QStringLiteral("textformat.abc"),
            perceptualMix(Theme::violet, RGB{1, 1, 1}, 0.35)};
}

QString issueBadgeKey(ContactIssueKind kind) {
    switch (kind) {
    case ContactIssueKind::empty:
        return QStringLiteral("contacts.issueEmpty");
    case ContactIssueKind::noPhoneOrEmail:
        return QStringLiteral("contacts.issueNoContact");
    case ContactIssueKind::nameIsPhoneNumber:
        return QStringLiteral("contacts.issueNamePhone");
    case ContactIssueKind::nameIsEmail:
        break;
    }
    return QStringLiteral("contacts.issueNameEmail");
}

// With 120 cards and 15 to be removed this gives {120, 105}, and struck() is true. With nothing to
// remove both figures are equal and the first stays unstruck. The cast makes the removed count
// signed before the subtraction.
Counts counts(const ContactsModel& model) {
    return {model.contactCount(), model.contactCount() - std::int64_t(model.removedCount())};
}

// `enabled` follows the selection alone. A running cleanup is told through `busy` and the changed
// title, so a caller has to pass on both flags.
CleanupButton cleanupButton(const ContactsModel& model) {
    const bool working = model.phase().kind == ContactsPhase::Kind::working;
    return {working ? QStringLiteral("contacts.merging") : QStringLiteral("contacts.clean"), working,
            model.hasSelection()};
}

std::vector<ContactIssue> sortedIssues(const ContactsModel& model) {
    // The display name is fetched once per issue and kept beside it, so the comparisons of the
    // sort need neither a map lookup nor a string conversion.
    struct Keyed {
        ContactIssue issue;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(model.issues().size());
    for (const ContactIssue& issue : model.issues()) {
        auto card = model.contacts().find(issue.contactIdentifier);
        // An issue whose card is no longer in the map is kept, with an empty name, so it sorts to
        // the front of its kind.
        keyed.push_back({issue, card == model.contacts().end() ? QString() : fromUtf8(card->second.displayName())});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.issue.kind != b.issue.kind) return a.issue.kind < b.issue.kind;
        // Empty names are settled before the collator is asked. Two empty names compare as equal
        // in both directions, as the sort requires, and then stay in the model's order.
        if (a.name.isEmpty() || b.name.isEmpty()) return a.name.isEmpty() && !b.name.isEmpty();
        return collator.compare(a.name, b.name) < 0;
    });
    std::vector<ContactIssue> sorted;
    sorted.reserve(keyed.size());
    // The entries are thrown away after this loop, so their issues can be moved out.
    for (Keyed& entry : keyed) sorted.push_back(std::move(entry.issue));
    return sorted;
}

// A null card gives an empty list. For phones, e-mails and addresses just the first entry is
// looked at: if that one is empty the detail is left out, even when a later entry has a value.
QStringList issueDetails(const ContactSnapshot* card) {
    QStringList details;
    if (!card) return details;
    auto add = [&](const std::string& text) {
        if (!text.empty()) details << fromUtf8(text);
    };
    add(card->jobTitle);
    add(card->organizationName);
    if (!card->phoneNumbers.empty())
        if (QString number = ContactFormat::phone(card->phoneNumbers.front().value); !number.isEmpty())
            details << number;
    if (!card->emailAddresses.empty()) add(card->emailAddresses.front().value);
    if (!card->postalAddresses.empty()) add(card->postalAddresses.front().value.city);
    return details;
}

QString detailsLine(const QStringList& details) { return details.join(QStringLiteral(" \u00B7 ")); }

QString deletedNames(const std::vector<DeletedName>& names) {
    QStringList shown;
    // A card is named as the issue rows name it.
    for (std::size_t i = 0; i < names.size() && i < 8; ++i) {
        const DeletedName& card = names[i];
        shown << (card.name.empty()      ? text(QStringLiteral("contacts.unnamed"))
                  : card.isPhoneNumber ? ContactFormat::phone(card.name)
                                       : fromUtf8(card.name));
    }
    // From here on `text` is the joined string and hides the lookup function text() used in the
    // loop, so it has to be declared after the loop. Eight names give no ellipsis; nine give eight
    // names and the ellipsis.
    QString text = shown.join(QStringLiteral(", "));
    if (names.size() > 8) text += QStringLiteral(" \u2026");
    return text;
}

// Builds the rows from the suggestion as it stands: the name chips are compared with the chosen
// name, the others with the merged card. The name row is added even when there is no name
// conflict, and it comes first.
std::vector<ChoiceRow> decisionRows(const MergeSuggestion& suggestion) {
    std::vector<ChoiceRow> rows;
    ChoiceRow names{QStringLiteral("contacts.mergedAs"), {}};
    for (const auto& candidate : suggestion.nameCandidates) {
        const bool selected = candidate == suggestion.chosenName;
        names.chips.push_back(
            {fromUtf8(candidate.displayName()), checkmark(selected), selected, MergeChoice::ofName(candidate)});
    }
    rows.push_back(std::move(names));
    const ContactSnapshot& merged = suggestion.merged;
    for (const MergeConflict& conflict : suggestion.conflicts) {
        switch (conflict.which) {
        case MergeConflict::Case::name:
            break; // the name row covers names
        case MergeConflict::Case::birthday: {
            ChoiceRow row{QStringLiteral("contacts.birthday"), {}};
            for (const auto& date : conflict.birthdays) {
                // The optional is tested before it is read, as the merged card may have no
                // birthday. In that case the "none" chip added after the dates is the marked one.
                const bool selected = merged.birthday && *merged.birthday == date;
                row.chips.push_back({ContactFormat::date(date), checkmark(selected), selected, MergeChoice::ofBirthday(date)});
            }
            row.chips.push_back({QStringLiteral("contacts.none"), {}, !merged.birthday,
                                 MergeChoice::ofBirthday(std::nullopt), true});
            rows.push_back(std::move(row));
            break;
        }
        case MergeConflict::Case::organization:
            rows.push_back({QStringLiteral("contacts.organization"),
                            textChips(conflict.texts, merged.organizationName, conflict.which)});
            break;
        case MergeConflict::Case::department:
            rows.push_back({QStringLiteral("contacts.department"),
                            textChips(conflict.texts, merged.departmentName, conflict.which)});
            break;
        case MergeConflict::Case::jobTitle:
            rows.push_back(
                {QStringLiteral("contacts.jobTitle"), textChips(conflict.texts, merged.jobTitle, conflict.which)});
            break;
        case MergeConflict::Case::nickname:
            rows.push_back(
                {QStringLiteral("contacts.nickname"), textChips(conflict.texts, merged.nickname, conflict.which)});
            break;
        case MergeConflict::Case::kind: {
            ChoiceRow row{QStringLiteral("contacts.type"), {}};
            // These titles are keys, hence the final `true`, and the symbol stays empty even for
            // the selected chip.
            for (ContactKind kind : conflict.kinds)
                row.chips.push_back({kind == ContactKind::organization ? QStringLiteral("contacts.company")
                                                                       : QStringLiteral("contacts.person"),
                                     {}, kind == merged.kind, MergeChoice::ofKind(kind), true});
            rows.push_back(std::move(row));
            break;
        }
        }
    }
    return rows;
}

// Must agree with the switch in decisionRows: the 1 is the name row, and conflicts over a name add
// nothing. A suggestion with conflicts over name, birthday and job title gives 1 + 2 = 3. A new
// conflict case without a row of its own would be counted here all the same.
std::size_t decisionRowCount(const MergeSuggestion& suggestion) {
    return 1 + std::size_t(std::count_if(suggestion.conflicts.begin(), suggestion.conflicts.end(), [](const auto& c) {
               return c.which != MergeConflict::Case::name;
           }));
}

} // namespace vuzavo::contacts_look
