// One move into a Trash that already holds many items of the same name: every name the move
// tries is taken, so it runs through all of them before it gives up (or takes the first free one).
//
//   trash_taken_names FOLDER [COUNT]
//       makes FOLDER/data/Trash with COUNT (default 100000) entries named "notes.txt",
//       "notes.txt.2", ... each with its info file, moves FOLDER/notes.txt in with the data home
//       at FOLDER/data and prints "<seconds> <outcome>"; FOLDER must not exist yet

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Trash.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace daziru::platform;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: trash_taken_names FOLDER [COUNT]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 100000;
    if (fs::exists(folder) || count < 1) {
        std::fprintf(stderr, "trash_taken_names: %s exists or the count is not positive\n", argv[1]);
        return 2;
    }
    const fs::path trash = folder / "data/Trash";
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    for (long n = 1; n <= count; ++n) {
        const std::string name = n == 1 ? "notes.txt" : "notes.txt." + std::to_string(n);
        std::ofstream(trash / "files" / name) << "old";
        std::ofstream(trash / "info" / (name + ".trashinfo")) << "[Trash Info]\n";
    }
    std::ofstream(folder / "notes.txt") << "new";
    EnvironmentOverride environment{{{"XDG_DATA_HOME", (folder / "data").string()}}};

    const auto start = std::chrono::steady_clock::now();
    auto moved = moveToTrash((folder / "notes.txt").string());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %s\n", seconds, moved ? moved->c_str() : moved.error().message.c_str());
    return 0;
}
