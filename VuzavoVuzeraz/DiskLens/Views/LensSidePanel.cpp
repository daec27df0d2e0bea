#include "VuzavoVuzeraz/DiskLens/Views/LensSidePanel.h"

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensFolderPanel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensVolumeList.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace vuzavo {

namespace {
constexpr int side = 22;
constexpr int captionTop = 26;
constexpr int listTop = captionTop + 20 + 10;
} // namespace

LensSidePanel::LensSidePanel(DiskLensModel& model, QWidget* parent)
    : QWidget(parent), model_(model), volumes_(new LensVolumeList(model, this)),
      failure_(new WarningRow(QStringLiteral("exclamationmark.triangle.fill"), text(QStringLiteral("lens.scanFailed")),
                              this)),
      scan_(new GlowButton(QStringLiteral("button.scan"), QStringLiteral("scope"), this)),
      notice_(new TrashNotice(this)),
      scanning_(new GlowButton(QStringLiteral("button.scanning"), QStringLiteral("scope"), this)),
      stop_(new QuietButton(QStringLiteral("lens.stop"), QStringLiteral("stop.fill"), 34, this)),
      folder_(new LensFolderPanel(model, this)) {
    scanning_->setBusy(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(scan_, &QAbstractButton::clicked, this, [this] { model_.startScan(); });
    connect(stop_, &QAbstractButton::clicked, this, [this] { model_.stopScan(); });
    connect(&model_, &DiskLensModel::changed, this, &LensSidePanel::refresh);
    refresh();
}

void LensSidePanel::refresh() {
    const LensPhase phase = model_.phase();
    const bool volumes = phase == LensPhase::idle || phase == LensPhase::failed;
    volumes_->setVisible(volumes);
    failure_->setVisible(phase == LensPhase::failed);
    scan_->setVisible(volumes);
    notice_->setVisible(volumes);
    scanning_->setVisible(phase == LensPhase::scanning);
    stop_->setVisible(phase == LensPhase::scanning);
    folder_->setVisible(phase == LensPhase::ready);
    place();
    update();
}

void LensSidePanel::keyPressEvent(QKeyEvent* event) {
    // Return reaches the scan button of the volume panel.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && scan_->isVisible()) {
        model_.startScan();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LensSidePanel::resizeEvent(QResizeEvent*) { place(); }

void LensSidePanel::place() {
    const int w = width() - 2 * side;
    folder_->setGeometry(rect().adjusted(1, 0, 0, 0));
    int bottom = height() - 18;
    const int noticeHeight = notice_->sizeHint().height();
    notice_->setGeometry(side, bottom - noticeHeight, w, noticeHeight);
    scan_->setGeometry(side, bottom - noticeHeight - 14 - GlowButton::fixedHeight, w, GlowButton::fixedHeight);
    const int listHeight = std::min(volumes_->sizeHint().height(), std::max(0, scan_->y() - 12 - listTop - 60));
    volumes_->setGeometry(side, listTop + 2, w, listHeight);
    const int failureHeight = failure_->heightForWidth(w);
    failure_->setGeometry(side, listTop + 2 + listHeight + 10, w, failureHeight);
    stop_->setGeometry(side, height() - 16 - 34, w, 34);
    scanning_->setGeometry(side, stop_->y() - 10 - GlowButton::fixedHeight, w, GlowButton::fixedHeight);
}

void LensSidePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint::sidePanel(p, QRectF(rect()));

    const LensPhase phase = model_.phase();
    if (phase == LensPhase::ready) return;
    p.setRenderHint(QPainter::Antialiasing);
    const QString caption = paint::upper(
        text(phase == LensPhase::scanning ? QStringLiteral("lens.scanned") : QStringLiteral("lens.volume")));
    p.setFont(paint::font(10, QFont::Bold));
    p.setPen(paint::colour(Theme::cyan, 0.85));
    p.drawText(QRectF(side, captionTop, 200, 20), Qt::AlignLeft | Qt::AlignVCenter, caption);
    if (phase == LensPhase::scanning) paintLive(p);
}

void LensSidePanel::paintLive(QPainter& p) {
    const double w = width() - 2.0 * side;
    const auto& live = model_.live();
    p.setFont(paint::font(11, QFont::Normal, paint::Design::monospaced));
    p.setPen(paint::white(0.45));
    p.drawText(QRectF(side, captionTop, w, 20), Qt::AlignRight | Qt::AlignVCenter,
               countText(QStringLiteral("lens.files"), live.files));
    std::int64_t top = 0;
    for (const auto& entry : live.entries) top = std::max(top, entry.bytes);
    double y = listTop + 2;
    const double bottom = scanning_->y() - 12;
    const QFont nameFont = paint::font(12.5, QFont::DemiBold);
    const QFont sizeFont = paint::font(11.5, QFont::Medium, paint::Design::monospaced);
    for (const auto& entry : live.entries) {
        if (y + 46 > bottom) break;
        const QRectF card(side, y, w, 46);
        cardGlass(p, card, 13, false);
        paint::strokeInside(p, card, 13, paint::white(0.09), 1);
        p.fillPath(paint::roundedRect(QRectF(card.left() + 12, card.center().y() - 5, 10, 10), 3),
                   paint::colour(entry.color));
        const QString size = ByteFormat::string(entry.bytes);
        const double sizeWidth = std::max(78.0, paint::textWidth(size, sizeFont));
        p.setFont(sizeFont);
        p.setPen(paint::white(0.9));
        p.drawText(QRectF(card.right() - 12 - sizeWidth, card.top(), sizeWidth, 46), Qt::AlignRight | Qt::AlignVCenter,
                   size);
        const double left = card.left() + 32;
        const double room = std::max(0.0, card.right() - 12 - sizeWidth - 6 - left);
        const QString name = entry.name ? QString::fromStdString(*entry.name) : text(QStringLiteral("lens.other"));
        p.setFont(nameFont);
        p.setPen(paint::white(0.92));
        p.drawText(QRectF(left, card.top() + 8, room, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(nameFont).elidedText(name, Qt::ElideMiddle, room));
        const QRectF bar(left, card.top() + 30, room, 4);
        p.fillPath(paint::capsule(bar), paint::white(0.08));
        const double fraction = top >= 1 ? static_cast<double>(entry.bytes) / static_cast<double>(top) : 0;
        if (fraction > 0)
            p.fillPath(paint::capsule(QRectF(left, bar.top(), std::max(4.0, room * fraction), 4)),
                       paint::colour(entry.color));
        y += 46 + 5;
    }
}

} // namespace vuzavo
