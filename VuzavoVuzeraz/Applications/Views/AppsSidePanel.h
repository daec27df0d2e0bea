#pragma once

#include "VuzavoVuzeraz/Shell/Views/FocusReturn.h"

#include <QWidget>

#include <functional>
#include <string>

namespace vuzavo {

class AppsModel;

// The fixed right-hand column of the Applications screen. It shows the orphan summary in orphans
// mode (even with an application focused), the focused application's detail otherwise, and the
// hero when nothing is focused. Focusing another application builds a fresh detail panel.
class AppsSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 400;

    explicit AppsSidePanel(AppsModel& model, QWidget* parent = nullptr);

    enum class Shows { orphansSummary, detail, hero };
    Shows shows() const { return shows_; }
    // The widget shown now (an OrphansSummary, AppDetail or AppsHero).
    QWidget* content() const { return content_; }

    // How the detail panel's rows reveal an item; the file manager by default.
    void setRevealer(std::function<void(const std::string& path)> reveal);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AppsModel& model_;
    // Where the keyboard was when a detail opened (a tile of the grid); it goes back there when
    // the detail closes.
    FocusReturn beforeDetail_;
    Shows shows_ = Shows::hero;
    std::string detailURL_;
    QWidget* content_ = nullptr;
    std::function<void(const std::string&)> reveal_;
};

} // namespace vuzavo
