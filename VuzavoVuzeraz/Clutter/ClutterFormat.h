#pragma once

#include "VuzavoVuzeraz/Clutter/ClutterModel.h"

#include <QLocale>
#include <QString>

#include <chrono>
#include <cstdint>

namespace vuzavo {

// The dates, spans and counts the clutter screen writes, all in the interface's one language
// (the interface ships in English only, so "en"), not in the system's region settings.
struct ClutterFormat {
    using Date = std::chrono::system_clock::time_point;

    static const QLocale& locale();
    // "Mar 4, 2024".
    static QString day(Date date);
    // "Mar 4, 2024, 3:07 PM".
    static QString moment(Date date);
    // "3 months ago"; a date in the future reads as now.
    static QString ago(Date date);
    static QString ago(Date date, Date now);
    // The length of an age filter in words, "6 months"; "" for any.
    static QString span(ClutterAgeFilter age);
    // "1,234,567".
    static QString number(std::int64_t value);
    // The space a file takes, said only when it is much less than the file's length, as with a
    // sparse file: "0 bytes on disk"; else "". The length stays the file's figure, and what it
    // takes is what removing it frees.
    static QString onDisk(std::int64_t length, std::int64_t allocated);
    // The length, and beside it what the file takes when that is much less: "10 GB · 0 bytes on disk".
    static QString measure(std::int64_t length, std::int64_t allocated);
    // What runs a download that is an installed program: "Installed program: the menu entry
    // vexel.desktop runs it"; for a folder, the program inside it too. "" for any other item.
    static QString startedBy(const daziru::clutter::DownloadItem& item);
};

} // namespace vuzavo
