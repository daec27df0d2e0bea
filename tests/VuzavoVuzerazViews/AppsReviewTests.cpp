// Draws the Applications panels in their states over fixture-home models and writes them as one
// PNG (review/apps-panels.png in the build folder) to be looked at by eye. It asserts only that the
// states were reached; the other tests check the behaviour.
#include "AppsReview.h"
#include "AppsViewFixtures.h"
#include "VuzavoVuzeraz/Applications/Views/AppDetail.h"
#include "VuzavoVuzeraz/Applications/Views/AppsHero.h"
#include "VuzavoVuzeraz/Applications/Views/BatchBar.h"
#include "VuzavoVuzeraz/Applications/Views/OrphansList.h"
#include "VuzavoVuzeraz/Applications/Views/OrphansSummary.h"

#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;

namespace {

// One height for every panel but the batch bar, so shots in the same row of the page line up at
// top and bottom.
constexpr int panelHeight = 700;

// The states drawn below depend on these files: Scribe has leftovers, and Quill must have none, so
// a file named after com.quill.app would break its "no leftovers" shot. The long application name
// and the long orphan identifier show how the views cope with text wider than its room.
void fill(AppsRig& rig) {
    rig.app("Scribe", "com.maker.editor", 48'200'000);
    rig.app("Photon Studio", "com.photon.studio", 1'830'000'000);
    rig.app("Quill", "com.quill.app", 12'400'000);
    rig.app("Harbor", "com.harbor.vpn", 96'000'000);
    rig.app("Sketchbook Pro Max Edition For Everyone", "com.sketch.pro", 512'000'000);
    rig.app("Zephyr", "com.zephyr.mail", 2'100'000);
    rig.systemApp("Calculator", "com.apple.calculator");
    rig.home.writeFile("Library/Preferences/com.maker.editor.plist", std::string(4'000, 'p'));
    rig.home.writeFile("Library/Caches/com.maker.editor/cache.db", std::string(180'000, 'c'));
    rig.home.writeFile("Library/Application Support/Scribe/notes.db", std::string(90'000, 'n'));
    rig.home.writeFile("Library/Group Containers/group.com.maker.editor.sync/x", std::string(12'000, 's'));
    rig.home.writeFile("Library/Logs/Scribe/x.log", std::string(2'000, 'l'));
    rig.home.writeFile("Library/Saved Application State/com.maker.editor.savedState/w", "w");
    // Orphans of removed applications.
    rig.home.writeFile("Library/Caches/com.gone.player/media", std::string(250'000, 'm'));
    rig.home.writeFile("Library/Application Support/com.gone.player/db", std::string(40'000, 'd'));
    rig.home.writeFile("Library/Preferences/com.gone.player.plist", "p");
    rig.home.writeFile("Library/Caches/org.very.long.bundle.identifier.of.an.application.that.is.long.gone/c",
                       std::string(30'000, 'c'));
    rig.home.writeFile("Library/Preferences/net.tiny.helper.plist", "t");
}

} // namespace

// The blocks walk one model forward, so their order matters: a shot of a search under way has to
// come before the drain that finishes it. Each widget lives in its own block and is gone before
// the model moves on.
TEST(AppsReview, Panels) {
    AppsRig rig;
    fill(rig);
    ReviewPage page;

    // Hero while the catalogue is read, then done.
    {
        AppsModel loading(AppsEnvironment::make(), rig.services());
        // A model of its own, since the one from make() is used only after its load is done.
        // Nothing drains the scheduler between the start of the load and the shot.
        loading.loadIfNeeded(false);
        ASSERT_TRUE(loading.isLoading());
        auto* hero = new AppsHero(loading);
        hero->resize(400, panelHeight);
        page.add(QStringLiteral("hero loading"), shoot(hero));
        // shoot() parents the widget to a host only for the picture and then detaches it, so it
        // belongs to the test again and is deleted here, before the model it was made over.
        delete hero;
        // Runs out the load begun above while its model still exists, so no work of it is left
        // over for the model made next.
        rig.scheduler.settle();
    }
    auto model = rig.make();
    {
        auto* hero = new AppsHero(*model);
        hero->resize(400, panelHeight);
        page.add(QStringLiteral("hero done"), shoot(hero));
        delete hero;
    }

    // Detail: searching, listed, no leftovers, protected.
    const auto& scribe = AppsRig::named(*model, "Scribe");
    model->focus(scribe);
    {
        auto* detail = new AppDetail(*model, scribe);
        detail->resize(400, panelHeight);
        // The focus has been set but the scheduler not drained, so the search has no result yet.
        ASSERT_EQ(detail->shows(), AppDetail::Shows::searching);
        page.add(QStringLiteral("detail searching"), shoot(detail));
        delete detail;
    }
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->leftovers().count(scribe.url) > 0; }));
    {
        auto* detail = new AppDetail(*model, scribe);
        detail->resize(400, panelHeight);
        ASSERT_EQ(detail->shows(), AppDetail::Shows::list);
        page.add(QStringLiteral("detail listed"), shoot(detail));
        delete detail;
    }
    const auto& quill = AppsRig::named(*model, "Quill");
    model->focus(quill);
    // Quill's search has to finish too: before that its panel would show searching, and only an
    // entry without items gives the empty state.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->leftovers().count(quill.url) > 0; }));
    {
        auto* detail = new AppDetail(*model, quill);
        detail->resize(400, panelHeight);
        ASSERT_EQ(detail->shows(), AppDetail::Shows::empty);
        page.add(QStringLiteral("detail no leftovers"), shoot(detail));
        delete detail;
    }
    {
        // Needs neither focus nor a wait, because a protected application's panel shows its note
        // without any search result.
        const auto& calculator = AppsRig::named(*model, "Calculator");
        auto* detail = new AppDetail(*model, calculator);
        detail->resize(400, panelHeight);
        page.add(QStringLiteral("detail protected"), shoot(detail));
        delete detail;
    }

    // Orphans: the list and the summary with one group selected.
    model->show(AppsMode::orphans);
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->orphans().has_value() && !model->isSearchingOrphans(); }));
    ASSERT_FALSE(model->orphans()->empty());
    model->toggleOrphanGroup(model->orphans()->front());
    // Toggles a single item of the second group, if there is one, after the whole of the first;
    // the list and the summary are then drawn from the same selection.
    if (model->orphans()->size() > 1) model->toggleOrphan(model->orphans()->at(1).items.front());
    {
        auto* list = new OrphansList(*model);
        list->resize(720, panelHeight);
        page.add(QStringLiteral("orphan list"), shoot(list));
        delete list;
    }
    {
        auto* summary = new OrphansSummary(*model);
        summary->resize(400, panelHeight);
        page.add(QStringLiteral("orphan summary"), shoot(summary));
        delete summary;
    }
    model->show(AppsMode::apps);

    // The batch bar with six checked applications.
    for (const auto& app : model->apps()) model->toggleChecked(app);
    {
        auto* bar = new BatchBar(*model);
        // The bar has a fixed height of its own and is drawn as wide as the orphan list.
        bar->resize(720, BatchBar::barHeight);
        page.add(QStringLiteral("batch bar"), shoot(bar));
        delete bar;
    }
    // At the default page width of 1700, three 400-wide shots fit in a row: a fourth would start
    // at 1296 and need 1296 + 400 + 24 = 1720. The orphan list and the summary share the third
    // row, and the batch bar goes to a fourth.
    page.save(QStringLiteral("apps-panels"));
}
