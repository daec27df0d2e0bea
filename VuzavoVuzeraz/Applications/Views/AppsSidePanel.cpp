#include "VuzavoVuzeraz/Applications/Views/AppsSidePanel.h"

#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/AppDetail.h"
#include "VuzavoVuzeraz/Applications/Views/AppsHero.h"
#include "VuzavoVuzeraz/Applications/Views/OrphansSummary.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

namespace vuzavo {

AppsSidePanel::AppsSidePanel(AppsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedWidth(panelWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(&model_, &AppsModel::changed, this, &AppsSidePanel::refresh);
    refresh();
}

void AppsSidePanel::setRevealer(std::function<void(const std::string& path)> reveal) {
    reveal_ = std::move(reveal);
    if (auto* detail = qobject_cast<AppDetail*>(content_); detail && reveal_) detail->setRevealer(reveal_);
}

void AppsSidePanel::refresh() {
    const auto* focused = model_.focused();
    const Shows wanted = model_.mode() == AppsMode::orphans ? Shows::orphansSummary
                         : focused                          ? Shows::detail
                                                            : Shows::hero;
    const std::string url = wanted == Shows::detail ? focused->url : std::string();
    if (content_ && wanted == shows_ && url == detailURL_) return;

    shows_ = wanted;
    detailURL_ = url;
    if (content_) content_->deleteLater();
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
    content_->show();
}

void AppsSidePanel::resizeEvent(QResizeEvent*) {
    if (content_) content_->setGeometry(rect());
}

void AppsSidePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    p.fillRect(r, paint::colour({0.07, 0.06, 0.14}));
    QLinearGradient wash(0, r.top(), 0, r.center().y());
    wash.setColorAt(0, paint::colour(Theme::violet, 0.16));
    wash.setColorAt(1, paint::colour(Theme::violet, 0));
    p.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2), wash);
    QLinearGradient hairline(0, r.top(), 0, r.bottom());
    hairline.setColorAt(0, paint::colour(Theme::cyan, 0));
    hairline.setColorAt(1.0 / 3, paint::colour(Theme::cyan, 0.55));
    hairline.setColorAt(2.0 / 3, paint::colour(Theme::magenta, 0.45));
    hairline.setColorAt(1, paint::colour(Theme::magenta, 0));
    p.fillRect(QRectF(r.left(), r.top(), 1, r.height()), hairline);
}

} // namespace vuzavo
