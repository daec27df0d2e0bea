#pragma once

#include "DaziruUninstall/Models.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QStackedWidget;

namespace vuzavo {

class AppsModel;
class CircleButton;
class GlowButton;
class LeftoverList;
class QuietButton;
class ValueLabel;
class WarningRow;

// The side panel while an application is focused: its icon, name, identifier, version, size,
// last use and badges with a close button, then either the protected note or its leftovers by
// group (searching, none found, or the list), the uninstall button, the reset button and the
// total that would be removed. It never starts work: the model searches when it focuses.
class AppDetail : public QWidget {
    Q_OBJECT
public:
    AppDetail(AppsModel& model, daziru::uninstall::InstalledApp app, QWidget* parent = nullptr);

    const std::string& appURL() const { return app_.url; }
    bool isProtected() const;

    enum class Shows { protectedNote, searching, empty, list };
    Shows shows() const;
    // "items.count" with the number found, empty while searching.
    QString countText() const;
    // What an uninstall would move to the Trash, as its confirmation counts it.
    std::int64_t removalTotal() const;
    // Why the application cannot be moved to the Trash, as the confirmation says it; empty when
    // it can (the uninstall button is then the only way on).
    QString lockedText() const;
    WarningRow* lockedNote() const { return locked_; }

    // The facts lines as drawn: the version text on as many lines as it needs (none when there is
    // no version), the size, the line it is on, where it starts and how wide it is, in points from
    // the line's start.
    struct Facts {
        QStringList version;
        QString size;
        int sizeLine = 0;
        double sizeLeft = 0;
        double sizeWidth = 0;
    };
    Facts facts() const;
    // The width the name and facts lines have.
    double factsRoom() const;

    GlowButton* uninstallButton() const { return uninstall_; }
    QuietButton* resetButton() const { return reset_; }
    CircleButton* closeButton() const { return close_; }
    LeftoverList* list() const { return list_; }

    void setRevealer(std::function<void(const std::string& path)> reveal);
    void refresh();

private:
    // The application as the catalogue holds it now (its size may have arrived since).
    const daziru::uninstall::InstalledApp& current() const;

    AppsModel& model_;
    daziru::uninstall::InstalledApp app_;
    QWidget* header_;
    CircleButton* close_;
    ValueLabel* count_ = nullptr;
    QStackedWidget* states_ = nullptr;
    LeftoverList* list_ = nullptr;
    QWidget* lockedBox_ = nullptr;
    WarningRow* locked_ = nullptr;
    GlowButton* uninstall_ = nullptr;
    QuietButton* reset_ = nullptr;
    ValueLabel* total_ = nullptr;
};

} // namespace vuzavo
