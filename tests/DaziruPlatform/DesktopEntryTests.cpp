/*
 * Checks how desktop entry text is parsed, matched to a locale, split into command words and
 * rewritten, and how icon and program names turn into paths. Most cases work on strings in memory;
 * only the icon searches need files, kept in a temporary folder that lasts for that test. The
 * locale test replaces the environment through an object that is in force while it lives, so its
 * set and unset calls must come before the lookups they affect.
 */
#include "DaziruPlatform/DesktopEntry.h"
#include "DaziruPlatform/Environment.h"
#include "tests/Support/TempDir.h"

#include <gtest/gtest.h>

using namespace daziru::platform;

TEST(DesktopEntry, ParsesTheMainGroupOnly) {
    // The text packs several rules into one entry: the escapes for space, backslash and newline
    // are decoded, a carriage return at the line end is dropped, blanks round the equals sign are
    // ignored, and the first of two Name lines wins, so Second never shows.
    auto entry = parseDesktopEntry("# comment\n[Desktop Entry]\nName=Files\nName[de]=Dateien\nExec=nautilus %U\n"
                                   "Comment=Two\\sspaces\\\\ and\\nline\r\nHidden = true\nName=Second\n"
                                   "[Desktop Action new]\nExec=other\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value("Name"), "Files");
    EXPECT_EQ(entry->value("Exec"), "nautilus %U");
    EXPECT_EQ(entry->value("Comment"), "Two spaces\\ and\nline");
    EXPECT_EQ(entry->boolean("Hidden"), true);
    EXPECT_FALSE(entry->value("Name[de]"));
    EXPECT_FALSE(entry->boolean("Name"));
    EXPECT_FALSE(parseDesktopEntry("[Other]\nName=x\n"));
    EXPECT_FALSE(readDesktopEntry("/nonexistent/x.desktop"));
}

TEST(DesktopEntry, PicksTheNameTheDesktopShows) {
    auto entry = parseDesktopEntry("[Desktop Entry]\nName=Files\nName[de]=Dateien\nName[sr@latin]=Datoteke\n"
                                   "Name[pt_BR]=Arquivos\n");
    ASSERT_TRUE(entry);
    struct Case {
        std::vector<std::string> locales;
        std::string name;
    };
    // Locales are tried in order, each first in full and then shortened: de_AT falls back to de,
    // and sr_RS@latin drops its country but keeps the modifier. pt_PT does not borrow the pt_BR
    // name. The plain Name is used only after the whole list has failed, so fr_FR followed by
    // de_DE still gives Dateien.
    for (const auto& c : std::vector<Case>{{{"de_DE.UTF-8"}, "Dateien"},
                                           {{"de_AT"}, "Dateien"},
                                           {{"pt_BR"}, "Arquivos"},
                                           {{"pt_PT"}, "Files"},
                                           {{"sr_RS@latin"}, "Datoteke"},
                                           {{"fr_FR", "de_DE"}, "Dateien"},
                                           {{}, "Files"}}) {
        EXPECT_EQ(entry->localizedValue("Name", c.locales), c.name) << (c.locales.empty() ? "" : c.locales[0]);
    }
}

TEST(DesktopEntry, ReadsTheLocalesFromTheEnvironment) {
    // LANGUAGE is a list split at colons and comes first; the encoding is cut out of LANG while
    // the modifier stays. An empty LC_MESSAGES counts as unset, or it would hide LANG.
    EnvironmentOverride environment({{"LANGUAGE", "fr:de"}, {"LANG", "sr_RS.UTF-8@latin"}, {"LC_MESSAGES", ""}});
    EXPECT_EQ(messageLocales(), (std::vector<std::string>{"fr", "de", "sr_RS@latin"}));
    environment.unset("LANGUAGE");
    // The C locale asks for untranslated text, so it adds nothing to the list even with an
    // encoding attached.
    environment.set("LANG", "C.UTF-8");
    EXPECT_TRUE(messageLocales().empty());
}

TEST(DesktopEntry, SplitsExecLines) {
    struct Case {
        const char* exec;
        std::optional<std::vector<std::string>> words;
    };
    using W = std::vector<std::string>;
    // Field codes vanish without leaving an empty word, so "%i%c" adds nothing, while "%%" becomes
    // one percent sign. Inside double quotes a backslash escapes a quote or a backslash. An
    // unclosed quote fails the whole line, whereas an empty line succeeds with no words.
    const Case cases[] = {
        {"firefox %u", W{"firefox"}},
        {"/usr/bin/app --flag=1 %F", W{"/usr/bin/app", "--flag=1"}},
        {"\"/opt/My App/run\" \"a \\\"b\\\" \\\\c\"", W{"/opt/My App/run", "a \"b\" \\c"}},
        {"printf 100%% %i%c", W{"printf", "100%"}},
        {"sh -c \"echo $HOME; `id`\"", W{"sh", "-c", "echo $HOME; `id`"}},
        {"broken \"quote", std::nullopt},
        {"", W{}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitExec(c.exec), c.words) << c.exec;
    // Single quotes quote only when asked, as a shell's rules read them.
    const Case shell[] = {
        {"sh -c 'cd ~/apps/x && ./x' %U", W{"sh", "-c", "cd ~/apps/x && ./x"}},
        {"sh -c 'a \"b\" \\c'", W{"sh", "-c", "a \"b\" \\c"}},
        {"sh -c 'open", std::nullopt},
    };
    for (const auto& c : shell) EXPECT_EQ(splitExec(c.exec, true), c.words) << c.exec;
    // Without the flag a single quote is an ordinary character, so the line splits at the space
    // between the quotes and both marks stay.
    EXPECT_EQ(splitExec("sh -c 'a b'"), (W{"sh", "-c", "'a", "b'"}));
}

TEST(DesktopEntry, SetsOneValueAndKeepsTheRest) {
    std::string text = "# keep me\n[Desktop Entry]\nName=App\nHidden=false\n\n[Desktop Action x]\nHidden=false\n";
    EXPECT_EQ(withDesktopEntryValue(text, "Hidden", "true"),
              "# keep me\n[Desktop Entry]\nName=App\nHidden=true\n\n[Desktop Action x]\nHidden=false\n");
    // A missing key goes after the last line of the main group and before the blank line, which
    // keeps it out of the next group.
    EXPECT_EQ(withDesktopEntryValue("[Desktop Entry]\nName=App\n\n[Other]\nA=b\n", "Hidden", "true"),
              "[Desktop Entry]\nName=App\nHidden=true\n\n[Other]\nA=b\n");
    EXPECT_EQ(withDesktopEntryValue("", "Hidden", "true"), "[Desktop Entry]\nHidden=true\n");
    // The value is escaped on writing, since a raw newline would end the line early and turn the
    // rest into a line of its own. Text without a final newline gains one.
    EXPECT_EQ(withDesktopEntryValue("[Desktop Entry]\nComment=x", "Comment", "a\nb\\"),
              "[Desktop Entry]\nComment=a\\nb\\\\\n");
}

TEST(DesktopEntry, ProgramsAndIcons) {
    daziru::test::TempDir dir;
    auto icon = dir.writeFile("share/icons/hicolor/48x48/apps/app.png", "png");
    dir.writeFile("share/pixmaps/other.xpm", "xpm");
    // Folders are searched in order and a missing one is passed over.
    EXPECT_EQ(findIconFile("app", {dir.str() + "/none", dir.str() + "/share"}), icon.string());
    EXPECT_EQ(findIconFile("other", {dir.str() + "/share"}), dir.str() + "/share/pixmaps/other.xpm");
    // An absolute path to an existing file needs no search folders.
    EXPECT_EQ(findIconFile(icon.string(), {}), icon.string());
    EXPECT_FALSE(findIconFile("../etc/passwd", {dir.str() + "/share"}));
    EXPECT_FALSE(findIconFile("missing", {dir.str() + "/share"}));
    // An absolute program comes back as given, while a relative path with a slash is refused and a
    // bare name has to be found.
    EXPECT_EQ(resolveProgram("/opt/x"), "/opt/x");
    EXPECT_EQ(resolveProgram("sh").value_or("").back(), 'h');
    EXPECT_FALSE(resolveProgram("./relative/x"));
    EXPECT_FALSE(resolveProgram("no-such-program-anywhere"));
}
