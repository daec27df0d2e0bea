// The Contacts screens over the fixture address book: what they show for each state of the
// model (as tables), the lazy list, the keyboard, and the sheets.
#include "AppsReview.h"
#include "QtApp.h"
#include "ShownText.h"
#include "VuzavoVuzeraz/Contacts/ContactFormat.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactGroupCard.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsConfirmSheet.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsList.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsListBody.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsLook.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsOverview.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsPermission.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsResultSheet.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsView.h"
#include "VuzavoVuzeraz/Contacts/Views/MemberCard.h"
#include "VuzavoVuzeraz/Contacts/Views/TabTile.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/FocusVisible.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/StripCue.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"
#include "tests/VuzavoVuzerazCore/ContactsRig.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>

using namespace vuzavo;
using namespace vuzavo::test;
namespace look = vuzavo::contacts_look;
using daziru::contacts::ContactDate;
using daziru::contacts::ContactIssueKind;
using daziru::contacts::ContactKind;
using daziru::contacts::ContactSnapshot;
using daziru::contacts::DuplicateGroup;
using daziru::contacts::DuplicateGroupKind;
using daziru::contacts::MemoryContactStore;
using daziru::contacts::MergeChoice;
using daziru::contacts::MergeConflict;
using daziru::contacts::MergeSuggestion;
using daziru::contacts::NameCandidate;

namespace {

const DuplicateGroup& groupWith(const ContactsModel& model, const std::string& card) {
    for (const auto& group : model.groups())
        if (std::count(group.memberIdentifiers.begin(), group.memberIdentifiers.end(), card)) return group;
    throw std::runtime_error("no group holds " + card);
}

// A model with nothing chosen.
void clearChoices(ContactsModel& model) {
    for (ContactsTab tab : kAllContactsTabs) {
        model.setTab(tab);
        model.setAll(false);
    }
    model.setTab(ContactsTab::duplicates);
}

ContactSnapshot card(std::string id, std::string given) {
    ContactSnapshot snapshot;
    snapshot.identifier = std::move(id);
    snapshot.givenName = std::move(given);
    return snapshot;
}

// The screen in a window of the main window's size, shown and active.
struct ContactsScreenRig {
    QWidget window;
    ContactsView* view;
    explicit ContactsScreenRig(ContactsModel& model) : view(new ContactsView(model, &window)) {
        window.resize(1180 - 72, 740);
        view->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }
};

} // namespace

TEST(ContactsLook, OverviewFiguresAndTheCleanupButtonFollowTheModel) {
    ContactsRig rig;
    auto model = rig.ready();
    clearChoices(*model);
    EXPECT_EQ(look::counts(*model).total, 48);
    EXPECT_EQ(look::counts(*model).remaining, 48);
    EXPECT_FALSE(look::counts(*model).struck());
    auto button = look::cleanupButton(*model);
    EXPECT_EQ(button.titleKey, "contacts.clean");
    EXPECT_FALSE(button.busy);
    EXPECT_FALSE(button.enabled);

    // One group whose merge removes two cards (c05, c06, c07).
    model->toggleGroup(groupWith(*model, "c05").id);
    EXPECT_EQ(look::counts(*model).remaining, 46);
    EXPECT_TRUE(look::counts(*model).struck());
    EXPECT_TRUE(look::cleanupButton(*model).enabled);

    // The same faulty card chosen twice counts once; a run makes the button busy.
    model->setTab(ContactsTab::issues);
    model->setAll(true);
    EXPECT_EQ(look::counts(*model).remaining, 46 - 5);
    model->requestCleanup();
    model->confirmCleanup();
    button = look::cleanupButton(*model);
    EXPECT_EQ(button.titleKey, "contacts.merging");
    EXPECT_TRUE(button.busy);

    // The tiles count each tab's groups (faulty cards on the issues tab); zero is dim.
    for (ContactsTab tab : kAllContactsTabs) {
        const std::size_t expected = tab == ContactsTab::issues ? model->issues().size() : model->groups(tab).size();
        EXPECT_EQ(look::tabCount(*model, tab), expected) << rawValue(tab);
    }
    EXPECT_EQ(TabTile::countColour(0), paint::secondaryText());
    EXPECT_EQ(TabTile::countColour(1), paint::colour(Theme::cyan));
    EXPECT_EQ(TabTile::countColour(40), paint::colour(Theme::cyan));
}

TEST(ContactsLook, BadgesTabsAndIssueKinds) {
    struct Kind {
        DuplicateGroupKind kind;
        const char* key;
        const char* symbol;
        QColor tint;
    } kinds[] = {
        {DuplicateGroupKind::duplicate, "contacts.kindDuplicate", "person.2.fill", paint::colour(Theme::cyan)},
        {DuplicateGroupKind::possiblySharedNumber, "contacts.kindSharedNumber", "phone.connection.fill",
         paint::colour(Theme::magenta)},
        {DuplicateGroupKind::possiblySharedEmail, "contacts.kindSharedEmail", "envelope.fill",
         paint::colour(Theme::magenta)},
    };
    for (const Kind& k : kinds) {
        const auto badge = look::kindBadge(k.kind);
        EXPECT_EQ(badge.titleKey, k.key);
        EXPECT_EQ(badge.symbol, k.symbol);
        EXPECT_EQ(badge.tint, k.tint);
    }
    // Violet mixed a third of the way to white in OKLab: lighter than violet, still bluish.
    const QColor sameName = look::kindBadge(DuplicateGroupKind::sameNameOnly).tint;
    EXPECT_EQ(look::kindBadge(DuplicateGroupKind::sameNameOnly).titleKey, "contacts.kindSameName");
    EXPECT_GT(sameName.lightnessF(), paint::colour(Theme::violet).lightnessF());
    EXPECT_GT(sameName.blueF(), sameName.greenF());
    // OKLab's mix; one in sRGB would give 0.714 and 0.584.
    EXPECT_NEAR(sameName.redF(), 0.697, 0.005);
    EXPECT_NEAR(sameName.greenF(), 0.605, 0.005);

    EXPECT_EQ(look::tab(ContactsTab::shared).symbol, "phone.connection.fill");
    EXPECT_EQ(look::tab(ContactsTab::issues).titleKey, "contacts.issues");
    EXPECT_EQ(look::issueBadgeKey(ContactIssueKind::empty), "contacts.issueEmpty");
    EXPECT_EQ(look::issueBadgeKey(ContactIssueKind::noPhoneOrEmail), "contacts.issueNoContact");
    EXPECT_EQ(look::issueBadgeKey(ContactIssueKind::nameIsPhoneNumber), "contacts.issueNamePhone");
    EXPECT_EQ(look::issueBadgeKey(ContactIssueKind::nameIsEmail), "contacts.issueNameEmail");
    // Every key the screens use has its text.
    for (const char* key : {"contacts.kindDuplicate", "contacts.kindSharedNumber", "contacts.issueNameEmail",
                            "contacts.deletesNamed", "contacts.resultSkipped", "contacts.permLimited"})
        EXPECT_TRUE(bundledTexts().entries.contains(QString::fromLatin1(key))) << key;
}

TEST(ContactsLook, IssuesSortByKindThenNameIgnoringCase) {
    ContactsRig rig;
    auto model = rig.ready();
    std::vector<std::string> order;
    for (const auto& issue : look::sortedIssues(*model)) order.push_back(issue.id());
    EXPECT_EQ(order, (std::vector<std::string>{"empty:c33", "empty:c34", "noPhoneOrEmail:c37", "nameIsPhoneNumber:c35",
                                               "nameIsEmail:c36"}));

    ContactsRig named;
    named.store = std::make_shared<daziru::contacts::MemoryContactStore>(
        std::vector<ContactSnapshot>{card("a", "bert"), card("b", "Anna"), card("c", "carl"), card("d", "Bert")});
    auto other = named.ready();
    order.clear();
    for (const auto& issue : look::sortedIssues(*other)) order.push_back(issue.contactIdentifier);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "d", "c"}));
}

TEST(ContactsLook, IssueDetailsAndTheDeletedNames) {
    ContactSnapshot plumber = card("x", "Otto");
    plumber.jobTitle = "Installateur";
    plumber.phoneNumbers = {{std::nullopt, "0664 1234567"}, {std::nullopt, "01 555"}};
    plumber.postalAddresses = {{std::nullopt, {.street = "Hauptstraße 1", .postalCode = "1010"}}};
    // The number as the member cards show it: marked left to right.
    const QString number = ContactFormat::phone("0664 1234567");
    EXPECT_EQ(look::detailsLine(look::issueDetails(&plumber)), QStringLiteral("Installateur \u00B7 ") + number);
    plumber.emailAddresses = {{std::nullopt, "otto@example.org"}};
    plumber.organizationName = "Rohr AG";
    plumber.postalAddresses.front().value.city = "Wien";
    EXPECT_EQ(look::issueDetails(&plumber),
              (QStringList{"Installateur", "Rohr AG", number, "otto@example.org", "Wien"}));
    EXPECT_TRUE(look::issueDetails(nullptr).isEmpty());
    EXPECT_TRUE(look::detailsLine(look::issueDetails(&static_cast<const ContactSnapshot&>(card("y", "")))).isEmpty());

    std::vector<DeletedName> names{{"A"}, {"B"}, {"C"}, {"D"}, {"E"}, {"F"}, {"G"}, {"H"}};
    EXPECT_EQ(look::deletedNames(names), QStringLiteral("A, B, C, D, E, F, G, H"));
    names.push_back({"I"});
    EXPECT_EQ(look::deletedNames(names), QStringLiteral("A, B, C, D, E, F, G, H \u2026"));
    EXPECT_EQ(look::deletedNames({{""}, {"Eve"}}), text(QStringLiteral("contacts.unnamed")) + QStringLiteral(", Eve"));
    // A number (Arabic-Indic digits, a URI's "tel:") reads as the issue rows draw it, also right
    // before the ellipsis; a name that only looks like one stays as written.
    const std::string arabic = "tel:+\u0669\u0666\u0666 \u0665\u0660 \u0661\u0662\u0663 \u0664\u0665\u0666\u0667";
    names[7] = {arabic, true};
    EXPECT_EQ(look::deletedNames(names),
              QStringLiteral("A, B, C, D, E, F, G, ") + ContactFormat::phone(arabic) + QStringLiteral(" \u2026"));
    EXPECT_EQ(look::deletedNames({{"tel:0664", false}}), QStringLiteral("tel:0664"));
}

TEST(ContactsLook, DecisionChipsFollowTheMergedCard) {
    MergeSuggestion suggestion;
    NameCandidate ann{.sourceIdentifier = "p1", .givenName = "Ann", .familyName = "Lee"};
    NameCandidate acme{.sourceIdentifier = "p2", .organizationName = "Acme", .isOrganizationOnly = true};
    suggestion.nameCandidates = {ann, acme};
    suggestion.chosenName = ann;
    suggestion.merged.kind = ContactKind::organization;
    suggestion.merged.organizationName = "Acme";
    suggestion.merged.birthday = ContactDate{1990, 7, 1};
    suggestion.conflicts = {
        {.which = MergeConflict::Case::name, .names = {ann, acme}},
        {.which = MergeConflict::Case::birthday, .birthdays = {{1990, 7, 1}, {1991, 7, 1}}},
        {.which = MergeConflict::Case::organization, .texts = {"Acme", "acme "}},
        {.which = MergeConflict::Case::kind, .kinds = {ContactKind::person, ContactKind::organization}},
    };
    auto rows = look::decisionRows(suggestion);
    ASSERT_EQ(rows.size(), 4u); // the name conflict adds no row of its own
    EXPECT_EQ(look::decisionRowCount(suggestion), 4u);
    EXPECT_EQ(ContactGroupCard::targetCount(suggestion, false), 2 + 2 + 3 + 2 + 2);
    EXPECT_EQ(ContactGroupCard::targetCount(suggestion, true), 2);

    struct Expected {
        std::size_t row, chip;
        const char* title;
        const char* symbol;
        bool selected;
    } table[] = {
        {0, 0, "Ann Lee", "checkmark", true}, {0, 1, "Acme", "", false},   {1, 0, "July 1, 1990", "checkmark", true},
        {1, 1, "July 1, 1991", "", false},    {1, 2, "None", "", false},   // "contacts.none": never a check mark
        {2, 0, "Acme", "checkmark", true},    {2, 1, "acme ", "", false},  // case and spaces count
        {3, 0, "Person", "", false},          {3, 1, "Company", "", true}, // kind chips never show a check mark
    };
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    rows = look::decisionRows(suggestion);
    EXPECT_EQ(rows[0].titleKey, "contacts.mergedAs");
    EXPECT_EQ(rows[1].titleKey, "contacts.birthday");
    EXPECT_EQ(rows[3].titleKey, "contacts.type");
    for (const Expected& e : table) {
        const auto& chip = rows[e.row].chips[e.chip];
        EXPECT_EQ(chip.shownTitle().toStdString(), e.title) << e.row << "/" << e.chip;
        EXPECT_EQ(chip.symbol.toStdString(), e.symbol) << e.row << "/" << e.chip;
        EXPECT_EQ(chip.selected, e.selected) << e.row << "/" << e.chip;
    }
    EXPECT_EQ(rows[1].chips[2].choice, MergeChoice::ofBirthday(std::nullopt));
    EXPECT_EQ(rows[0].chips[1].choice, MergeChoice::ofName(acme));

    // Without a birthday only "None" is chosen; a date equal in month and day but not year is not.
    suggestion.merged.birthday.reset();
    rows = look::decisionRows(suggestion);
    EXPECT_TRUE(rows[1].chips[2].selected);
    EXPECT_FALSE(rows[1].chips[0].selected);
    suggestion.merged.birthday = ContactDate{std::nullopt, 7, 1};
    rows = look::decisionRows(suggestion);
    EXPECT_FALSE(rows[1].chips[0].selected || rows[1].chips[1].selected || rows[1].chips[2].selected);
    QLocale::setDefault(QLocale::system());
}

TEST(ContactsScreen, MemberCardsHighlightOnlyTheSharedValues) {
    ContactsRig rig;
    auto model = rig.ready();
    // c03: the shared mobile in another notation, and a landline only it has.
    const DuplicateGroup& group = groupWith(*model, "c03");
    const ContactSnapshot& c03 = model->contacts().at("c03");
    auto lines = MemberCard::lines(c03, group, model->matchKeys(c03));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, ContactFormat::phone(c03.phoneNumbers[0].value));
    EXPECT_TRUE(lines[0].number) << "drawn left to right";
    EXPECT_TRUE(lines[0].highlighted);
    EXPECT_FALSE(lines[1].highlighted);
    // c04 joins through its e-mail key alone: written differently, still highlighted.
    const ContactSnapshot& c04 = model->contacts().at("c04");
    lines = MemberCard::lines(c04, group, model->matchKeys(c04));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].symbol, "envelope.fill");
    EXPECT_TRUE(lines[0].highlighted);
    // Without keys nothing stands out; the merged card highlights by the same rule.
    EXPECT_FALSE(MemberCard::lines(c03, group, nullptr)[0].highlighted);
    const auto& merged = model->suggestions().at(group.id).merged;
    const auto mergedLines = MemberCard::lines(merged, group, model->matchKeys(merged));
    EXPECT_TRUE(std::any_of(mergedLines.begin(), mergedLines.end(), [](const auto& l) { return l.highlighted; }));

    // An organisation-only card shows no organisation line; the first address's street and city.
    ContactSnapshot office = card("o", "");
    office.organizationName = "Kanzlei";
    office.postalAddresses = {{std::nullopt, {.street = "Ring 1", .city = "Wien"}}, {std::nullopt, {.city = "Graz"}}};
    lines = MemberCard::lines(office, group, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, QStringLiteral("Ring 1, Wien"));
    office.postalAddresses.front().value = {.postalCode = "1010"};
    EXPECT_EQ(MemberCard::lines(office, group, nullptr)[0].text, QString());
    office.postalAddresses.front().value = {};
    EXPECT_TRUE(MemberCard::lines(office, group, nullptr).empty());
}

// A member card gives its name a line of its own where one beside the icon is too short: a name
// of a dozen letters and longer ones, in Latin, Chinese, Arabic and Hebrew letters, read whole on
// the narrowest card and the widest, above its detail lines.
TEST(ContactsScreen, MemberCardsShowTheWholeName) {
    const DuplicateGroup group{};
    const char* const names[] = {"Xiuying Wang",      "Anna Schmidt", "Marguerite Ondaatje-Villeneuve",
                                 "欧阳娜娜·张小明", // Chinese given and family names
                                 "عبد الرحمن الخطيب", "יהונתן בן דוד"};
    for (const char* name : names) {
        ContactSnapshot member = card("m", name);
        member.emailAddresses = {{std::nullopt, "ann@example.org"}};
        for (double width : {MemberCard::leastWidth, MemberCard::width}) {
            SCOPED_TRACE(std::string(name) + " on a card " + std::to_string(int(width)) + " wide");
            const QSizeF size(width, MemberCard::height(member));
            const QStringList lines = vuzavo::testing::drawnLines(size.toSize(), [&](QPainter& p) {
                MemberCard::paint(p, QRectF(QPointF(0, 0), size), member, group, nullptr, false);
            });
            ASSERT_FALSE(lines.isEmpty());
            // Every line but the e-mail address's, which comes last, belongs to the name.
            EXPECT_EQ(lines.back(), QStringLiteral("ann@example.org"));
            // Letter for letter, whatever order the lines' runs are read in.
            QString shown = lines.mid(0, lines.size() - 1).join(QString()).remove(QLatin1Char(' '));
            QString whole = QString::fromUtf8(name).remove(QLatin1Char(' '));
            EXPECT_FALSE(shown.contains(QChar(0x2026))) << shown.toStdString();
            std::sort(shown.begin(), shown.end());
            std::sort(whole.begin(), whole.end());
            EXPECT_EQ(shown, whole);
        }
    }
}

// A faulty card left unchosen steps back, drawn faded; its details line still reads as secondary
// text does on the lightest ground a row may have, and so does a chosen one's.
TEST(ContactsScreen, AFaultyCardsDetailsReadChosenOrNot) {
    ContactsRig rig;
    auto model = rig.ready();
    clearChoices(*model);
    model->setTab(ContactsTab::issues);
    ContactsScreenRig screen(*model);
    QCoreApplication::processEvents();
    const auto issues = look::sortedIssues(*model);
    const auto withDetails = std::find_if(issues.begin(), issues.end(), [&](const auto& issue) {
        return !look::issueDetails(&model->contacts().at(issue.contactIdentifier)).isEmpty();
    });
    ASSERT_NE(withDetails, issues.end());
    const QString details =
        look::detailsLine(look::issueDetails(&model->contacts().at(withDetails->contactIdentifier)));
    for (bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "chosen" : "not chosen");
        if (chosen) model->toggleIssue(withDetails->id());
        QCoreApplication::processEvents();
        int found = 0;
        for (const auto& ink : vuzavo::testing::drawnInks(*screen.view)) {
            if (ink.text.size() < 3 || !details.contains(ink.text)) continue;
            ++found;
            EXPECT_GE(vuzavo::testing::contrastOn(ink, Theme::brightestGround()), Theme::smallTextContrast)
                << ink.text.toStdString();
        }
        EXPECT_GT(found, 0) << "the details line is drawn";
    }
}

// A phone number is drawn in its own order wherever it shows (the member cards, a group's shared
// number, an issue row's details), in Arabic-Indic digits too, under a left-to-right and a
// right-to-left interface: read off the drawn text runs, left to right.
TEST(ContactsScreen, PhoneNumbersAreDrawnInTheirOrder) {
    const std::string arabicIndic = "+٤٣ ٦٦٤ ٨٨٨٩٧٧٧";
    ContactsRig rig;
    ContactSnapshot a = card("a", "Amira");
    a.phoneNumbers = {{std::nullopt, arabicIndic}};
    ContactSnapshot b = card("b", "Samira");
    b.phoneNumbers = {{std::nullopt, "+43 664 8889777"}};
    ContactSnapshot c = card("c", "otto@example.org");
    c.phoneNumbers = {{std::nullopt, "(٠٦٦٤) ١٢٣-٤٥٦٧"}};
    c.jobTitle = "مهندسة";                          // the details line then reads right to left
    ContactSnapshot d = card("d", "+43 1 5550123"); // a name that is a number
    rig.store = std::make_shared<daziru::contacts::MemoryContactStore>(std::vector<ContactSnapshot>{a, b, c, d});
    auto model = rig.ready();
    ASSERT_FALSE(model->groups().empty());
    ASSERT_EQ(groupWith(*model, "a").sharedPhoneNumbers, std::vector<std::string>{"+436648889777"});

    const QString members[] = {QString::fromStdString(arabicIndic), QStringLiteral("+43 664 8889777"),
                               QStringLiteral("+436648889777")};
    const QString issues[] = {QString::fromUtf8("(٠٦٦٤) ١٢٣-٤٥٦٧"), QStringLiteral("+43 1 5550123")};
    auto drawn = [](const QStringList& lines, const QString& number) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(number); });
    };
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        QApplication::setLayoutDirection(direction);
        // The group's card: its header and member cards, as the list's painter draws it.
        const DuplicateGroup& group = groupWith(*model, "a");
        const ContactGroupCard groupCard(*model, group, model->suggestions().at(group.id), 900, {});
        QStringList lines = vuzavo::testing::drawnLines(QSize(900, int(groupCard.height())), [&](QPainter& p) {
            p.setLayoutDirection(direction);
            groupCard.paint(p, {});
        });
        for (const QString& number : members)
            EXPECT_TRUE(drawn(lines, number)) << number.toStdString() << " in:\n" << lines.join('\n').toStdString();
        // The issue row.
        ContactsScreenRig screen(*model);
        model->setTab(ContactsTab::issues);
        QCoreApplication::processEvents();
        lines = vuzavo::testing::drawnLines(*screen.view->list()->body()->viewport());
        for (const QString& number : issues)
            EXPECT_TRUE(drawn(lines, number)) << number.toStdString() << " in:\n" << lines.join('\n').toStdString();
        model->setTab(ContactsTab::duplicates);
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(ContactsScreen, FacesFollowThePhaseAndTheListDrawsOnlyWhatIsInView) {
    ContactsRig rig;
    rig.status = ContactsAuthorizationStatus::notDetermined;
    auto model = rig.make();
    ContactsScreenRig screen(*model);
    rig.scheduler.settle();
    EXPECT_TRUE(model->started());
    ASSERT_EQ(screen.view->face(), ContactsView::Face::permission);
    EXPECT_EQ(screen.view->permission()->messageKey(), "contacts.permMessage");
    EXPECT_EQ(screen.view->permission()->button()->titleKey(), "contacts.permButton");
    rig.status = ContactsAuthorizationStatus::denied;
    model->checkAccess();
    EXPECT_EQ(screen.view->permission()->messageKey(), "contacts.permDenied");
    // Linux has no privacy pane: the folder's permissions are changed elsewhere, and the button
    // reads the folder again.
    EXPECT_EQ(screen.view->permission()->button()->titleKey(), "contacts.permRetry");
    EXPECT_EQ(screen.view->permission()->symbol(), "lock.fill");

    rig.status = ContactsAuthorizationStatus::authorized;
    screen.view->permission()->button()->click();
    EXPECT_EQ(screen.view->face(), ContactsView::Face::loading);
    rig.scheduler.settle();
    ASSERT_EQ(screen.view->face(), ContactsView::Face::working);

    // A second appearance does not check again.
    screen.view->hide();
    screen.view->show();
    rig.scheduler.settle();
    const auto lines = rig.contactsLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("contacts: access", 0) == 0; }),
              3);

    ContactsOverview* overview = screen.view->overview();
    ContactsList* list = screen.view->list();
    EXPECT_TRUE(overview->tiles()[0]->selected());
    EXPECT_EQ(overview->tiles()[3]->count(), 5u);
    EXPECT_FALSE(overview->limitedNotice()->isVisible());

    // Many groups: only those in view are drawn.
    ContactsRig big;
    std::vector<ContactSnapshot> cards;
    for (int i = 0; i < 120; ++i) {
        ContactSnapshot a = card("a" + std::to_string(i), "Person" + std::to_string(i));
        a.familyName = "Family" + std::to_string(i);
        a.phoneNumbers = {{std::nullopt, "+43 664 1" + std::to_string(100000 + i)}};
        ContactSnapshot b = a;
        b.identifier = "b" + std::to_string(i);
        cards.push_back(a);
        cards.push_back(b);
    }
    big.store = std::make_shared<daziru::contacts::MemoryContactStore>(cards);
    auto many = big.ready();
    ContactsScreenRig crowded(*many);
    ContactsListBody* body = crowded.view->list()->body();
    ASSERT_EQ(body->entries().size(), 120u);
    QCoreApplication::processEvents();
    body->viewport()->repaint();
    EXPECT_GT(body->paintedEntries(), 0u);
    EXPECT_LT(body->paintedEntries(), 8u);
    body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
    body->viewport()->repaint();
    EXPECT_LT(body->paintedEntries(), 8u);

    // An empty tab shows the empty state and no select-all control.
    many->setTab(ContactsTab::issues);
    EXPECT_TRUE(crowded.view->list()->body()->entries().empty());
    EXPECT_FALSE(crowded.view->list()->selectAll()->isVisible());
    many->setTab(ContactsTab::duplicates);
    EXPECT_TRUE(crowded.view->list()->selectAll()->isVisible());
    (void)list;
}

// A list measures its cards' names only as they come into view: the first frame measures what it
// shows and a screen more; dragged to its end it shows the last card whole at its true height, and
// walked there by the keyboard its last stop; scrolled through, it measures every card on the way.
// Every card stands below the one above, a long name gets the lines it wraps onto, the scroll
// range ends below the last card, and a change of the model keeps the first card in view in place.
TEST(ContactsScreen, TheListMeasuresCardsAsTheyComeIntoView) {
    ContactsRig rig;
    std::vector<ContactSnapshot> cards;
    const auto wraps = [](std::size_t group) { return group % 5 == 4; };
    for (std::size_t i = 0; i < 200; ++i) {
        ContactSnapshot a =
            card("a" + std::to_string(i), wraps(i) ? "Maximiliane Theodora" : "Person" + std::to_string(i));
        a.familyName = wraps(i) ? "von Hohenzollern-Sigmaringen" : "Family" + std::to_string(i);
        a.phoneNumbers = {{std::nullopt, "+43 664 1" + std::to_string(100000 + i)}};
        ContactSnapshot b = a;
        b.identifier = "b" + std::to_string(i);
        cards.push_back(a);
        cards.push_back(b);
    }
    rig.store = std::make_shared<daziru::contacts::MemoryContactStore>(cards);
    auto model = rig.ready();

    // Every card measured so far has its true height, every card stands below the one above and
    // the range ends below the last.
    auto laidOut = [&](ContactsListBody* body) {
        const auto& entries = body->entries();
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (entries[e].measured) {
                EXPECT_DOUBLE_EQ(entries[e].height, body->card(e).height()) << e;
            }
            if (e > 0) {
                EXPECT_DOUBLE_EQ(entries[e].top, entries[e - 1].top + entries[e - 1].height + ContactsListBody::spacing)
                    << e;
            }
        }
        const auto& last = entries.back();
        EXPECT_EQ(body->verticalScrollBar()->maximum(),
                  int(std::ceil(last.top + last.height + ContactsListBody::bottomPadding)) -
                      body->viewport()->height());
    };
    auto lastWhole = [](ContactsListBody* body) {
        const QRectF last = body->entryRect(body->entries().size() - 1);
        EXPECT_GE(last.top(), 0);
        EXPECT_LE(last.bottom(), body->viewport()->height());
        EXPECT_EQ(body->verticalScrollBar()->value(), body->verticalScrollBar()->maximum());
    };

    {
        ContactsScreenRig screen(*model);
        ContactsListBody* body = screen.view->list()->body();
        ASSERT_EQ(body->entries().size(), 200u);
        body->viewport()->repaint();
        EXPECT_GT(body->measuredEntries(), body->paintedEntries());
        EXPECT_LT(body->measuredEntries(), 30u);
        laidOut(body);

        QScrollBar* bar = body->verticalScrollBar();
        bar->setValue(bar->maximum());
        body->viewport()->repaint();
        EXPECT_LT(body->measuredEntries(), 60u);
        lastWhole(body);
        laidOut(body);

        // Scrolled through from the top a screen at a time, every card is measured on its way.
        bar->setValue(0);
        for (int step = 0; step < 400 && bar->value() < bar->maximum(); ++step) {
            bar->setValue(bar->value() + bar->pageStep());
            const double bottom = bar->value() + body->viewport()->height();
            for (std::size_t e = 0; e < body->entries().size() && body->entries()[e].top < bottom; ++e)
                if (body->entries()[e].top + body->entries()[e].height > bar->value()) {
                    EXPECT_TRUE(body->entries()[e].measured) << e;
                }
        }
        EXPECT_EQ(body->measuredEntries(), 200u);
        lastWhole(body);
        laidOut(body);
        int wrapped = 0;
        for (std::size_t e = 0; e < 200; ++e) {
            const auto& suggestion = model->suggestions().at(model->groups()[body->entries()[e].index].id);
            if (suggestion.sourceContacts.front().givenName != "Maximiliane Theodora") continue;
            ++wrapped;
            EXPECT_GT(body->entries()[e].height,
                      ContactGroupCard::height(suggestion, false, MemberCard::Names::oneLine))
                << e;
        }
        EXPECT_EQ(wrapped, 40);

        // A change lays the list out again, measuring what is in view: scrolled down, the first
        // card in view stays where it stood; at the top, the view stays there.
        bar->setValue(bar->maximum() / 2);
        const std::size_t first = std::size_t(
            std::partition_point(body->entries().begin(), body->entries().end(),
                                 [&](const auto& entry) { return entry.top + entry.height < bar->value(); }) -
            body->entries().begin());
        const std::string shown = model->groups()[body->entries()[first].index].id;
        const double shownAt = body->entryRect(first).top();
        model->toggleGroup(model->groups()[body->entries()[0].index].id);
        EXPECT_LT(body->measuredEntries(), 30u);
        for (std::size_t e = 0; e < body->entries().size(); ++e)
            if (model->groups()[body->entries()[e].index].id == shown) {
                EXPECT_NEAR(body->entryRect(e).top(), shownAt, 1.0);
            }
        laidOut(body);
        bar->setValue(0);
        model->toggleGroup(model->groups()[body->entries()[0].index].id);
        EXPECT_LT(body->measuredEntries(), 30u);
        EXPECT_EQ(bar->value(), 0);
        laidOut(body);
    }

    // A fresh screen walked to the end by the keyboard.
    ContactsScreenRig screen(*model);
    ContactsListBody* body = screen.view->list()->body();
    body->setFocus(Qt::TabFocusReason);
    vuzavo::testing::pressKey(body, Qt::Key_End);
    ASSERT_EQ(body->focusStop().entry, 199);
    EXPECT_LT(body->measuredEntries(), 60u);
    // The last card's last stop (its never-merge button) shows whole where the card is drawn.
    const auto last = body->card(199);
    const auto& target = last.targets()[std::size_t(body->focusStop().target)];
    const QRectF stop = target.rect.translated(body->entryRect(199).topLeft());
    EXPECT_TRUE(QRectF(body->viewport()->rect()).contains(stop));
    laidOut(body);
}

// However the view of a long list moves (dragged far, sent to the end, paged, walked by the
// keyboard after a jump), only the cards that come into view are measured; those in view have their
// true heights where the view shows them, the focused card shows, and a card that showed keeps its
// place on the screen as the cards above it are measured.
TEST(ContactsScreen, ALongListMeasuresOnlyTheCardsThatComeIntoView) {
    ContactsRig rig;
    rig.store = std::make_shared<daziru::contacts::MemoryContactStore>(longAddressBook(1200, 0));
    auto model = rig.ready();
    struct Case {
        const char* name;
        std::function<void(ContactsListBody*)> go;
        bool focused = true; // the keyboard's stop shows (paging moves the view alone)
    };
    const auto keys = [](std::vector<int> pressed) {
        return [pressed](ContactsListBody* body) {
            body->setFocus(Qt::TabFocusReason);
            for (int key : pressed) vuzavo::testing::pressKey(body, key);
        };
    };
    const auto drag = [](double at) {
        return [at](ContactsListBody* body) {
            QScrollBar* bar = body->verticalScrollBar();
            bar->setValue(int(bar->maximum() * at));
        };
    };
    const Case cases[] = {
        {"dragged to the middle", drag(0.5), false},
        {"dragged near the end", drag(0.97), false},
        {"End", keys({Qt::Key_End})},
        {"End, then up", keys({Qt::Key_End, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up})},
        {"Page Down", keys({Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown}), false},
    };
    for (const Case& c : cases) {
        ContactsScreenRig screen(*model);
        ContactsListBody* body = screen.view->list()->body();
        ASSERT_EQ(body->entries().size(), 1200u);
        c.go(body);
        EXPECT_LT(body->measuredEntries(), 40u) << c.name;
        const auto& entries = body->entries();
        const QRectF view = body->viewport()->rect();
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (e > 0) {
                ASSERT_DOUBLE_EQ(entries[e].top, entries[e - 1].top + entries[e - 1].height + ContactsListBody::spacing)
                    << c.name << " " << e;
            }
            if (!body->entryRect(e).intersects(view)) continue;
            EXPECT_TRUE(entries[e].measured) << c.name << " " << e;
            EXPECT_DOUBLE_EQ(entries[e].height, body->card(e).height()) << c.name << " " << e;
        }
        if (c.focused) {
            ASSERT_GE(body->focusStop().entry, 0) << c.name;
            EXPECT_TRUE(body->entryRect(std::size_t(body->focusStop().entry)).intersects(view)) << c.name;
        }

        // Up a little: the card that stood first in view moves down as far, however tall the cards
        // measured above it are.
        QScrollBar* bar = body->verticalScrollBar();
        const std::size_t first =
            std::size_t(std::find_if(entries.begin(), entries.end(),
                                     [&](const auto& entry) { return entry.top + entry.height > bar->value(); }) -
                        entries.begin());
        const double at = body->entryRect(first).top();
        bar->setValue(bar->value() - 300);
        EXPECT_NEAR(body->entryRect(first).top(), at + 300, 1.0) << c.name;
        EXPECT_LT(body->measuredEntries(), 50u) << c.name;
    }
}

// A paint into the window makes the pictures of only a few cards and leaves the others to the
// next turns, which draw them; a picture taken of the list (a grab) has every card at once.
TEST(ContactsScreen, APaintMakesAFewCardsAndTheNextTurnsTheRest) {
    ContactsRig rig;
    rig.store = std::make_shared<daziru::contacts::MemoryContactStore>(longAddressBook(60, 0));
    auto model = rig.ready();
    const auto inView = [](ContactsListBody* body) {
        std::size_t shown = 0;
        for (std::size_t e = 0; e < body->entries().size(); ++e)
            shown += body->entryRect(e).intersects(QRectF(body->viewport()->rect()));
        return shown;
    };
    {
        ContactsScreenRig screen(*model);
        ContactsListBody* body = screen.view->list()->body();
        QCoreApplication::processEvents();
        // Laid out again, the list has no pictures.
        model->setTab(ContactsTab::issues);
        model->setTab(ContactsTab::duplicates);
        body->viewport()->repaint();
        ASSERT_GT(inView(body), 2u);
        EXPECT_EQ(body->paintedEntries(), 2u);
        for (int turn = 0; turn < 20 && body->paintedEntries() < inView(body); ++turn)
            QCoreApplication::processEvents();
        EXPECT_EQ(body->paintedEntries(), inView(body));
    }
    ContactsScreenRig screen(*model);
    ContactsListBody* body = screen.view->list()->body();
    const QPixmap grabbed = body->viewport()->grab();
    EXPECT_EQ(body->paintedEntries(), inView(body));
}

// While the book is read, the list clears the memory of the first filled frame's pictures at the
// width its cards will have, and that frame makes its pictures in it.
TEST(ContactsScreen, TheFirstFilledFrameDrawsItsPicturesInMemoryTakenWhileTheBookIsRead) {
    ContactsRig rig;
    rig.store = std::make_shared<daziru::contacts::MemoryContactStore>(longAddressBook(60, 0));
    auto model = rig.make();
    ContactsScreenRig screen(*model);
    ASSERT_EQ(screen.view->face(), ContactsView::Face::loading);
    ContactsListBody* body = screen.view->list()->body();
    QCoreApplication::processEvents();
    ASSERT_EQ(body->sparePictures(), 2u);
    // A window made lower keeps the cards' width.
    screen.view->resize(screen.view->width(), screen.view->height() - 40);
    QCoreApplication::processEvents();
    rig.scheduler.settle();
    ASSERT_EQ(screen.view->face(), ContactsView::Face::working);
    EXPECT_EQ(body->sparePictures(), 2u) << "shown at the width they were made for";
    body->viewport()->repaint();
    EXPECT_EQ(body->paintedEntries(), 2u);
    EXPECT_EQ(body->sparePictures(), 0u);
}

TEST(ContactsScreen, TheKeyboardReachesTilesCardsIssuesAndTheSheets) {
    ContactsRig rig;
    auto model = rig.ready();
    ContactsScreenRig screen(*model);
    ContactsOverview* overview = screen.view->overview();
    ContactsListBody* body = screen.view->list()->body();
    auto tab = [](QWidget* from) { vuzavo::testing::pressKey(from, Qt::Key_Tab); };

    overview->tiles()[0]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(overview->tiles()[0]->hasFocus());
    // Tab walks the tiles; Space on one selects its tab.
    tab(overview->tiles()[0]);
    EXPECT_TRUE(overview->tiles()[1]->hasFocus());
    vuzavo::testing::pressKey(overview->tiles()[1], Qt::Key_Space);
    EXPECT_EQ(model->tab(), ContactsTab::shared);
    vuzavo::testing::pressKey(overview->tiles()[1], Qt::Key_Return);
    EXPECT_EQ(model->tab(), ContactsTab::shared);
    overview->tiles()[0]->click();
    overview->tiles()[1]->setFocus(Qt::TabFocusReason);
    tab(overview->tiles()[1]);
    tab(overview->tiles()[2]);
    tab(overview->tiles()[3]);
    EXPECT_TRUE(overview->cleanupButton()->hasFocus());
    tab(overview->cleanupButton());
    EXPECT_TRUE(screen.view->list()->selectAll()->hasFocus());
    tab(screen.view->list()->selectAll());
    ASSERT_TRUE(body->hasFocus());

    // In the list, by the arrows: the first card's mark, then its chips, then its never-merge button.
    EXPECT_EQ(body->focusStop(), (ContactsListBody::Stop{0, 0}));
    const DuplicateGroup& first = model->groups()[body->entries()[0].index];
    const bool before = model->selection().groups().count(first.id) > 0;
    vuzavo::testing::pressKey(body, Qt::Key_Space);
    EXPECT_NE(model->selection().groups().count(first.id) > 0, before);
    const int stops = ContactGroupCard::targetCount(model->suggestions().at(first.id), false);
    for (int i = 1; i < stops; ++i) vuzavo::testing::pressKey(body, Qt::Key_Down);
    EXPECT_EQ(body->focusStop(), (ContactsListBody::Stop{0, stops - 1}));
    vuzavo::testing::pressKey(body, Qt::Key_Down);
    EXPECT_EQ(body->focusStop(), (ContactsListBody::Stop{1, 0}));
    EXPECT_TRUE(body->hasFocus());
    // Tab leaves the list; Shift+Tab comes back.
    tab(body);
    EXPECT_FALSE(body->hasFocus());
    vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(body->hasFocus());
    vuzavo::testing::pressKey(body, Qt::Key_Home);
    for (int i = 0; i < stops; ++i) vuzavo::testing::pressKey(body, Qt::Key_Down);
    EXPECT_EQ(body->focusStop(), (ContactsListBody::Stop{1, 0}));
    // The arrows stay in the list at its start.
    vuzavo::testing::pressKey(body, Qt::Key_Up);
    EXPECT_EQ(body->focusStop(), (ContactsListBody::Stop{0, stops - 1}));
    vuzavo::testing::pressKey(body, Qt::Key_Down);
    EXPECT_EQ(body->focusStop(), (ContactsListBody::Stop{1, 0}));
    body->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 3 * stops; ++i) vuzavo::testing::pressKey(body, Qt::Key_Left);
    EXPECT_EQ(body->focusStop(), (ContactsListBody::Stop{0, 0}));
    EXPECT_TRUE(body->hasFocus());
    for (int i = 0; i < stops; ++i) vuzavo::testing::pressKey(body, Qt::Key_Right);
    EXPECT_EQ(body->focusStop(), (ContactsListBody::Stop{1, 0}));
    // A name chip chooses the merged card's name.
    const DuplicateGroup& second = model->groups()[body->entries()[1].index];
    const auto candidates = model->suggestions().at(second.id).nameCandidates;
    if (candidates.size() > 1) {
        vuzavo::testing::pressKey(body, Qt::Key_Down);
        vuzavo::testing::pressKey(body, Qt::Key_Down); // the second name chip
        vuzavo::testing::pressKey(body, Qt::Key_Return);
        EXPECT_EQ(model->suggestions().at(second.id).chosenName, candidates[1]);
    }

    // The issues tab: Return toggles the focused row.
    model->setTab(ContactsTab::issues);
    body->setFocus(Qt::TabFocusReason);
    const std::string issue = body->issues()[0].id();
    vuzavo::testing::pressKey(body, Qt::Key_Return);
    EXPECT_TRUE(model->selection().issues().count(issue));
    vuzavo::testing::pressKey(body, Qt::Key_Down);
    EXPECT_EQ(body->focusStop(), (ContactsListBody::Stop{1, 0}));

    // Escape closes the confirmation; asked for again while the keyboard is in use, it opens with
    // Clean holding the keyboard, its ring shown, and Return there starts the run; Return on the
    // result dismisses it.
    model->requestCleanup();
    ContactsConfirmSheet* confirm = screen.view->confirmSheet();
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(confirm->deletesWarning()->parentWidget()->isVisibleTo(confirm));
    vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(model->isConfirming());
    model->requestCleanup();
    confirm = screen.view->confirmSheet();
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(confirm->actionButton());
    EXPECT_EQ(QApplication::focusWidget(), confirm->actionButton());
    EXPECT_TRUE(paint::focusVisible());
    EXPECT_TRUE(model->isConfirming());
    vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(model->phase().kind, ContactsPhase::Kind::working);
    for (int i = 0; i < 200 && model->phase().kind == ContactsPhase::Kind::working; ++i) {
        rig.scheduler.settle();
        rig.scheduler.advance(0.05);
    }
    rig.scheduler.settle();
    QCoreApplication::processEvents();
    ContactsResultSheet* result = screen.view->resultSheet();
    ASSERT_TRUE(result);
    vuzavo::testing::click(result, QPoint(5, 5)); // the backdrop does nothing
    EXPECT_TRUE(model->result().has_value());
    QThread::msleep(600); // the result has been seen (on the real clock here): a key as it opens does nothing
    vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(model->result().has_value());
}

TEST(ContactsScreen, SheetsShowWhatTheRunDoesAndDid) {
    ContactsRig rig;
    auto model = rig.ready();
    ContactsScreenRig screen(*model);
    clearChoices(*model);
    model->toggleGroup(groupWith(*model, "c05").id); // three cards become one
    model->requestCleanup();
    ContactsConfirmSheet* confirm = screen.view->confirmSheet();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(ContactsConfirmSheet::afterText(*model), QStringLiteral("48 \u2192 46"));
    EXPECT_FALSE(confirm->deletesWarning()->parentWidget()->isVisibleTo(confirm));
    EXPECT_FALSE(confirm->revealButton()->parentWidget()->isVisibleTo(confirm));
    EXPECT_EQ(ContactsConfirmSheet::folderText(*model).toStdString(), model->backupFolder()); // no fixture home
    model->setTab(ContactsTab::issues);
    model->setAll(true);
    EXPECT_TRUE(confirm->deletesWarning()->parentWidget()->isVisibleTo(confirm));
    EXPECT_TRUE(confirm->deletesWarning()->text().startsWith(text(QStringLiteral("contacts.deletesNamed"), {""})));
    // The card named by its number is named as its issue row draws it.
    EXPECT_TRUE(confirm->deletesWarning()->text().contains(ContactFormat::phone("0664 9876543")))
        << confirm->deletesWarning()->text().toStdString();
    EXPECT_EQ(ContactsConfirmSheet::panelHeight, 128);

    // The result panel: two rows, and a magenta third below a divider when a group was skipped.
    ContactsResult plain{2, 3, 0, std::string("/tmp/x/Contacts-Backup-2026-01-02_03-04-05.vcf"), false};
    EXPECT_EQ(ContactsResultSheet::panelHeight(plain), 81);
    ContactsResult skipped = plain;
    skipped.skippedGroups = 1;
    EXPECT_EQ(ContactsResultSheet::panelHeight(skipped), 122);
    EXPECT_EQ(ContactsResultSheet::backupName(plain), QStringLiteral("Contacts-Backup-2026-01-02_03-04-05.vcf"));

    ContactsResultSheet shown(screen.view, *model, plain);
    EXPECT_TRUE(shown.afterLine() && shown.panel() && shown.backupRow());
    EXPECT_FALSE(shown.failedWarning());
    EXPECT_EQ(shown.afterLine()->value(), countText(QStringLiteral("contacts.count"), 48));
    ContactsResult noBackup = plain;
    noBackup.backup.reset();
    ContactsResultSheet bare(screen.view, *model, noBackup);
    EXPECT_FALSE(bare.backupRow());
    // Removed cards are deleted, not put in any Trash: the row says the backup keeps them.
    EXPECT_EQ(ContactsResultSheet::removedText(plain), QStringLiteral("3 cards deleted, kept in the backup"));
    EXPECT_EQ(ContactsResultSheet::removedText(noBackup), countText(QStringLiteral("contacts.resultRemoved"), 3));
    ContactsResult failed{4, 5, 1, std::nullopt, true};
    ContactsResultSheet warning(screen.view, *model, failed);
    EXPECT_TRUE(warning.failedWarning());
    EXPECT_FALSE(warning.afterLine() || warning.panel() || warning.backupRow());
    EXPECT_TRUE(warning.doneButton());
    EXPECT_TRUE(warning.stoppedTitle()) << "a run stopped at its backup is titled so";
    EXPECT_FALSE(shown.stoppedTitle());

    // A card file that could not be read is named, never the backup blamed for it.
    ContactsResult leftOut = plain;
    leftOut.unreadableFiles = {"work/locked.vcf"};
    ContactsResultSheet named(screen.view, *model, leftOut);
    ASSERT_TRUE(named.leftOutWarning());
    EXPECT_EQ(named.leftOutWarning()->text(),
              text(QStringLiteral("contacts.leftOut.one"), {QStringLiteral("work/locked.vcf")}));
    EXPECT_FALSE(shown.leftOutWarning());
    leftOut.unreadableFiles = {"wide.vcf", "work/noise.vcf"};
    ContactsResultSheet both(screen.view, *model, leftOut);
    ASSERT_TRUE(both.leftOutWarning());
    EXPECT_EQ(both.leftOutWarning()->text(),
              text(QStringLiteral("contacts.leftOut"), {QStringLiteral("wide.vcf, work/noise.vcf")}));
    ContactsResult unreadable{0, 0, 0, std::nullopt, false, {"a.vcf", "b.vcf"}};
    ContactsResultSheet stopped(screen.view, *model, unreadable);
    ASSERT_TRUE(stopped.failedWarning());
    EXPECT_EQ(stopped.failedWarning()->text(),
              text(QStringLiteral("contacts.unreadableStopped"), {QStringLiteral("a.vcf, b.vcf")}));
    EXPECT_FALSE(stopped.panel());
    EXPECT_TRUE(stopped.stoppedTitle());
}

// A run that stops part way (here its deletion fails with a library's error) is titled as
// stopped, says why in words, and counts what it did before; no library text is shown.
TEST(ContactsScreen, ARunStoppedPartWayIsTitledSoAndSaysWhy) {
    ContactsRig rig;
    auto person = [](std::string id, std::string given, std::string family, std::string phone) {
        ContactSnapshot card;
        card.identifier = std::move(id);
        card.givenName = std::move(given);
        card.familyName = std::move(family);
        if (!phone.empty()) card.phoneNumbers.push_back({std::nullopt, std::move(phone)});
        return card;
    };
    auto store = std::make_shared<MemoryContactStore>(std::vector<ContactSnapshot>{
        person("x1", "Oswin", "Br\u00fcckl", "+43 664 1234567"), person("x2", "Oswin", "Brueckl", "0043 664 1234567"),
        person("x3", "Oswin", "Brückl", "+43664 1234567"), person("lone", "", "", "")});
    store->beforeApply = [](const daziru::contacts::ContactChangeBatch& batch) {
        if (batch.updates.empty())
            throw std::runtime_error("[json.exception.type_error.316] invalid UTF-8 byte at index 44: 0xFF");
    };
    rig.store = store;
    auto model = rig.ready();
    ContactsScreenRig screen(*model);
    model->setAll(true);
    model->setTab(ContactsTab::issues);
    model->setAll(true);
    rig.run(*model);
    QCoreApplication::processEvents();
    ASSERT_TRUE(model->result() && model->result()->stopped());
    ContactsResultSheet* sheet = screen.view->resultSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->stoppedTitle());
    EXPECT_EQ(sheet->stoppedTitle()->titleKey(), QStringLiteral("contacts.stoppedTitle"));
    ASSERT_TRUE(sheet->failedWarning());
    EXPECT_EQ(sheet->failedWarning()->text(),
              text(QStringLiteral("contacts.stoppedWhy"), {QStringLiteral("an unexpected error in the program")}));
    EXPECT_FALSE(sheet->failedWarning()->text().contains(QStringLiteral("json")));
    EXPECT_FALSE(sheet->afterLine()) << "never the line of a finished run";
    ASSERT_TRUE(sheet->panel());
    EXPECT_EQ(model->result()->mergedGroups, 1);
    EXPECT_EQ(model->result()->removedContacts, 2);
    EXPECT_TRUE(sheet->backupRow());
    runEvents(700);
    ReviewPage page;
    page.add(QStringLiteral("contacts: a run stopped part way"), screen.window.grab().toImage());
    page.save(QStringLiteral("contacts-stopped"), 1200);
}

// "Show Backup" with nothing to show the file in: the sheet says so with the backup's path, and
// the button then copies the path. Where a file manager shows it, the sheet stays as it was.
TEST(ContactsScreen, ABackupNoFileManagerCanShowIsNamedWithItsPathToCopy) {
    for (bool fileManager : {true, false}) {
        ContactsRig rig;
        auto model = rig.ready();
        ContactsScreenRig screen(*model);
        rig.run(*model);
        ContactsResultSheet* sheet = screen.view->resultSheet();
        ASSERT_TRUE(sheet && model->result() && model->result()->backup);
        const std::string backup = *model->result()->backup;
        model->setRevealer([&](const std::string& path, std::function<void(bool)> done) {
            rig.revealed.push_back(path);
            done(fileManager);
        });
        QGuiApplication::clipboard()->clear();
        sheet->revealButton()->click();
        EXPECT_EQ(rig.revealed, std::vector<std::string>{backup});
        EXPECT_EQ(sheet->unshownWarning()->isVisibleTo(sheet), !fileManager);
        if (fileManager) {
            EXPECT_EQ(sheet->revealButton()->titleKey(), QStringLiteral("contacts.revealBackup"));
            continue;
        }
        EXPECT_EQ(sheet->unshownWarning()->text(), text(QStringLiteral("contacts.noFileManager"),
                                                        {PathFormat::shortPath(QString::fromStdString(backup))}));
        EXPECT_EQ(sheet->revealButton()->titleKey(), QStringLiteral("contacts.copyPath"));
        sheet->revealButton()->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(backup));
        EXPECT_EQ(rig.revealed.size(), 1u);
        // The next result starts without the note.
        model->dismissResult();
        EXPECT_FALSE(model->unshownBackup());
    }
}

// On a vCard folder the confirmation says nothing of notes (the backup is the cards' own text)
// and names each merge that takes a card out of another account.
TEST(ContactsScreen, TheConfirmationOfAFolderSaysWhatIsTrueOfIt) {
    ContactsRig rig;
    auto card = [](std::string id, std::string phone) {
        ContactSnapshot snapshot;
        snapshot.identifier = std::move(id);
        snapshot.givenName = "Anna";
        snapshot.familyName = "Zell";
        snapshot.phoneNumbers.push_back({std::nullopt, std::move(phone)});
        return snapshot;
    };
    rig.store = std::make_shared<daziru::contacts::MemoryContactStore>(
        std::vector<ContactSnapshot>{card("a.vcf", "0664 1111111"), card("work/a.vcf", "+43 664 1111111")});
    ContactsEnvironment environment = rig.environment();
    environment.fixture = false;
    environment.folder = "/home/u/.contacts";
    ContactsModel model(std::move(environment), rig.services(), {});
    model.markStarted();
    model.checkAccess();
    rig.scheduler.settle();
    ContactsScreenRig screen(model);
    model.setAll(true);
    model.requestCleanup();
    ContactsConfirmSheet* confirm = screen.view->confirmSheet();
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(confirm->notesWarning());
    ASSERT_TRUE(confirm->crossingsWarning()->parentWidget()->isVisibleTo(confirm));
    const QString account = model.suggestions().begin()->second.survivorIdentifier == "a.vcf" ? "work" : ".contacts";
    EXPECT_EQ(confirm->crossingsWarning()->text(),
              text(QStringLiteral("contacts.crossAccount"), {QStringLiteral("Anna Zell"), account}));

    ContactsRig fixture;
    auto fixtureModel = fixture.ready();
    ContactsScreenRig fixtureScreen(*fixtureModel);
    fixtureModel->requestCleanup();
    ASSERT_TRUE(fixtureScreen.view->confirmSheet());
    EXPECT_TRUE(fixtureScreen.view->confirmSheet()->notesWarning());
    EXPECT_FALSE(fixtureScreen.view->confirmSheet()->crossingsWarning()->parentWidget()->isVisibleTo(
        fixtureScreen.view->confirmSheet()));
}

// The access face names the folder it reads, says that no address book was found where the
// folder is missing (offering to look again, not to allow access), and says why a relative folder
// setting is refused.
TEST(ContactsScreen, TheAccessFaceNamesTheFolder) {
    using Status = ContactsAuthorizationStatus;
    struct Case {
        Status status;
        std::string folder;
        bool refused;
        QString message;
        QString button;
    } cases[] = {
        {Status::notDetermined, "/home/u/.contacts", false,
         text(QStringLiteral("contacts.noBook"), {QStringLiteral("/home/u/.contacts")}),
         QStringLiteral("contacts.lookAgain")},
        {Status::denied, "/home/u/.contacts", false,
         text(QStringLiteral("contacts.permDeniedAt"), {QStringLiteral("/home/u/.contacts")}),
         QStringLiteral("contacts.permRetry")},
        {Status::denied, "contacts", true,
         text(QStringLiteral("contacts.folderRelative"), {QStringLiteral("contacts")}),
         QStringLiteral("contacts.permRetry")},
    };
    for (const Case& c : cases) {
        ContactsRig rig;
        rig.status = c.status;
        ContactsEnvironment environment = rig.environment();
        environment.fixture = false;
        environment.folder = c.folder;
        environment.folderRefused = c.refused;
        ContactsModel model(std::move(environment), rig.services(), {});
        ContactsPermission face(model);
        face.setStatus(rig.status);
        EXPECT_EQ(face.message(), c.message) << c.folder;
        EXPECT_EQ(face.button()->titleKey(), c.button) << c.folder;
    }
}

// A name longer than its chip row is cut at its end and keeps its start in either direction: a
// right-to-left name gives up its left end, never the given name at its right.
TEST(ContactsScreen, ANameInAChipKeepsItsStart) {
    struct Case {
        std::string given, family;
    } cases[] = {
        {"\u0639\u0628\u062f \u0627\u0644\u0631\u062d\u0645\u0646",
         "\u0628\u0646 \u0645\u062d\u0645\u062f \u0628\u0646 \u0639\u0628\u062f \u0627\u0644\u0639\u0632\u064a\u0632 "
         "\u0627\u0644\u062d\u0633\u064a\u0646\u064a \u0622\u0644 \u0645\u0643\u062a\u0648\u0645 "
         "\u0627\u0644\u0647\u0627\u0634\u0645\u064a \u0627\u0644\u0642\u0631\u0634\u064a"},
        {"\u05d0\u05d1\u05e8\u05d4\u05dd",
         "\u05d1\u05df \u05d3\u05d5\u05d3 \u05d4\u05db\u05d4\u05df \u05e8\u05d5\u05d6\u05e0\u05d1\u05e8\u05d2 "
         "\u05e9\u05d8\u05e8\u05e0\u05e4\u05dc\u05d3 \u05de\u05d9\u05e8\u05d5\u05e9\u05dc\u05d9\u05dd "
         "\u05d4\u05e2\u05ea\u05d9\u05e7\u05d4"},
        {"Maximiliane", "von Hohenzollern-Sigmaringen und W\u00fcrttemberg-Teck"},
    };
    for (const Case& c : cases) {
        ContactsRig rig;
        ContactSnapshot named = card("a", c.given);
        named.familyName = c.family;
        named.phoneNumbers = {{std::nullopt, "+43 664 1234567"}};
        ContactSnapshot plain = card("b", c.given);
        plain.phoneNumbers = {{std::nullopt, "0664 1234567"}};
        rig.store = std::make_shared<daziru::contacts::MemoryContactStore>(std::vector<ContactSnapshot>{named, plain});
        auto model = rig.ready();
        ASSERT_EQ(model->groups().size(), 1u) << c.given;
        const DuplicateGroup& group = model->groups().front();
        const ContactGroupCard laid(*model, group, model->suggestions().at(group.id), 360, {});
        const ContactGroupCard::Scroller& names = laid.scrollers()[1];
        bool cut = false;
        for (const auto& target : laid.targets()) {
            if (target.part != ContactGroupCard::Part::chip || target.row != 0) continue;
            const auto& chip = laid.rows()[0].chips[std::size_t(target.chip)];
            // Whole between the row's fades.
            EXPECT_LE(target.rect.width(), names.area.width() - 2 * stripcue::fade) << chip.shownTitle().toStdString();
            const QString shown = Chip::shownTitle(chip.shownTitle(), chip.symbol, chip.selected, target.rect.width());
            EXPECT_TRUE(shown.startsWith(QString::fromStdString(c.given))) << shown.toStdString();
            cut = cut || shown != chip.shownTitle();
        }
        EXPECT_TRUE(cut) << "the long name is not cut: " << c.given;
    }
}

TEST(ContactsScreen, TheScrollHookBringsTheCardsGroupToTheTop) {
    for (const char* card : {"c31", "c99"}) {
        ContactsRig rig;
        rig.hooks.variables["DAZIRU_CONTACTS_SCROLL"] = card;
        auto model = rig.ready();
        ContactsScreenRig screen(*model);
        ContactsListBody* body = screen.view->list()->body();
        QEventLoop wait;
        QTimer::singleShot(800, &wait, &QEventLoop::quit);
        wait.exec();
        int expected = 0;
        for (const auto& entry : body->entries()) {
            const auto& members = model->groups()[entry.index].memberIdentifiers;
            if (std::count(members.begin(), members.end(), card))
                expected = std::min(int(entry.top), body->verticalScrollBar()->maximum());
        }
        EXPECT_EQ(body->verticalScrollBar()->value(), expected) << card;
        if (std::string(card) == "c31") {
            EXPECT_GT(expected, 0);
        }
    }
}

// A read that brings a group in fades in its card where it shows, and no other card; a change of
// choices brings none in. The model names the groups of the announced analysis only while it
// announces it.
TEST(ContactsScreen, AGroupAReadBringsInFadesIn) {
    ContactsRig rig;
    auto store = std::make_shared<daziru::contacts::MemoryContactStore>();
    auto pair = [](const std::string& id, int number) {
        ContactSnapshot a = card("a" + id, "Person" + id);
        a.familyName = "Family" + id;
        a.phoneNumbers = {{std::nullopt, "+43 664 1" + std::to_string(100000 + number)}};
        ContactSnapshot b = a;
        b.identifier = "b" + id;
        return std::vector<ContactSnapshot>{a, b};
    };
    for (int i = 0; i < 2; ++i)
        for (const ContactSnapshot& c : pair(std::to_string(i), i)) store->cards().push_back(c);
    rig.store = store;
    auto model = rig.ready();
    // Only while the analysis is announced.
    for (const auto& group : model->groups()) EXPECT_FALSE(model->hasArrived(group.id));
    ContactsScreenRig screen(*model);
    ContactsListBody* body = screen.view->list()->body();
    QCoreApplication::processEvents();
    body->viewport()->repaint();
    ASSERT_EQ(body->entries().size(), 2u);
    model->toggleGroup(model->groups()[body->entries()[0].index].id);
    EXPECT_EQ(body->enteringCards(), 0u);

    const auto fresh = pair("new", 99);
    store->cards().insert(store->cards().begin(), fresh.begin(), fresh.end());
    std::vector<std::set<std::string>> announced;
    QObject::connect(model.get(), &ContactsModel::changed, [&] {
        std::set<std::string> arrivals;
        for (const auto& group : model->groups())
            if (model->hasArrived(group.id)) arrivals.insert(group.id);
        announced.push_back(arrivals);
    });
    model->checkAccess();
    rig.scheduler.settle();
    ASSERT_EQ(body->entries().size(), 3u);
    const DuplicateGroup* arrived = nullptr;
    for (const auto& group : model->groups())
        if (std::count(group.memberIdentifiers.begin(), group.memberIdentifiers.end(), "anew")) arrived = &group;
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(std::count(announced.begin(), announced.end(), std::set<std::string>{arrived->id}), 1);
    EXPECT_FALSE(model->hasArrived(arrived->id));
    EXPECT_EQ(body->enteringCards(), 1u);
    EXPECT_TRUE(body->isMoving());
    QElapsedTimer wait;
    wait.start();
    while (body->isMoving() && wait.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(body->isMoving());
    EXPECT_EQ(body->enteringCards(), 0u);
}

// A group marked never to merge leaves the list shrinking and fading from where it stood while
// the others take their new places; then the list rests (no timer runs).
TEST(ContactsScreen, ACardThatLeavesShrinksAwayAndTheListComesToRest) {
    ContactsRig rig;
    auto model = rig.ready();
    ContactsScreenRig screen(*model);
    ContactsListBody* body = screen.view->list()->body();
    QCoreApplication::processEvents();
    body->viewport()->repaint();
    const std::size_t before = body->entries().size();
    ASSERT_GE(before, 2u);
    const DuplicateGroup first = model->groups()[body->entries()[0].index];
    model->neverMerge(first);
    rig.scheduler.settle();
    EXPECT_EQ(body->entries().size(), before - 1);
    EXPECT_EQ(body->leavingCards(), 1u);
    EXPECT_TRUE(body->isMoving());
    body->viewport()->repaint(); // draws the leaving card over its old place
    QElapsedTimer wait;
    wait.start();
    while (body->isMoving() && wait.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(body->isMoving());
    EXPECT_EQ(body->leavingCards(), 0u);
}
