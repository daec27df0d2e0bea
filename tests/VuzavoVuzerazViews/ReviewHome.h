#pragma once

#include "tests/VuzavoVuzerazCore/LinuxHome.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vuzavo::rig {

// Old and big enough for Clutter's lists without taking the disk: a sparse file of `bytes` last
// used `days` ago. Its path, or nothing when it could not be made so.
inline std::string oldSparseFile(const std::filesystem::path& file, std::uintmax_t bytes = 12'000'000,
                                 int days = 365) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream{file}.close();
    std::filesystem::resize_file(file, bytes);
    const std::time_t then = ::time(nullptr) - std::time_t(days) * 86400;
    const timespec times[2] = {{then, 0}, {then, 0}};
    if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) return {};
    return file.string();
}

// A photo of a busy scene with its own light, as a JPEG; `shift` moves it a little, as a second
// shot of a burst does, so shots of one `seed` are found similar.
inline void scenePhoto(const std::filesystem::path& file, int shift, int seed) {
    QImage image(900, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(40, 90, 160));
    painter.fillRect(QRect(0, 380, 900, 220), QColor(210, 190, 140));
    painter.setBrush(QColor(250, 220, 90));
    painter.drawEllipse(QPoint(650 + shift, 140), 70, 70);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor((i * 53 + seed) % 256, (i * 97) % 256, (i * 31 + seed) % 256));
        painter.drawRect((i * 71 + shift) % 880, 300 + (i * 37) % 260, 18 + i % 23, 12 + i % 17);
    }
    painter.end();
    // Sensor grain: what makes a real photo's file large enough to count as one.
    unsigned grain = 12345u + unsigned(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            grain = grain * 1103515245u + 12345u;
            const int d = int((grain >> 16) % 25) - 12;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                           std::clamp(qBlue(c) + d, 0, 255));
        }
    }
    std::filesystem::create_directories(file.parent_path());
    image.save(QString::fromStdString(file.string()), "JPEG", 95);
}

// A lived-in Linux home (the Linux layout marked by the caller) with something for every module
// to show, with the long names real homes have, in Chinese, Japanese, Korean, Arabic, Hebrew and
// Thai too, and with emoji in them: Cleanup's caches and installers, Clutter's large and old files (enough for a selection of
// twenty and more), duplicates and near-identical photos, a vCard folder with duplicate and faulty
// cards, autostart entries (one whose program is gone) and a user unit, browser traces, a
// packaged program with a Debian version in the stand-in machine's dpkg database, applications
// the user unpacked, and the processes a busy desktop runs. Sizes stay small (sparse files stand
// in for the big ones) so the scans take moments.
class ReviewHome {
public:
    explicit ReviewHome(const std::filesystem::path& home) : home_(home), cleanup_(home) {
        writeClutter();
        writeContacts();
        writeStartup();
        writeBrowsers();
        writePackages();
        writeProcesses();
    }

    // The names the lists show beyond the first ones, each in its own script: every list gets
    // long and right-to-left names.
    static constexpr const char* kLargeFiles[] = {
        "Videos/会议记录_2023年第四季度_产品发布会_最终版本.mp4",
        "Videos/プロジェクト説明会_録画_第三回_修正済み.mov",
        "Videos/가족여행_제주도_2022년_여름_전체영상.mkv",
        "Videos/تسجيل_المحاضرة_الكاملة_الفصل_الثالث.mp4",
        "Videos/הקלטה_של_ההרצאה_המלאה_סמסטר_ב.mov",
        "Videos/งานเลี้ยงปีใหม่_ครอบครัว_บันทึกวิดีโอทั้งหมด.mp4",
        "Videos/🎉 Birthday party 2024 🎂 highlights.mp4",
        "Downloads/debian-12.5.0-amd64-DVD-1.iso",
        "Downloads/ubuntu-24.04-desktop-amd64.iso",
        "Downloads/Fedora-Workstation-Live-x86_64-40-1.14.iso",
        "Documents/Backups/photos-archive-2019-2021-complete.tar.gz",
        "Documents/Backups/thunderbird-profile-2023-06-30.zip",
        "Music/Recordings/rehearsal-2023-11-18-full-band-multitrack.wav",
        "Videos/Screencasts/kdenlive-render-final-final-v3.mp4",
        "Videos/Screencasts/obs-recording-2024-02-07 14-22-51.mkv",
        "Documents/VMs/windows-11-dev-environment-disk1.qcow2",
        "Documents/VMs/archlinux-test-vm-snapshot.vdi",
    };

private:
    void text(std::string_view relative, std::string_view contents) const {
        const auto path = home_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    }
    void bytes(std::string_view relative, std::size_t size, char fill) const {
        text(relative, std::string(size, fill));
    }
    void executable(std::string_view relative) const {
        text(relative, "#!/bin/sh\n");
        std::filesystem::permissions(home_ / relative, std::filesystem::perms::owner_all);
    }

    void photo(std::string_view relative, int shift, int seed) const { scenePhoto(home_ / relative, shift, seed); }

    void writeClutter() {
        oldSparseFile(home_ / "Downloads/Big.Buck.Bunny.Trailer.2008.1080p.mkv", 1'450'000'000, 400);
        oldSparseFile(home_ / "Videos/Sintel.2010.Open.Movie.Directors.Cut.2160p.HDR10.webm", 2'300'000'000, 30);
        oldSparseFile(home_ / "Videos/holiday-2023/GX010042_Mountain_Ridge_Timelapse.MP4", 640'000'000, 500);
        oldSparseFile(home_ / "Documents/Backups/thinkpad-home-2022-11-03.tar.zst", 48'000'000, 700);
        oldSparseFile(home_ / "Music/Podcasts/episode-214-the-long-conversation.mp3", 14'000'000, 260);
        // Two sets of copies, real bytes (the finder reads them).
        for (const char* copy : {"Documents/Tax Return 2023 (scanned).pdf", "Downloads/Tax Return 2023 (scanned).pdf",
                                 "Desktop/Tax Return 2023 (scanned) (1).pdf"})
            bytes(copy, 1'300'000, 't');
        for (const char* copy : {"Music/Albums/Kind of Blue/01 So What.flac", "Downloads/01 So What.flac"})
            bytes(copy, 1'100'000, 'm');
        // Near-identical shots of one scene, and one of another.
        for (std::size_t i = 0; i < std::size(kLargeFiles); ++i)
            oldSparseFile(home_ / kLargeFiles[i], 120'000'000 + i * 37'000'000, 200 + int(i) * 40);
        // Three more sets of copies, one per script, each its own bytes.
        const std::pair<const char*, char> copies[] = {
            {"Documents/年度报告_2023_定稿.pdf", 'c'}, {"Downloads/年度报告_2023_定稿.pdf", 'c'},
            {"Documents/عقد_الإيجار_الموقع_2024.pdf", 'r'}, {"Downloads/عقد_الإيجار_الموقع_2024.pdf", 'r'},
            {"Documents/חוזה_שכירות_חתום.pdf", 'h'}, {"Downloads/חוזה_שכירות_חתום (1).pdf", 'h'}};
        for (const auto& [copy, fill] : copies) bytes(copy, 1'200'000, fill);
        photo("Pictures/2024/IMG_20240712_183455.jpg", 0, 11);
        photo("Pictures/2024/IMG_20240712_183456.jpg", 6, 11);
        photo("Pictures/2024/IMG_20240712_183457_BURST001.jpg", 12, 11);
    }

    // A vCard folder: one person twice under different names, one twice under one name, and
    // cards that are faulty (no way to reach them, a number or an address for a name, nothing).
    void writeContacts() {
        auto card = [&](const std::string& file, const std::string& body) {
            text(".contacts/" + file, "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n");
        };
        card("oswin.vcf", "UID:oswin-1\r\nN:Zell;Oswin;;;\r\nFN:Oswin Zell\r\nTEL;TYPE=cell:+43 664 1234567\r\n"
                          "EMAIL:oswin@example.org\r\n");
        card("oswin-work.vcf", "UID:oswin-2\r\nN:Zell-Brunnhuber;Oswin Maximilian;;Dr.;\r\n"
                               "FN:Dr. Oswin Maximilian Zell-Brunnhuber\r\nTEL:0043 664 1234567\r\n"
                               "ORG:Brunnhuber & Partner Rechtsanwälte GmbH\r\n");
        card("marguerite.vcf", "UID:mo-1\r\nN:Ondaatje-Villeneuve;Marguerite;;;\r\n"
                               "FN:Marguerite Ondaatje-Villeneuve\r\nEMAIL:marguerite.ov@example.com\r\n");
        card("marguerite-2.vcf", "UID:mo-2\r\nN:Ondaatje-Villeneuve;Marguerite;;;\r\n"
                                 "FN:Marguerite Ondaatje-Villeneuve\r\nEMAIL:marguerite.ov@example.com\r\n"
                                 "TEL;TYPE=home:+33 1 42 68 53 00\r\n");
        card("plumber.vcf", "UID:f-1\r\nN:;Klempner Notdienst Wien Favoriten;;;\r\n"
                            "FN:Klempner Notdienst Wien Favoriten\r\n");
        card("number.vcf", "UID:f-2\r\nFN:+43 1 5 123 456\r\nTEL:+43 1 5 123 456\r\n");
        card("address.vcf", "UID:f-3\r\nFN:bookings@alpine-huts.example.org\r\nEMAIL:bookings@alpine-huts.example.org\r\n");
        card("empty.vcf", "UID:f-4\r\nFN:\r\n");
        // People twice over whose names of a dozen letters and more, in five scripts, must read
        // whole on the member cards.
        const std::pair<const char*, const char*> twice[] = {
            {"Xiuying Wang", "+86 138 0013 8000"},
            {"Anna Schmidt", "+49 30 1234567"},
            {"欧阳娜娜·张小明", "+86 139 0000 1111"},
            {"山田 太郎 (営業部 第二課)", "+81 90 1234 5678"},
            {"김민준 (마케팅팀 과장)", "+82 10 1234 5678"},
            {"عبد الرحمن الخطيب", "+966 50 123 4567"},
            {"יהונתן בן דוד", "+972 52 123 4567"},
            {"สมชาย ใจดี (ฝ่ายขาย)", "+66 81 234 5678"},
            {"Lena 🌻 Hofmann", "+49 171 2345678"},
        };
        int n = 0;
        for (const auto& [name, phone] : twice) {
            for (int copy = 0; copy < 2; ++copy) {
                const std::string id = "twice-" + std::to_string(n) + "-" + std::to_string(copy);
                card(id + ".vcf", "UID:" + id + "\r\nFN:" + name + "\r\nTEL:" + phone + "\r\n");
            }
            ++n;
        }
    }

    // The desktop's autostart entries (a colour tool whose program was removed, a sync client)
    // and a systemd user unit, enabled, whose program the stand-in machine has.
    void writeStartup() {
        text(".config/autostart/redshift-gtk.desktop",
             "[Desktop Entry]\nType=Application\nName=Redshift\nComment=Colour temperature adjustment\n"
             "Exec=redshift-gtk -l 48.2:16.4\nIcon=redshift\nX-GNOME-Autostart-enabled=true\n");
        executable(".local/opt/nextcloud/nextcloud");
        text(".config/autostart/com.nextcloud.desktopclient.nextcloud.desktop",
             "[Desktop Entry]\nType=Application\nName=Nextcloud Desktop Sync Client\nExec=" +
                 (home_ / ".local/opt/nextcloud/nextcloud").string() + " --background\n");
        // Start-up entries named in other scripts, with long descriptions.
        executable(".local/bin/fcitx5-remote-launcher");
        text(".config/autostart/org.fcitx.Fcitx5.desktop",
             "[Desktop Entry]\nType=Application\nName=小企鹅输入法 (Fcitx 5 中文输入法框架)\nExec=" +
                 (home_ / ".local/bin/fcitx5-remote-launcher").string() + "\n");
        text(".config/autostart/org.example.Arabic.desktop",
             "[Desktop Entry]\nType=Application\nName=مزامنة الملفات التلقائية\nExec=" +
                 (home_ / ".local/bin/fcitx5-remote-launcher").string() + " --sync\n");
        text(".config/systemd/user/restic-backup.service",
             "[Unit]\nDescription=Nightly restic backup of the home folder\n[Service]\nExecStart=/usr/bin/restic "
             "backup\n[Install]\nWantedBy=default.target\n");
        std::filesystem::create_directories(home_ / ".config/systemd/user/default.target.wants");
        std::filesystem::create_symlink("../restic-backup.service",
                                        home_ / ".config/systemd/user/default.target.wants/restic-backup.service");
        executable(".daziru-fixture/system/usr/bin/restic");
    }

    void writeBrowsers() {
        bytes(".mozilla/firefox/k2j4.default-release/places.sqlite", 40'000, 'p');
        bytes(".mozilla/firefox/k2j4.default-release/cookies.sqlite", 20'000, 'c');
        bytes(".mozilla/firefox/k2j4.default-release/formhistory.sqlite", 8'000, 'f');
        text(".mozilla/firefox/profiles.ini",
             "[Profile0]\nName=default-release\nIsRelative=1\nPath=k2j4.default-release\nDefault=1\n");
        bytes(".config/google-chrome/Default/History", 60'000, 'h');
        bytes(".config/google-chrome/Default/Cookies", 30'000, 'k');
    }

    // A packaged editor (Debian's epoch, revision and security update in its version) and an
    // application the user unpacked into their home.
    void writePackages() {
        const std::string system = ".daziru-fixture/system/";
        text(system + "var/lib/dpkg/status",
             "Package: vim-gtk3\nStatus: install ok installed\nPriority: optional\nInstalled-Size: 3900\n"
             "Architecture: amd64\nVersion: 2:9.0.1378-2+deb12u2\nDescription: Vi IMproved - enhanced vi editor\n");
        text(system + "var/lib/dpkg/info/vim-gtk3.list", "/usr/share/applications/gvim.desktop\n");
        text(system + "usr/share/applications/gvim.desktop",
             "[Desktop Entry]\nType=Application\nName=GVim\nGenericName=Text Editor\nExec=gvim -f %F\nIcon=gvim\n");
        executable(".local/opt/notes/notes");
        text(".local/share/applications/org.example.Notes.desktop",
             "[Desktop Entry]\nType=Application\nName=Notes\nExec=" + (home_ / ".local/opt/notes/notes").string() +
                 " %U\nIcon=org.example.Notes\n");
        bytes(".config/org.example.Notes/settings.ini", 2'000, 's');
        // Applications unpacked into the home under names in other scripts.
        const std::pair<const char*, const char*> unpacked[] = {
            {"cn.example.WeChatDesktop", "微信 (WeChat) 桌面版客户端"},
            {"jp.example.Kakeibo", "家計簿マネージャー プロフェッショナル"},
            {"kr.example.HangulOffice", "한컴오피스 한글 문서 편집기"},
            {"sa.example.Mushaf", "المصحف الإلكتروني للقراءة"},
            {"il.example.Siddur", "סידור תפילה דיגיטלי מלא"},
            {"th.example.Dictionary", "พจนานุกรมไทย ฉบับสมบูรณ์"},
            {"org.example.Stickers", "Sticker Maker 🎨✨"},
        };
        for (const auto& [id, name] : unpacked) {
            const std::string program = std::string(".local/opt/") + id + "/run";
            executable(program);
            text(std::string(".local/share/applications/") + id + ".desktop",
                 std::string("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" +
                     (home_ / program).string() + "\n");
        }
    }

    // The processes a busy desktop runs (standing in for the machine's, which the review never
    // reads), with long and right-to-left names among them.
    void writeProcesses() {
        text(".daziru-fixture/performance.json", R"({"processes": [
            {"pid": 2101, "name": "firefox-esr", "cpu": 38.5, "memoryMB": 1850},
            {"pid": 2144, "name": "Isolated Web Content", "cpu": 22.1, "memoryMB": 940},
            {"pid": 1733, "name": "gnome-shell", "cpu": 12.4, "memoryMB": 610},
            {"pid": 1790, "name": "Xwayland", "cpu": 6.2, "memoryMB": 180},
            {"pid": 2480, "name": "chromium", "cpu": 18.0, "memoryMB": 1320},
            {"pid": 2533, "name": "evolution-data-server-calendar-factory", "cpu": 10.6, "memoryMB": 720},
            {"pid": 2600, "name": "tracker-miner-fs-3", "cpu": 9.8, "memoryMB": 210},
            {"pid": 2711, "name": "微信桌面版", "cpu": 4.4, "memoryMB": 520},
            {"pid": 2712, "name": "クラウド同期サービス", "cpu": 3.1, "memoryMB": 330},
            {"pid": 2713, "name": "카카오톡", "cpu": 2.7, "memoryMB": 410},
            {"pid": 2714, "name": "تيليجرام", "cpu": 2.2, "memoryMB": 280},
            {"pid": 2715, "name": "ווטסאפ", "cpu": 1.9, "memoryMB": 260},
            {"pid": 2716, "name": "ไลน์เดสก์ท็อป", "cpu": 1.7, "memoryMB": 240},
            {"pid": 2717, "name": "🎵 music-player", "cpu": 1.6, "memoryMB": 150},
            {"pid": 2801, "name": "pipewire-pulse", "cpu": 1.5, "memoryMB": 40},
            {"pid": 2802, "name": "code", "cpu": 14.9, "memoryMB": 1120}
        ]})");
    }

    std::filesystem::path home_;
    vuzavo::test::LinuxHome cleanup_;
};

} // namespace vuzavo::rig
