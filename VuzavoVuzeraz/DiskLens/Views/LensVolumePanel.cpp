/*
 * Stacks the start controls in a column laid out by hand. The model's changed signal leads to
 * refresh, which shows or hides the warning and calls place; a resize calls place alone. The
 * caption above the list is not a widget: paintEvent draws it in the gap that place leaves.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensVolumePanel.h"

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensSidePanel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensVolumeList.h"
#include "VuzavoVuzeraz/Effects/Views/BrandRow.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QPainter>

#include <algorithm>

namespace vuzavo {

using Panel = LensSidePanel;

// The children are created in the order of the member declarations, and Qt's default Tab order
// follows creation, so moving a member can change how Tab travels.
LensVolumePanel::LensVolumePanel(DiskLensModel& model, VoicePlayer* voice, QWidget* parent)
    : QWidget(parent), model_(model), brand_(new BrandRow(voice, this)), volumes_(new LensVolumeList(model, this)),
      failure_(new WarningRow(QStringLiteral("exclamationmark.triangle.fill"), text(QStringLiteral("lens.scanFailed")),
                              this)),
      scan_(new GlowButton(QStringLiteral("button.scan"), QStringLiteral("scope"), this)),
      notice_(new TrashNotice(this)) {
    connect(scan_, &QAbstractButton::clicked, this, [this] { model_.startScan(); });
    connect(&model_, &DiskLensModel::changed, this, &LensVolumePanel::refresh);
    refresh();
}

void LensVolumePanel::refresh() {
    failure_->setVisible(model_.phase() == LensPhase::failed);
    place(); // the list grows and shrinks with the volumes
}

void LensVolumePanel::resizeEvent(QResizeEvent*) { place(); }

void LensVolumePanel::place() {
    const int w = width() - 2 * Panel::side;
    brand_->setGeometry(Panel::side, Panel::brandTop, w, brand_->height());
    const int listTop = Panel::brandTop + brand_->height() + Panel::captionGap + Panel::captionHeight + Panel::listGap;
    const int bottom = height() - 18;
    const int noticeHeight = notice_->sizeHint().height();
    notice_->setGeometry(Panel::side, bottom - noticeHeight, w, noticeHeight);
    scan_->setGeometry(Panel::side, bottom - noticeHeight - 14 - GlowButton::fixedHeight, w, GlowButton::fixedHeight);
    // The list gets its full height or what is left above the button, less 60 for the warning,
    // kept even while that is hidden. With the button at 600 and listTop at 200, 328 is the limit:
    // three volumes need 247 and fit, five need 385 and scroll.
    const int listHeight = std::min(volumes_->sizeHint().height(), std::max(0, scan_->y() - 12 - listTop - 60));
    // The list's room for the focus ring lies outside the column.
    constexpr int ring = LensVolumeList::ringRoom;
    volumes_->setGeometry(Panel::side - ring, listTop + 2 - ring, w + 2 * ring, listHeight);
    // Takes off the ring room above and below, so the gap of 10 counts from the end of the
    // content.
    failure_->setGeometry(Panel::side, listTop + 2 + listHeight - 2 * ring + 10, w, failure_->heightForWidth(w));
}

void LensVolumePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(paint::font(10, QFont::Bold));
    p.setPen(paint::colour(Theme::cyan, 0.85));
    // Uses the same offsets as listTop in place; change both together.
    p.drawText(QRectF(Panel::side, Panel::brandTop + brand_->height() + Panel::captionGap, 200, Panel::captionHeight),
               Qt::AlignLeft | Qt::AlignVCenter, paint::upper(text(QStringLiteral("lens.volume"))));
}

} // namespace vuzavo
