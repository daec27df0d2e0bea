/*
 * Checks the readers for text the kernel serves: process stat lines, single numbers, memory
 * figures and the links to running programs. Parsers are given strings, while the file readers
 * work on a fake tree in a temporary folder, by path or relative to an open folder. Malformed
 * lines and missing files yield an empty optional, not an error.
 */
#include "DaziruPlatform/KernelFiles.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::platform;

TEST(KernelFiles, ProcessStatLines) {
    // After the name come the state, the parent 1 and, further on, the flags 4194560, the user and
    // system times 250 and 150, the start time 4242 and the resident pages 50. ProcessStat holds
    // them in another order, with the flags after the start time.
    const std::string tail = " S 1 7 7 0 -1 4194560 100 0 0 0 250 150 0 0 20 0 1 0 4242 1000 50\n";
    struct Case {
        std::string text;
        std::optional<ProcessStat> stat;
    };
    // A program name may itself hold blanks and parentheses, so it ends at the last closing one:
    // "7 (a b) c))" gives "a b) c)". Only the resident pages may be missing; a line cut before the
    // start time is refused.
    const Case cases[] = {
        {"7 (plain)" + tail, ProcessStat{"plain", 1, 250, 150, 4242, 4194560, 50}},
        {"7 (a b) c))" + tail, ProcessStat{"a b) c)", 1, 250, 150, 4242, 4194560, 50}},
        {"7 ()" + tail, ProcessStat{"", 1, 250, 150, 4242, 4194560, 50}},
        {"2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 3 9 0 0 20 0 1 0 1 0 0\n",
         ProcessStat{"kthreadd", 0, 3, 9, 1, 2129984, 0}},
        // Cut after the start time: read, without the resident pages.
        {"7 (short) S 1 7 7 0 -1 4194560 100 0 0 0 250 150 0 0 20 0 1 0 4242",
         ProcessStat{"short", 1, 250, 150, 4242, 4194560, std::nullopt}},
        {"7 (cut) S 1 7 7 0 -1 4194560 100 0 0 0 250 150", std::nullopt},
        {"no parentheses" + tail, std::nullopt},
        {"7 )(" + tail, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseProcessStat(c.text), c.stat) << c.text;
}

TEST(KernelFiles, NumbersAndUnreadableFiles) {
    daziru::test::TempDir dir;
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // One sign and surrounding blanks are allowed. Trailing letters or a value beyond 64 bits give
    // nothing, never the part that could be read.
    for (auto c :
         {Case{"52000\n", 52000}, Case{" -5 \n", -5}, Case{"+7", 7}, Case{"", std::nullopt},
          Case{"12abc", std::nullopt}, Case{"99999999999999999999", std::nullopt}, Case{"--1", std::nullopt}}) {
        dir.writeFile("value", c.text);
        EXPECT_EQ(readKernelNumber((dir / "value").string()), c.value) << c.text;
    }
    // A FIFO in a fake tree must not hang the reader; a folder reads as nothing.
    auto fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The fallback "x" tells an empty text, expected here, from no value.
    EXPECT_EQ(readKernelFile(fifo).value_or("x"), "");
    EXPECT_FALSE(readKernelFile(dir.makeDir("folder").string()));
    EXPECT_FALSE(readKernelNumber((dir / "missing").string()));
}

// Files and links named relative to a held folder read as by their paths; a record that
// fills the first read's buffer is still read whole, and no read goes past the limit.
TEST(KernelFiles, FilesAndLinksInAHeldFolder) {
    daziru::test::TempDir dir;
    const std::string record(5000, 'r');
    dir.writeFile("7/stat", "7 (x) S\n");
    dir.writeFile("7/long", record);
    // The target need not exist, because only the link's text is read. The kernel adds "
    // (deleted)" to it when the program's file is gone.
    std::filesystem::create_symlink("/usr/bin/odd (deleted)", dir / "7/exe");
    // O_PATH gives a descriptor that can serve as the base of relative lookups but cannot be read
    // itself.
    const int folder = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The mode decides when reading stops; on ordinary files like these both must return the same
    // text, and the 5000 byte record is cut at 4100 and at 100.
    for (auto end : {KernelFileEnd::emptyRead, KernelFileEnd::shortRead}) {
        EXPECT_EQ(readKernelFileAt(folder, "7/stat", 4096, end), "7 (x) S\n");
        EXPECT_EQ(readKernelFileAt(folder, "7/long", 1 << 20, end), record);
        EXPECT_EQ(readKernelFileAt(folder, "7/long", 4100, end), record.substr(0, 4100));
        EXPECT_EQ(readKernelFileAt(folder, "7/long", 100, end), record.substr(0, 100));
        EXPECT_FALSE(readKernelFileAt(folder, "8/stat", 4096, end));
    }
    EXPECT_EQ(readKernelFileAt(AT_FDCWD, (dir / "7/stat").string()), "7 (x) S\n");
    EXPECT_EQ(readKernelLinkAt(folder, "7/exe"), "/usr/bin/odd (deleted)");
    EXPECT_EQ(processExecutable(dir.path().string(), 7), "/usr/bin/odd (deleted)");
    EXPECT_FALSE(readKernelLinkAt(folder, "7/stat"));
    ::close(folder);
}

TEST(KernelFiles, MemInfoAndPressure) {
    // A value in kB becomes bytes, 100 * 1024 = 102400, while a plain count stays as it is. Lines
    // without a colon or a number are skipped and the rest is kept.
    auto values = parseMemInfo("MemTotal:  100 kB\nHugePages_Total:   3\nbroken line\nNoNumber: kB\n");
    EXPECT_EQ(values, (std::map<std::string, std::uint64_t>{{"MemTotal", 102400}, {"HugePages_Total", 3}}));
    // Only the "some" line counts, and a value of nan is refused instead of being compared with a
    // threshold.
    EXPECT_EQ(parseMemoryPressure("full avg10=50\n"), std::nullopt);
    EXPECT_EQ(parseMemoryPressure("some avg10=40.00 avg60=0\n"), KernelMemoryPressure::critical);
    EXPECT_EQ(parseMemoryPressure("some avg10=nan\n"), std::nullopt);
}
