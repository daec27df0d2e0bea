#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "VuzavoVuzeraz/Effects/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace vuzavo {

DaziruView::DaziruView(ScanPhase phase, QWidget* parent) : QWidget(parent), phase_(phase), ticker_(new FrameTicker(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    clock_.setPhaseTargets(phase);
}

void DaziruView::setPhase(ScanPhase phase) {
    if (phase == phase_) return;
    phase_ = phase;
    clock_.setPhaseTargets(phase);
}

void DaziruView::paintEvent(QPaintEvent*) {
    clock_.tick(Scheduler::main().now());
    QPainter painter(this);
    DaziruRenderer::draw(painter, size(), clock_);
}

DaziruStageCore::DaziruStageCore(PointerState& pointer, QWidget* parent)
    : QWidget(parent), pointer_(pointer), ticker_(new FrameTicker(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    clock_.isMain = true;
    clock_.setPhaseTargets(phase_);
    clock_.targetProgress = progress_;
}

QString DaziruStageCore::readoutKey(ScanPhase phase) {
    return QStringLiteral("readout.") + QString::fromUtf8(toString(phase).data(), qsizetype(toString(phase).size()));
}

void DaziruStageCore::setPhase(ScanPhase phase) {
    if (phase == phase_) return;
    ScanPhase old = phase_;
    phase_ = phase;
    clock_.setPhaseTargets(phase);
    if (old == ScanPhase::cleaning && phase == ScanPhase::clean) clock_.shockStart = clock_.time;
}

void DaziruStageCore::setBytes(std::int64_t bytes) { bytes_ = bytes; }

void DaziruStageCore::setProgress(double progress) {
    progress_ = progress;
    clock_.targetProgress = progress;
}

void DaziruStageCore::advance() {
    clock_.targetTiltX = 0;
    clock_.targetTiltY = 0;
    double w = width();
    double h = height();
    const auto& location = pointer_.location();
    if (location && !Motion::reduced() && w > 0 && h > 0) {
        // The stage lies at the origin of the screen's "root" space.
        double nx = std::clamp((location->x() - w / 2) / w, -1.0, 1.0);
        double ny = std::clamp((location->y() - h / 2) / h, -1.0, 1.0);
        clock_.targetTiltY = 7 * nx;
        clock_.targetTiltX = -7 * ny;
    }
    clock_.tick(Scheduler::main().now());
}

void DaziruStageCore::paintEvent(QPaintEvent*) {
    advance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPointF centre(width() / 2.0, height() / 2.0);
    // The tilt: a rotation about the horizontal and then the vertical axis, in perspective.
    QTransform tilt;
    tilt.translate(centre.x(), centre.y());
    tilt.rotate(clock_.tiltX, Qt::XAxis);
    tilt.rotate(clock_.tiltY, Qt::YAxis);
    tilt.translate(-centre.x(), -centre.y());
    painter.setTransform(tilt);
    DaziruRenderer::draw(painter, size(), clock_);
    paintReadout(painter, centre, DaziruRenderer::eyeRadius(size()));
}

void DaziruStageCore::paintReadout(QPainter& painter, QPointF centre, double eye) {
    double width = 2 * eye * 0.74;
    if (width <= 0) return;
    ByteParts parts = ByteFormat::parts(bytes_);

    QFont captionFont = paint::font(10.5, QFont::DemiBold, paint::Design::monospaced);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 3.5);
    paint::FittedText caption = paint::fit(text(readoutKey(phase_)), captionFont, std::max(0.0, width - 24), 0.6);
    QFont numberFont = paint::font(62, QFont::Thin, paint::Design::rounded);
    paint::FittedText number = paint::fit(parts.number, numberFont, width, 0.5);
    QFont unitFont = paint::font(13, QFont::Medium, paint::Design::monospaced);
    unitFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);

    double captionHeight = paint::lineHeight(caption.font);
    double numberHeight = paint::lineHeight(number.font);
    double unitHeight = paint::lineHeight(unitFont);
    double total = captionHeight + 4 + numberHeight + 4 + unitHeight;
    double top = centre.y() - total / 2;
    double left = centre.x() - width / 2;

    painter.setFont(caption.font);
    painter.setPen(paint::colour(Theme::cyan, 0.9));
    painter.drawText(QRectF(left, top, width, captionHeight), Qt::AlignCenter, caption.text);

    QRectF numberBox(left, top + captionHeight + 4, width, numberHeight);
    if (glowText_ != number.text || glowSize_ != number.font.pointSizeF() || glow_.isNull()) {
        // Two cyan glows behind the number, blurred once per number.
        QImage mask(numberBox.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setFont(number.font);
            p.setPen(Qt::white);
            p.drawText(QRectF(QPointF(0, 0), numberBox.size()), Qt::AlignCenter, number.text);
        }
        QImage wide = paint::blurredShadow(mask, paint::colour(Theme::cyan, 0.4), 30);
        QImage narrow = paint::blurredShadow(mask, paint::colour(Theme::cyan, 0.85), 14);
        int wideMargin = paint::margin(30);
        glow_ = QImage(wide.size(), QImage::Format_ARGB32_Premultiplied);
        glow_.fill(Qt::transparent);
        {
            QPainter p(&glow_);
            p.drawImage(0, 0, wide);
            int offset = wideMargin - paint::margin(14);
            p.drawImage(offset, offset, narrow);
        }
        glowText_ = number.text;
        glowSize_ = number.font.pointSizeF();
    }
    int wideMargin = paint::margin(30);
    painter.drawImage(numberBox.topLeft() - QPointF(wideMargin, wideMargin), glow_);
    painter.setFont(number.font);
    painter.setPen(Qt::white);
    painter.drawText(numberBox, Qt::AlignCenter, number.text);

    painter.setFont(unitFont);
    painter.setPen(paint::white(0.6));
    painter.drawText(QRectF(left, numberBox.bottom() + 4, width, unitHeight), Qt::AlignCenter, parts.unit);
}

} // namespace vuzavo
