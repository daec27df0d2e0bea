/*
 * Builds a home folder on disk and, beside the writes, records which item ids a scan of it should
 * offer. The constructor runs the writers one after another; they put real bytes under `home_` and
 * call `offer()` for the paths a category should find. A path written without such a call is a
 * negative case: it lies close to real junk and has to stay out of every result. Tests build the
 * home first, then scan it, and compare each category's ids with `offered()`. The class deletes
 * nothing, so whoever owns the folder removes it.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace vuzavo::test {

// A realistic Linux home written into `home`: caches, logs, package-manager and model stores,
// Electron and browser folders, installers, a desktop Trash, and things that are not junk at all.
// `scale` multiplies the sizes of the bigger files. Returns the items each cleanup category must
// offer (home-relative item ids by category id); nothing else may be offered.
class LinuxHome {
public:
    // The members are set before the body runs, so the writers can use `home_`, `scale_` and the
    // still empty `offered_`. A scale of 0 would write the bigger files empty while their ids
    // still went into `offered_`, so the expectations need a scale of at least 1.
    explicit LinuxHome(std::filesystem::path home, std::size_t scale = 1) : home_(std::move(home)), scale_(scale) {
        writeCaches();
        writeLogs();
        writeDeveloperStores();
        writeModels();
        writeTrashAndDownloads();
        writeKeepers();
    }

    // A category without offers has no key at all, so callers check `count()` before `at()`. The
    // reference is good for as long as this object lives.
    const std::map<std::string, std::set<std::string>>& offered() const { return offered_; }
    const std::filesystem::path& path() const { return home_; }

private:
    // Creates missing parent folders and replaces a file that is already there. The bytes are
    // really written instead of leaving a hole, because a test compares allocated sizes with those
    // of du.
    void file(std::string_view relative, std::size_t size) {
        auto path = home_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::string block(4096, 'z');
        // The last block is cut to what is left: 9'000 bytes go out as 4096, 4096 and 808. A size
        // of 0 skips the loop and leaves an empty file.
        for (std::size_t written = 0; written < size; written += block.size())
            out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
    // With a scale of 3, a size of 900'000 becomes 2'700'000 bytes. Sizes passed straight to
    // `file()` stay fixed.
    void big(std::string_view relative, std::size_t size) { file(relative, size * scale_); }
    // The first offer of a category creates its set; offering the same id twice changes nothing.
    void offer(const std::string& category, const std::string& id) { offered_[category].insert(id); }

    void writeCaches() {
        // ~/.cache: browsers stay with the caches, thumbnails, fonts, language tool caches, IDEs.
        big(".cache/google-chrome/Default/Cache/Cache_Data/data_1", 900'000);
        file(".cache/google-chrome/Default/Cache/Cache_Data/index", 24'576);
        big(".cache/google-chrome/Default/Code Cache/js/f3a1", 210'000);
        big(".cache/mozilla/firefox/k2j4.default-release/cache2/entries/3C1F", 650'000);
        file(".cache/mozilla/firefox/k2j4.default-release/startupCache/scriptCache.bin", 90'000);
        // Twelve files from 1000a7e3.png to 1011a7e3.png, growing from 9'000 to 16'700 bytes.
        // Together with the large thumbnail they make one item, `.cache/thumbnails`, whose size is
        // their sum.
        for (int index = 0; index < 12; ++index)
            file(".cache/thumbnails/normal/" + std::to_string(1000 + index) + "a7e3.png", 9'000 + index * 700);
        file(".cache/thumbnails/large/77ab.png", 41'000);
        file(".cache/fontconfig/2bd3a1-le64.cache-8", 61'000);
        file(".cache/fontconfig/CACHEDIR.TAG", 43);
        big(".cache/yarn/v6/npm-left-pad-1.3.0-5b8a/node_modules/left-pad/index.js", 120'000);
        big(".cache/go-build/0a/0a1b2c-d", 300'000);
        file(".cache/go-build/trim.txt", 10);
        big(".cache/JetBrains/IntelliJIdea2024.1/caches/content.dat", 400'000);
        file(".cache/motd.legal-displayed", 0); // empty: no item
        // An item is the folder directly below ~/.cache, however deep its files lie. The pip,
        // Homebrew, Hugging Face and LM Studio folders, written further down, are left out here
        // because their own categories claim them.
        for (const char* id : {"google-chrome", "mozilla", "thumbnails", "fontconfig", "yarn", "go-build", "JetBrains"})
            offer("caches", std::string(".cache/") + id);

        // Electron applications keep their caches directly in their settings folder.
        big(".config/Code/Cache/Cache_Data/data_2", 500'000);
        file(".config/Code/Code Cache/js/index", 30'000);
        big(".config/Code/GPUCache/data_1", 270'000);
        // Settings beside the cache folders: the item ids below stop at the cache folder, so
        // cleaning one must not take the application's whole folder along.
        file(".config/Code/User/settings.json", 900);
        file(".config/Code/Preferences", 1'200);
        big(".config/discord/Cache/Cache_Data/f_000001", 330'000);
        file(".config/discord/GPUCache/index", 8'192);
        file(".config/discord/Local Storage/leveldb/000003.log", 12'000); // state, not a log
        file(".config/Slack/Code Cache/wasm/index", 16'000);
        for (const char* id : {".config/Code/Cache", ".config/Code/Code Cache", ".config/Code/GPUCache",
                               ".config/discord/Cache", ".config/discord/GPUCache", ".config/Slack/Code Cache"})
            offer("caches", id);

        // A Chromium profile: its caches belong to the browser, never taken from ~/.config.
        file(".config/chromium/Local State", 3'000);
        file(".config/chromium/Default/Preferences", 5'000);
        file(".config/chromium/Default/History", 80'000);
        file(".config/chromium/Default/GPUCache/data_0", 8'192);
        file(".config/chromium/Default/Code Cache/js/index", 20'000);
        // Lies directly in the browser's folder, just as an Electron application's GPUCache does,
        // so the name and depth of the folder are not enough to tell the two apart.
        file(".config/chromium/GPUCache/data_0", 8'192);
        // This profile has no `Local State` file, unlike the chromium one above, and its GPUCache
        // must be left alone all the same.
        file(".config/google-chrome/Default/Preferences", 5'000);
        file(".config/google-chrome/GPUCache/data_0", 8'192);
    }

    // Logs are offered file by file, never as a whole folder, since files that must stay lie right
    // beside them.
    void writeLogs() {
        file(".xsession-errors", 48'000);
        file(".xsession-errors.old", 12'000);
        file(".local/share/xorg/Xorg.0.log", 36'000);
        file(".local/share/xorg/Xorg.0.log.old", 30'000);
        file(".local/share/xorg/notes.txt", 100);
        file(".local/state/nvim/lsp.log", 22'000);
        file(".local/state/nvim/shada/main.shada", 9'000);
        // Counts as a log although it ends in .txt; notes.txt above, in a folder that also holds
        // logs, does not.
        file(".local/state/Steam/logs/log.txt", 5'000);
        file(".local/state/wireplumber/restore-stream", 2'000);
        // The name contains the letters "log" without being one, which catches a rule that merely
        // searches for them.
        file(".local/state/app/catalog.txt", 700);
        file(".local/state/VuzavoVuzeraz/VuzavoVuzeraz.log", 3'000); // our own log, still written
        for (const char* id :
             {".xsession-errors", ".xsession-errors.old", ".local/share/xorg/Xorg.0.log",
              ".local/share/xorg/Xorg.0.log.old", ".local/state/nvim/lsp.log", ".local/state/Steam/logs/log.txt"})
            offer("logs", id);
    }

    // Each store has its own item depth: pip and npm offer the folders directly inside the store,
    // Gradle those inside `caches`, and pub one folder for each package version.
    void writeDeveloperStores() {
        big(".cache/pip/http-v2/a/b/c/d/e/4f2a", 700'000);
        file(".cache/pip/selfcheck/2f.json", 200);
        offer("pip", ".cache/pip/http-v2");
        offer("pip", ".cache/pip/selfcheck");
        big(".cache/Homebrew/downloads/9d1e--jq-1.7.1.bottle.tar.gz", 150'000);
        offer("homebrew", ".cache/Homebrew/downloads");
        big(".npm/_cacache/content-v2/sha512/ab/cd/ef01", 800'000);
        file(".npm/_logs/2024-05-01T10_00_00_000Z-debug-0.log", 4'000);
        offer("npm", ".npm/_cacache");
        offer("npm", ".npm/_logs");
        big(".gradle/caches/modules-2/files-2.1/org.jetbrains/kotlin-stdlib/1.9.0/x.jar", 1'200'000);
        file(".gradle/caches/8.5/generated-gradle-jars/gradle-api.jar", 60'000);
        big(".gradle/wrapper/dists/gradle-8.5-bin/gradle-8.5-bin.zip", 300'000); // not a cache
        offer("gradle", ".gradle/caches/modules-2");
        offer("gradle", ".gradle/caches/8.5");
        big(".pub-cache/hosted/pub.dev/http-1.1.0/lib/http.dart", 40'000);
        offer("pub", ".pub-cache/hosted/pub.dev/http-1.1.0");
    }

    // Hugging Face and LM Studio offer one item per model, while Ollama's blobs folder is offered
    // as a single item.
    void writeModels() {
        big(".cache/huggingface/hub/models--sentence-transformers--all-MiniLM-L6-v2/blobs/53aa", 900'000);
        file(".cache/huggingface/token", 40); // claimed by the model store's folder, offered by nobody
        offer("huggingface", ".cache/huggingface/hub/models--sentence-transformers--all-MiniLM-L6-v2");
        big(".cache/lm-studio/models/bartowski/Phi-3-mini-GGUF/phi-3-mini.Q4.gguf", 1'000'000);
        offer("lmstudio", ".cache/lm-studio/models/bartowski/Phi-3-mini-GGUF");
        big(".ollama/models/blobs/sha256-6a0746a1ec1a", 700'000);
        offer("ollama", ".ollama/models/blobs");
    }

    // A trashed thing is one item, named by its entry under `files`: the holiday folder is offered
    // whole, not image by image. The matching .trashinfo records are never items themselves.
    void writeTrashAndDownloads() {
        file(".local/share/Trash/files/old-report.pdf", 180'000);
        text(".local/share/Trash/info/old-report.pdf.trashinfo",
             "[Trash Info]\nPath=/home/user/Documents/old-report.pdf\nDeletionDate=2024-05-01T10:00:00\n");
        file(".local/share/Trash/files/holiday/img_0001.jpg", 240'000);
        text(".local/share/Trash/info/holiday.trashinfo",
             "[Trash Info]\nPath=/home/user/Pictures/holiday\nDeletionDate=2024-05-02T10:00:00\n");
        offer("trash", ".local/share/Trash/files/old-report.pdf");
        offer("trash", ".local/share/Trash/files/holiday");

        // Installers; the scanner lists those untouched for 14 days (the tests look from later).
        for (const char* name :
             {"code_1.89.1-1715060508_amd64.deb", "Obsidian-1.5.12.AppImage", "zoom_x86_64.rpm",
              "org.gimp.GIMP.flatpakref", "spotify_1.2.31.snap", "NVIDIA-Linux-x86_64-550.78.run", "app.flatpak"}) {
            big(std::string("Downloads/") + name, 200'000);
            offer("installers", std::string("Downloads/") + name);
        }
        file("Downloads/photo.jpg", 90'000);
        file("Downloads/notes.zip", 20'000); // holds no application
    }

    // Ordinary files with no `offer()` call. The user-dirs.dirs written here is only filler bytes,
    // so a test that needs real entries has to write its own after this class is built.
    void writeKeepers() {
        file("Documents/thesis.odt", 300'000);
        file(".bashrc", 3'500);
        file(".local/share/recently-used.xbel", 7'000);
        file(".config/user-dirs.dirs", 600);
    }

    // The counterpart of `file()` for files whose content matters. The temporary stream closes at
    // the end of the statement, so the file is complete when this returns.
    void text(std::string_view relative, std::string_view contents) {
        auto path = home_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    }

    std::filesystem::path home_;
    std::size_t scale_;
    // Filled only while the constructor runs; afterwards it is the fixed expectation.
    std::map<std::string, std::set<std::string>> offered_;
};

} // namespace vuzavo::test
