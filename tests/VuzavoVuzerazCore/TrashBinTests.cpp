#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Trash.h"
#include "VuzavoVuzeraz/Shell/TrashBin.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
namespace fs = std::filesystem;

TEST(TrashBin, FixtureTrashIsCountedAndEmptied) {
    FixtureHome home;
    EXPECT_TRUE(TrashBin::entries().empty()); // no Trash yet
    EXPECT_EQ(TrashBin::contents(), (TrashBin::Contents{0, 0, true}));

    home.writeFile(".Trash/a.txt", std::string(10000, 'a'));
    home.writeFile(".Trash/Folder/b.txt", "b");
    home.writeFile(".Trash/.DS_Store", "x");
    EXPECT_EQ(TrashBin::entries().size(), 2u);
    auto contents = TrashBin::contents();
    EXPECT_EQ(contents.count, 2);
    EXPECT_GE(contents.bytes, 10000);

    daziru::platform::LogCapture log;
    auto emptied = TrashBin::empty();
    EXPECT_EQ(emptied, (TrashBin::Emptied{contents.bytes, 0}));
    EXPECT_TRUE(TrashBin::entries().empty());
    EXPECT_TRUE(fs::exists(home / ".Trash/.DS_Store"));
    EXPECT_EQ(log.linesStartingWith("clean:"),
              std::vector<std::string>{"clean: trash emptied: " + std::to_string(contents.bytes) + " bytes, 0 failed"});
}

TEST(TrashBin, AnUnlistableTrashIsUnreadableAndEmptiesNothing) {
    FixtureHome home;
    home.writeFile(".Trash"); // a file where the folder belongs
    EXPECT_THROW(TrashBin::entries(), std::system_error);
    EXPECT_EQ(TrashBin::contents(), (TrashBin::Contents{0, 0, false}));
    EXPECT_EQ(TrashBin::empty(), (TrashBin::Emptied{0, 0}));
}

TEST(TrashBin, LiveTrashEmptiesTheFreedesktopTrashWithItsInfoFiles) {
    LiveHome home;
    auto item = home.writeFile("notes.txt", "n");
    ASSERT_TRUE(daziru::platform::moveToTrash(item.string()));
    EXPECT_EQ(TrashBin::folder(), daziru::platform::homeTrashPath() + "/files");
    EXPECT_EQ(TrashBin::contents().count, 1);
    EXPECT_EQ(TrashBin::empty().failed, 0);
    EXPECT_TRUE(TrashBin::entries().empty());
    EXPECT_TRUE(fs::is_empty(daziru::platform::homeTrashPath() + "/info"));
}
