#include "VuzavoVuzeraz/Protection/Views/ProtectionFlow.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionMalwareList.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionPrivacyList.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionSheets.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionSidePanel.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionView.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "tests/VuzavoVuzerazCore/ProtectionHome.h"
#include "tests/VuzavoVuzerazViews/QtApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

namespace vuzavo::test {
namespace {

using namespace daziru::privacy;

void shot(QWidget& widget, const QString& name) {
    QCoreApplication::processEvents();
    QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/protection");
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

// Chrome and Firefox, Chrome running, traces, and launch agents graded likely malicious,
// suspicious and (by the user) trusted.
void populate(ProtectionHome& home) {
    home.chrome();
    home.firefox();
    home.thumbnails();
    home.shellHistory();
    home.program("Library/Application Support/vsearch/helper");
    home.agent("com.vsearch.helper", home.str() + "/Library/Application Support/vsearch/helper");
    home.program(".hidden/x7k2q9zt");
    home.agent("x7k2q9zt", home.str() + "/.hidden/x7k2q9zt");
    home.program("Applications/Sync.app/sync");
    home.agent("com.example.sync", home.str() + "/Applications/Sync.app/sync");
    home.facts(R"({"running": ["com.google.Chrome"],
                   "signatures": {"Library/Application Support/vsearch/helper": {"signer": "adHoc"},
                                  ".hidden/x7k2q9zt": {"signer": "unsigned"},
                                  "Applications/Sync.app/sync": {"signer": "developerID", "team": "ABCD1234", "notarized": true}}})");
}

TEST(ProtectionFlow, WrapsAsItsRowsFill) {
    auto rows = ProtectionFlow::arrange({{60, 16}, {30, 16}, {40, 16}}, 100, 5);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].items.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].items[1].x, 65);
    EXPECT_DOUBLE_EQ(rows[1].y, 21);
    EXPECT_DOUBLE_EQ(rows[1].items[0].x, 0);
    auto wide = ProtectionFlow::arrange({{120, 16}, {10, 16}}, 100, 5);
    EXPECT_DOUBLE_EQ(wide[0].items[0].x, 0);
    EXPECT_EQ(wide.size(), 2u);
    EXPECT_EQ(ProtectionFlow::fittingSize({{60, 16}, {30, 16}}, std::numeric_limits<double>::infinity(), 5),
              QSizeF(95, 16));
    EXPECT_EQ(ProtectionFlow::fittingSize({}, std::numeric_limits<double>::infinity(), 5), QSizeF(0, 0));
}

TEST(ProtectionConfirmSheet, TheListIsAsHighAsItsRowsUpTo290) {
    auto pending = [](std::vector<int> lines) {
        ProtectionPending plan;
        for (int count : lines) {
            ProtectionPlanGroup group;
            group.lines.resize(std::size_t(count));
            plan.groups.push_back(group);
        }
        return plan;
    };
    EXPECT_DOUBLE_EQ(ProtectionConfirmSheet::listHeight(pending({10})), 279);
    EXPECT_FALSE(ProtectionConfirmSheet::overflows(pending({10})));
    EXPECT_DOUBLE_EQ(ProtectionConfirmSheet::listHeight(pending({4, 5})), 290);
    EXPECT_TRUE(ProtectionConfirmSheet::overflows(pending({4, 5})));
    EXPECT_EQ(ProtectionResultSheet::sortedTitles({"beta", "Alpha", "alpha", "Gamma"}),
              (std::vector<QString>{"Alpha", "alpha", "beta", "Gamma"}));
}

TEST(ProtectionScreen, AnEmptyHomeShowsTheEmptyState) {
    ProtectionHome home;
    ProtectionRig rig;
    ProtectionView view(*rig.model);
    view.resize(1100, 740);
    view.show();
    EXPECT_TRUE(view.showsProgress());
    rig.until([&] { return rig.model->hasScanned(); });
    EXPECT_FALSE(view.showsProgress());
    EXPECT_TRUE(view.privacyList()->isEmptyState());
    EXPECT_FALSE(view.sidePanel()->mainButton()->isActionEnabled());
    EXPECT_EQ(view.countText(), "0 browsers");
    shot(view, QStringLiteral("empty"));
}

TEST(ProtectionScreen, BothTabsThePanelTheSheetsAndTheStage) {
    ProtectionHome home;
    populate(home);
    ProtectionRig rig;
    ProtectionModel& model = *rig.model;
    ProtectionView view(model);
    view.resize(1180, 760);
    view.show();
    rig.until([&] { return model.hasScanned(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(view.countText(), "2 browsers");
    EXPECT_TRUE(view.privacyList()->isVisible());
    EXPECT_TRUE(view.sidePanel()->mainButton()->isActionEnabled());
    EXPECT_EQ(view.sidePanel()->summaryRows().back(), (std::pair<QString, int>{"protection.sumOpen", 1}));
    shot(view, QStringLiteral("privacy"));

    // The privacy list's click on the quit button asks Chrome to quit.
    bool quitShown = false;
    for (const auto& element : view.privacyList()->elements()) {
        if (element.click && !element.paint && element.rect.width() > 40 && element.rect.height() == 28) {
            view.privacyList()->clickAt(element.rect.center());
            quitShown = true;
            break;
        }
    }
    EXPECT_TRUE(quitShown);
    EXPECT_EQ(model.quitting().size(), 1u);
    shot(view, QStringLiteral("privacy-quitting"));
    rig.advanceUntil([&] { return model.quitting().empty() && !model.isScanning(); });

    testing::click(view.malwareChip(), view.malwareChip()->rect().center());
    EXPECT_EQ(model.tab(), ProtectionTab::malware);
    EXPECT_TRUE(view.malwareList()->isVisible());
    EXPECT_TRUE(view.countText().endsWith("checked"));
    // Trust the suspicious one, so the panel shows its fifth row.
    for (const PersistenceFinding& finding : std::vector<PersistenceFinding>(model.findings())) {
        if (finding.item.identifier == "x7k2q9zt") model.trust(finding);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(view.sidePanel()->summaryRows().size(), 5u);
    shot(view, QStringLiteral("malware"));

    // The removal: confirmation, Escape cancels; again and Return confirms.
    model.request(ProtectionJob::malware);
    rig.until([&] { return model.pending().has_value(); });
    QCoreApplication::processEvents();
    ASSERT_NE(view.confirmSheet(), nullptr);
    shot(view, QStringLiteral("confirm-malware"));
    testing::pressKey(view.confirmSheet(), Qt::Key_Escape);
    EXPECT_FALSE(model.pending());

    model.setTab(ProtectionTab::privacy);
    model.request(ProtectionJob::privacy);
    rig.until([&] { return model.pending().has_value(); });
    for (const TraceReport& trace : std::vector<TraceReport>(model.listedTraces())) (void)trace;
    QCoreApplication::processEvents();
    ASSERT_NE(view.confirmSheet(), nullptr);
    EXPECT_TRUE(view.confirmSheet()->showsTotal());
    shot(view, QStringLiteral("confirm-privacy"));
    testing::pressKey(view.confirmSheet(), Qt::Key_Return);
    EXPECT_TRUE(model.working());
    QCoreApplication::processEvents();
    ASSERT_NE(view.stage(), nullptr);
    EXPECT_EQ(view.stage()->captionKey(), "button.cleaning");
    shot(view, QStringLiteral("working"));
    rig.advanceUntil([&] { return model.result().has_value(); });
    QCoreApplication::processEvents();
    ASSERT_NE(view.resultSheet(), nullptr);
    shot(view, QStringLiteral("result-privacy"));
    testing::pressKey(view.resultSheet(), Qt::Key_Return);
    EXPECT_FALSE(model.result());

    // The malware run's result.
    model.setTab(ProtectionTab::malware);
    model.request(ProtectionJob::malware);
    rig.until([&] { return model.pending().has_value(); });
    model.confirm();
    rig.advanceUntil([&] { return model.result().has_value(); });
    QCoreApplication::processEvents();
    ASSERT_NE(view.resultSheet(), nullptr);
    EXPECT_TRUE(view.resultSheet()->showsTrashNotice());
    shot(view, QStringLiteral("result-malware"));
}

} // namespace
} // namespace vuzavo::test
