// Builds the test trees the disk scanner benchmark runs on.
//
//   make_disk_tree small FOLDER [leaf-folders=4000] [files-per-folder=100]
//   make_disk_tree wide FOLDER [entries=100000]
//   make_disk_tree deep FOLDER [depth=5000]
//   make_disk_tree hardlinks FOLDER [files=20000] [extra-links=2] [subfolders=1]
//   make_disk_tree plain FOLDER [files=20000] [extra-copies=2] [subfolders=1]
//   make_disk_tree mixed FOLDER [entries=100000]
//   make_disk_tree photos FOLDER [photos=3500]
//   make_disk_tree days FOLDER [days=600] [pictures-per-day=6]
//   make_disk_tree months FOLDER [months=243] [photos=29759]
//
// "plain" has the shape of "hardlinks" with separate files in place of the links, so the two
// show what the hard-link bookkeeping costs.
//
// "mixed" is shaped like a home folder rather than a benchmark: chains of folders 40 deep with a
// few files at every level, folders of a few thousand entries at the end of them, and a quarter of
// all names 120 to 200 bytes long in non-ASCII UTF-8.
//
// "photos" is a camera's photo library: a folder per year and per day shot, 1 to 14 pictures a day
// of 2 to 8 MB (sparse: the scanner reads only their status, and the disk keeps none of it), a
// little over half of them with a small sidecar, about 6,000 entries for 3,500 pictures.
//
// "days" is a photo library of evenly filled days: a folder per year with 100 dated folders in
// each, every one holding the same number of pictures and nothing else. Folders this alike, read
// 32 at a time, give the scanner batches of two sizes by turns.
//
// "months" is a photo library kept by year and month: a folder per year holding a folder per month,
// the photos spread over the months unevenly (60 to 180 in most), pictures of 2 to 8 MB (sparse)
// and nothing else. Its defaults are a real library of 29,759 photos in 243 months.
//
// FOLDER must not exist yet. Small files get pseudo-random sizes (the same on every run).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

unsigned long long seed = 88172645463325252ull;
unsigned next() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<unsigned>(seed);
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "make_disk_tree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

int makeFolder(int parent, const std::string& name) {
    if (::mkdirat(parent, name.c_str(), 0755) != 0) fail("mkdir " + name);
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("open " + name);
    return fd;
}

void writeFile(int folder, const std::string& name, std::size_t size) {
    static std::vector<char> bytes(1 << 16, 'x');
    int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) fail("create " + name);
    while (size > 0) {
        std::size_t chunk = size < bytes.size() ? size : bytes.size();
        ssize_t written = ::write(fd, bytes.data(), chunk);
        if (written <= 0) fail("write " + name);
        size -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

std::size_t smallSize() { return next() % 3000; }

// A name of 120 to 200 bytes of two- and three-byte UTF-8 characters, unique by its number.
std::string longName(unsigned value) {
    static const char* const pieces[] = {"\u00e9", "\u00f8", "\u00df", "\u0436", "\u03bb", "\u05d0",
                                         "\u8a9e", "\u6587", "\u30ab", "\uac00", "\u0e01", "\u20ac"};
    std::string name = std::to_string(value) + "-";
    const std::size_t length = 120 + next() % 81;
    while (name.size() + 3 <= length) name += pieces[next() % (sizeof pieces / sizeof pieces[0])];
    return name;
}

std::string numbered(const char* prefix, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%05u", prefix, value);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: make_disk_tree small|wide|deep|hardlinks|plain|mixed|photos|days|months FOLDER [counts...]\n");
        return 2;
    }
    std::string kind = argv[1];
    auto count = [&](int index, unsigned fallback) {
        return argc > index ? static_cast<unsigned>(std::strtoul(argv[index], nullptr, 10)) : fallback;
    };
    int top = makeFolder(AT_FDCWD, argv[2]);

    if (kind == "small") {
        // Three levels of folders (20 x 20 x leaves/400), each leaf with small files.
        unsigned leaves = count(3, 4000), perFolder = count(4, 100);
        unsigned perMiddle = leaves / 400 > 0 ? leaves / 400 : 1;
        for (unsigned a = 0; a < 20; ++a) {
            int first = makeFolder(top, numbered("a", a));
            for (unsigned b = 0; b < 20; ++b) {
                int second = makeFolder(first, numbered("b", b));
                for (unsigned c = 0; c < perMiddle; ++c) {
                    int leaf = makeFolder(second, numbered("c", c));
                    for (unsigned f = 0; f < perFolder; ++f) writeFile(leaf, numbered("file", f) + ".dat", smallSize());
                    ::close(leaf);
                }
                ::close(second);
            }
            ::close(first);
        }
    } else if (kind == "wide") {
        unsigned entries = count(3, 100000);
        for (unsigned i = 0; i < entries; ++i) writeFile(top, numbered("entry", i) + ".txt", smallSize());
    } else if (kind == "deep") {
        unsigned depth = count(3, 5000);
        int current = top;
        for (unsigned level = 0; level < depth; ++level) {
            writeFile(current, "f", smallSize());
            int deeper = makeFolder(current, "d");
            if (current != top) ::close(current);
            current = deeper;
        }
        if (current != top) ::close(current);
    } else if (kind == "hardlinks" || kind == "plain") {
        unsigned files = count(3, 20000), extra = count(4, 2), folders = std::max(1u, count(5, 1));
        // Each top folder spreads its files over `folders` subfolders (none when 1), so that
        // several workers list links at once.
        auto spread = [&](int topFolder) {
            std::vector<int> fds;
            if (folders == 1) return std::vector<int>{topFolder};
            for (unsigned f = 0; f < folders; ++f) fds.push_back(makeFolder(topFolder, numbered("d", f)));
            return fds;
        };
        auto closeAll = [&](const std::vector<int>& fds, int topFolder) {
            for (int fd : fds) {
                if (fd != topFolder) ::close(fd);
            }
            ::close(topFolder);
        };
        int originals = makeFolder(top, "originals");
        std::vector<int> sources = spread(originals);
        std::vector<std::size_t> sizes;
        for (unsigned i = 0; i < files; ++i) {
            sizes.push_back(1000 + smallSize());
            writeFile(sources[i % folders], numbered("f", i), sizes.back());
        }
        for (unsigned copy = 0; copy < extra; ++copy) {
            int links = makeFolder(top, numbered("links", copy));
            std::vector<int> targets = spread(links);
            for (unsigned i = 0; i < files; ++i) {
                int from = sources[i % folders], to = targets[i % folders];
                if (kind == "plain") {
                    writeFile(to, numbered("f", i), sizes[i]);
                } else if (::linkat(from, numbered("f", i).c_str(), to, numbered("f", i).c_str(), 0) != 0) {
                    fail("link");
                }
            }
            closeAll(targets, links);
        }
        closeAll(sources, originals);
    } else if (kind == "mixed") {
        const unsigned entries = count(3, 100000);
        constexpr unsigned kDepth = 40, kFilesPerLevel = 3, kWide = 2500;
        unsigned made = 0, serial = 0;
        // Every fourth name is a long non-ASCII one.
        auto name = [&](const char* prefix) {
            ++serial;
            return serial % 4 == 0 ? longName(serial) : numbered(prefix, serial);
        };
        for (unsigned group = 0; made < entries; ++group) {
            int groupFd = makeFolder(top, numbered("group", group));
            ++made;
            int current = groupFd;
            for (unsigned level = 0; level < kDepth && made < entries; ++level) {
                for (unsigned f = 0; f < kFilesPerLevel && made < entries; ++f, ++made)
                    writeFile(current, name("file"), smallSize());
                int deeper = makeFolder(current, name("level"));
                ++made;
                if (current != groupFd) ::close(current);
                current = deeper;
            }
            for (unsigned f = 0; f < kWide && made < entries; ++f, ++made)
                writeFile(current, name("item"), smallSize());
            if (current != groupFd) ::close(current);
            ::close(groupFd);
        }
    } else if (kind == "photos") {
        const unsigned photos = count(3, 3500);
        unsigned made = 0, year = 2018, day = 0;
        int yearFd = -1;
        while (made < photos) {
            // About 80 days shot a year, in date order.
            if (yearFd < 0 || day >= 365) {
                if (yearFd >= 0) ::close(yearFd);
                yearFd = makeFolder(top, std::to_string(++year));
                day = 0;
            }
            day += 1 + next() % 8;
            if (day >= 365) continue;
            static const unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            unsigned month = 0, date = day;
            while (date >= lengths[month]) date -= lengths[month++];
            char name[32];
            std::snprintf(name, sizeof name, "%u-%02u-%02u", year, month + 1, date + 1);
            int dayFd = makeFolder(yearFd, name);
            for (unsigned shots = 1 + next() % 14; shots > 0 && made < photos; --shots, ++made) {
                const std::string name = numbered("IMG_", made);
                int fd = ::openat(dayFd, (name + ".JPG").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0) fail("create " + name);
                if (::ftruncate(fd, static_cast<off_t>((2u << 20) + next() % (6u << 20))) != 0) fail("size " + name);
                ::close(fd);
                if (next() % 100 < 55) writeFile(dayFd, name + ".xmp", 1500 + next() % 3000);
            }
            ::close(dayFd);
        }
        if (yearFd >= 0) ::close(yearFd);
    } else if (kind == "days") {
        const unsigned days = count(3, 600), perDay = count(4, 6);
        int yearFd = -1;
        for (unsigned day = 0; day < days; ++day) {
            if (day % 100 == 0) {
                if (yearFd >= 0) ::close(yearFd);
                yearFd = makeFolder(top, std::to_string(2019 + day / 100));
            }
            // Every third day of the year, from January on.
            const unsigned ofYear = (day % 100) * 3;
            static const unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            unsigned month = 0, date = ofYear;
            while (date >= lengths[month]) date -= lengths[month++];
            char name[32];
            std::snprintf(name, sizeof name, "%u-%02u-%02u", 2019 + day / 100, month + 1, date + 1);
            int dayFd = makeFolder(yearFd, name);
            for (unsigned shot = 0; shot < perDay; ++shot) {
                const std::string picture = numbered("IMG_", day * perDay + shot) + ".JPG";
                int fd = ::openat(dayFd, picture.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0) fail("create " + picture);
                if (::ftruncate(fd, static_cast<off_t>((2u << 20) + next() % (6u << 20))) != 0) fail("size " + picture);
                ::close(fd);
            }
            ::close(dayFd);
        }
        if (yearFd >= 0) ::close(yearFd);
    } else if (kind == "months") {
        const unsigned months = std::max(1u, count(3, 243)), photos = count(4, 29759);
        // Each month's share: an even share, give or take half of it, the last month taking the rest.
        const unsigned even = photos / months;
        unsigned made = 0;
        int yearFd = -1;
        for (unsigned month = 0; month < months; ++month) {
            if (month % 12 == 0) {
                if (yearFd >= 0) ::close(yearFd);
                yearFd = makeFolder(top, std::to_string(2006 + month / 12));
            }
            char name[32];
            std::snprintf(name, sizeof name, "%02u", month % 12 + 1);
            int monthFd = makeFolder(yearFd, name);
            unsigned share = month + 1 == months ? photos - made : even / 2 + next() % (even + 1);
            share = std::min(share, photos - made);
            for (unsigned shot = 0; shot < share; ++shot, ++made) {
                const std::string picture = numbered("IMG_", made) + ".JPG";
                int fd = ::openat(monthFd, picture.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0) fail("create " + picture);
                if (::ftruncate(fd, static_cast<off_t>((2u << 20) + next() % (6u << 20))) != 0) fail("size " + picture);
                ::close(fd);
            }
            ::close(monthFd);
        }
        if (yearFd >= 0) ::close(yearFd);
    } else {
        std::fprintf(stderr, "make_disk_tree: unknown kind %s\n", kind.c_str());
        return 2;
    }
    ::close(top);
    return 0;
}
