#include "VuzavoVuzeraz/Monitor/Views/ThermalRow.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorCard.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorGlow.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

constexpr double radius = 14;

class ExpandButton : public QAbstractButton {
public:
    explicit ExpandButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(24, 24);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(vuzavo::text(QStringLiteral("monitor.allSensors")));
    }
    bool open = false;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
    }
    bool hitButton(const QPoint& pos) const override {
        const QPointF d = QPointF(pos) - QRectF(rect()).center();
        return d.x() * d.x() + d.y() * d.y() <= 144;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(paint::white(0.09));
        p.drawEllipse(QRectF(rect()));
        const double box = paint::symbolBox(10);
        p.translate(QRectF(rect()).center());
        if (open) p.rotate(180);
        drawSymbol(p, QRectF(-box / 2, -box / 2, box, box), QStringLiteral("chevron.right"), paint::white(0.75),
                   SymbolWeight::heavy);
        p.resetTransform();
        if (hasFocus()) paint::focusRing(p, QRectF(rect()), -1, 0);
    }
};

QColor tintOf(const ThermalData& thermal) {
    auto headline = thermal.headline();
    return headline ? paint::colour(ThermalFormat::heat(*headline)) : paint::colour(Theme::cyan);
}

// A fact's column ending at `right`; returns its left edge.
double fact(QPainter& p, double right, double height, const QString& key, const QString& value) {
    QFont titleFont = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    const QFont valueFont = paint::font(13, QFont::Medium, paint::Design::monospaced);
    const QString title = paint::upper(text(key));
    const double w = std::max(paint::textWidth(title, titleFont), paint::textWidth(value, valueFont));
    const double th = paint::lineHeight(titleFont), vh = paint::lineHeight(valueFont);
    const double top = (height - th - 2 - vh) / 2;
    p.setFont(titleFont);
    p.setPen(paint::white(0.45));
    p.drawText(QRectF(right - w, top, w + 1, th), Qt::AlignRight | Qt::AlignVCenter, title);
    p.setFont(valueFont);
    p.setPen(paint::white(0.92));
    p.drawText(QRectF(right - w, top + th + 2, w + 1, vh), Qt::AlignRight | Qt::AlignVCenter, value);
    return right - w;
}

} // namespace

ThermalRow::ThermalRow(MonitorModel& model, std::function<void()> open, QWidget* parent)
    : QWidget(parent), model_(model), open_(std::move(open)), expand_(new ExpandButton(this)) {
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(vuzavo::text(QStringLiteral("monitor.temperature")));
    connect(expand_, &QAbstractButton::clicked, this, [this] {
        // The model persists the choice; the panel widens or narrows with it.
        model_.setShowsThermalDetails(!model_.showsThermalDetails());
    });
    refresh();
}

QString ThermalRow::fanText(const std::vector<ThermalFan>& fans) {
    double fastest = 0;
    for (const auto& fan : fans) fastest = std::max(fastest, fan.rpm);
    return QLocale().toString(static_cast<qlonglong>(std::llround(fastest)));
}

void ThermalRow::refresh() {
    auto* button = static_cast<ExpandButton*>(expand_);
    button->open = model_.showsThermalDetails();
    button->update();
    const auto headline = model_.thermal().headline();
    setAccessibleDescription(headline ? ThermalFormat::degrees(*headline) : QStringLiteral("\u2013"));
    update();
}

void ThermalRow::resizeEvent(QResizeEvent*) { expand_->move(width() - 11 - 24, (height() - 24) / 2); }

bool ThermalRow::event(QEvent* event) {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        hovering_ = event->type() == QEvent::HoverEnter;
        update();
    }
    return QWidget::event(event);
}

void ThermalRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ThermalRow::mouseReleaseEvent(QMouseEvent* event) {
    if (pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && open_) open_();
    pressed_ = false;
}

void ThermalRow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && !event->isAutoRepeat()) {
        if (open_) open_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ThermalRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(rect());
    const ThermalData& thermal = model_.thermal();
    const QColor tint = tintOf(thermal);
    const bool details = model_.showsThermalDetails();
    p.setPen(Qt::NoPen);
    p.setBrush(paint::white(hovering_ ? 0.08 : 0.05));
    p.drawPath(paint::roundedRect(r, radius));
    QColor border = tint;
    border.setAlphaF(0.45);
    paint::strokeInside(p, r, radius, details ? border : paint::white(0.09), 1);
    if (hasFocus()) paint::focusRing(p, r, radius, 2);

    const double h = r.height();
    const double box = paint::symbolBox(19);
    const QRectF symbolRect(11 + (34 - box) / 2, (h - box) / 2, box, box);
    QColor glow = tint;
    glow.setAlphaF(0.7);
    MonitorGlow::draw(p, symbolRect, glow, 6, QStringLiteral("thermometer"), [&](QPainter& q) {
        drawSymbol(q, symbolRect, QStringLiteral("thermometer.medium"), tint, SymbolWeight::medium);
    });

    double right = r.width() - 11 - 24 - 10;
    if (!thermal.fans.empty()) {
        right = fact(p, right, h, QStringLiteral("monitor.rpm"), fanText(thermal.fans)) - 10;
    } else if (!thermal.sensors.empty()) {
        const double b = paint::symbolBox(12);
        drawSymbol(p, QRectF(right - b, (h - b) / 2, b, b), QStringLiteral("fan.slash"), paint::white(0.45),
                   SymbolWeight::semibold);
        right -= b + 10;
    }
    if (auto gpu = thermal.average(ThermalGroup::gpu))
        right = fact(p, right, h, QStringLiteral("monitor.gpu"), ThermalFormat::degrees(*gpu)) - 10;

    const double x = 11 + 34 + 10;
    const double available = std::max(0.0, right - 6 - x);
    const QFont big = paint::font(17, QFont::Light, paint::Design::rounded);
    const QFont small = paint::font(10.5, QFont::Medium);
    const double bh = paint::lineHeight(big), sh = paint::lineHeight(small);
    const double top = (h - bh - 1 - sh) / 2;
    const auto headline = thermal.headline();
    p.setFont(big);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, top, available, bh), Qt::AlignLeft | Qt::AlignVCenter,
               paint::elide(headline ? ThermalFormat::degrees(*headline) : QStringLiteral("\u2013"), big, available));
    p.setFont(small);
    p.setPen(paint::white(0.5));
    p.drawText(QRectF(x, top + bh + 1, available, sh), Qt::AlignLeft | Qt::AlignVCenter,
               paint::elide(vuzavo::text(QStringLiteral("monitor.temperature")), small, available));
}

} // namespace vuzavo
