/*
 * Keeps one content widget in the column and swaps it when the model calls for another. Each
 * changed signal runs refresh(), which works out the wanted panel and application path, returns if
 * both are already shown, and otherwise retires the old widget and builds a new one. There is no
 * layout, so the content is sized by hand on creation and on each resize.
 */
#include "VuzavoVuzeraz/Applications/Views/AppsSidePanel.h"

#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/AppDetail.h"
#include "VuzavoVuzeraz/Applications/Views/AppsHero.h"
#include "VuzavoVuzeraz/Applications/Views/OrphansSummary.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

namespace vuzavo {

AppsSidePanel::AppsSidePanel(AppsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Its ground is opaque (paint::sidePanel): what repaints in it never repaints the backdrop.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedWidth(panelWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(&model_, &AppsModel::changed, this, &AppsSidePanel::refresh);
    refresh();
}

void AppsSidePanel::setRevealer(std::function<void(const std::string& path)> reveal) {
    reveal_ = std::move(reveal);
    // The function is stored above in any case, so a detail built later receives it in refresh().
    if (auto* detail = qobject_cast<AppDetail*>(content_); detail && reveal_) detail->setRevealer(reveal_);
}

void AppsSidePanel::refresh() {
    const auto* focused = model_.focused();
    const Shows wanted = model_.mode() == AppsMode::orphans ? Shows::orphansSummary
                         : focused                          ? Shows::detail
                                                            : Shows::hero;
    const std::string url = wanted == Shows::detail ? focused->url : std::string();
    // Without this return, each change in the model would rebuild the panel. The path is compared
    // too, since two applications share the same kind of panel.
    if (content_ && wanted == shows_ && url == detailURL_) return;

    // Both flags need the old shows_, so they are set before it is overwritten. Going from one
    // detail to another is neither opening nor closing, so the place remembered at the first
    // opening is kept.
    const bool opens = wanted == Shows::detail && shows_ != Shows::detail;
    const bool closes = wanted != Shows::detail && shows_ == Shows::detail;
    if (opens) beforeDetail_.remember(this);
    shows_ = wanted;
    detailURL_ = url;
    if (content_) {
        // Hidden now, so the focus does not wander along the chain while it waits to be deleted.
        if (closes) beforeDetail_.giveBack(content_);
        content_->hide();
        // Deletion waits for the event loop, because the change may have been started by a handler
        // inside this very panel.
        content_->deleteLater();
    }
    switch (wanted) {
    case Shows::orphansSummary:
        content_ = new OrphansSummary(model_, this);
        break;
    case Shows::detail: {
        auto* detail = new AppDetail(model_, *focused, this);
        if (reveal_) detail->setRevealer(reveal_);
        content_ = detail;
        break;
    }
    case Shows::hero:
        content_ = new AppsHero(model_, this);
        break;
    }
    content_->setGeometry(rect());
    // A child created after its parent was shown stays hidden until it is shown itself.
    content_->show();
}

void AppsSidePanel::resizeEvent(QResizeEvent*) {
    if (content_) content_->setGeometry(rect());
}

void AppsSidePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // WA_OpaquePaintEvent means Qt clears nothing beforehand, so the whole rectangle has to be
    // painted here.
    paint::sidePanel(p, QRectF(rect()));
}

} // namespace vuzavo
