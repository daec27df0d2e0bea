#pragma once

#include "VuzavoVuzeraz/Clutter/ClutterModel.h"

#include <QString>

namespace vuzavo {

// How a clutter tab presents itself wherever it is named: header, side panel tiles and the
// sections of the confirmation.
struct ClutterTabLook {
    QString symbol;
    QString titleKey;
    QString countKey; // one integer argument

    static ClutterTabLook of(ClutterTab tab) {
        switch (tab) {
        case ClutterTab::large:
            return {QStringLiteral("scalemass.fill"), QStringLiteral("clutter.tabLarge"),
                    QStringLiteral("clutter.fileCount")};
        case ClutterTab::duplicates:
            return {QStringLiteral("doc.on.doc.fill"), QStringLiteral("clutter.tabDuplicates"),
                    QStringLiteral("clutter.groupCount")};
        case ClutterTab::photos:
            return {QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("clutter.tabPhotos"),
                    QStringLiteral("clutter.groupCount")};
        case ClutterTab::downloads:
            return {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("clutter.tabDownloads"),
                    QStringLiteral("items.count")};
        }
        return {};
    }
};

} // namespace vuzavo
