#include "VuzavoVuzeraz/Frame/Views/ModuleRail.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QKeySequence>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vuzavo {

namespace {

constexpr double inset = 12;
constexpr double topInset = 56;
// A window too short for the full top inset gives up that room first, down to this.
constexpr double leastTopInset = 16;
constexpr double bottomInset = 16;
constexpr double tile = 44;
constexpr double spacing = 5;
constexpr double tileRadius = 13;
constexpr double collapseHeight = 30;
// Where a title and its shortcut begin, from the button's left edge.
constexpr double labelLeft = tile + 10;
// The room a title has in the expanded rail: titles are laid out for it alone, never for the
// narrower room of a rail on its way between its widths.
constexpr double labelRoom = ModuleRail::expandedWidth - 2 * inset - labelLeft;
// How far the rail's room may run short of the widest label while the labels fade out.
constexpr double labelFade = 14;

QFont railTitleFont(bool selected) { return paint::font(12.5, selected ? QFont::DemiBold : QFont::Medium); }
QFont railHintFont() { return paint::font(9, QFont::Medium, paint::Design::monospaced); }

double lerp(double from, double to, double t) { return from + (to - from) * t; }

// A button's distance below the first one.
double slot(std::size_t index) { return double(index) * (tile + spacing); }

} // namespace

// A value that follows its target with the animation the model chose for the change: a spring
// (keeping its velocity when retargeted with the same spring) or an ease.
class FollowingValue : public QObject {
    Q_OBJECT
public:
    explicit FollowingValue(double initial) : value_(initial) {}

    double value() const { return value_; }
    double target() const { return target_ ? *target_ : value_; }

    void animateTo(double target, Animation animation) {
        target_ = target;
        if (animation.curve == Animation::Curve::spring) {
            ease_.reset();
            if (!spring_ || springShape_ != animation) {
                spring_ = std::make_unique<Spring>(animation.duration, animation.damping, value_);
                springShape_ = animation;
                connect(spring_.get(), &Spring::valueChanged, this, &FollowingValue::take);
            }
            spring_->setTarget(target);
        } else {
            spring_.reset();
            ease_ = std::make_unique<Ease>(animation.duration, value_);
            connect(ease_.get(), &Ease::valueChanged, this, &FollowingValue::take);
            ease_->setTarget(target);
        }
    }

    void finish() {
        if (spring_) spring_->finish();
        if (ease_) ease_->finish();
        if (target_ && value_ != *target_) take(*target_);
    }

signals:
    void changed();

private:
    void take(double value) {
        value_ = value;
        emit changed();
    }

    double value_;
    std::optional<double> target_;
    std::unique_ptr<Spring> spring_;
    std::unique_ptr<Ease> ease_;
    Animation springShape_;
};

namespace {

// One module's button: the icon tile and, while the rail is expanded, the title with the
// shortcut hint.
class RailButton : public QAbstractButton {
public:
    RailButton(AppModule module, QWidget* parent) : QAbstractButton(parent), module_(module), hover_(0.18, 0) {
        setCheckable(true); // "selected" for accessibility
        setAttribute(Qt::WA_Hover);
        // Reached with Tab, chosen with Space; a click leaves no focus ring behind.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        QString title = vuzavo::text(QString::fromLatin1(titleKey(module).data(), qsizetype(titleKey(module).size())));
        setToolTip(title);
        setAccessibleName(title);
        connect(&hover_, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
    }

    void setExpansion(double expansion) {
        if (expansion == expansion_) return;
        expansion_ = expansion;
        update();
    }

    // The widest any button's label is drawn, selected or not: the labels fade together as the
    // room runs short of it, so no label goes while another still shows.
    void setWidestLabel(double width) {
        widestLabel_ = width;
        update();
    }

    // How wide this button's label is drawn at its widest (selected, in the heavier font).
    double labelWidth() const {
        return std::max(paint::fit(toolTip(), railTitleFont(true), labelRoom, 0.7).width,
                        paint::textWidth(shortcutHint(), railHintFont()));
    }

protected:
    // The navigation decides the selection, not the click.
    void nextCheckState() override {}

    void enterEvent(QEnterEvent*) override { hover_.setTarget(1); }
    void leaveEvent(QEvent*) override { hover_.setTarget(0); }
    void keyPressEvent(QKeyEvent* event) override {
        if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        const double hover = hover_.value();
        const QRectF tileRect(0, 0, tile, tile);

        painter.fillPath(paint::roundedRect(tileRect, tileRadius),
                         paint::white(selected ? 0.1 : lerp(0.035, 0.07, hover)));
        if (!selected) paint::strokeInside(painter, tileRect, tileRadius, paint::white(0.08), 1);
        if (hasFocus()) paint::focusRing(painter, tileRect, tileRadius, 3);

        const double box = paint::symbolBox(17);
        const QRectF symbolRect(tileRect.center() - QPointF(box / 2, box / 2), QSizeF(box, box));
        const QString symbol = QString::fromLatin1(railSymbol(module_).data(), qsizetype(railSymbol(module_).size()));
        if (selected) {
            paint::withShadow(painter, symbolRect, paint::colour(Theme::violet, 0.9), 7, {}, [&](QPainter& p) {
                drawSymbol(p, symbolRect, symbol, paint::gradient(Theme::spectrumDiagonal(), symbolRect),
                           SymbolWeight::semibold);
            });
        } else {
            drawSymbol(painter, symbolRect, symbol, paint::white(lerp(0.5, 0.8, hover)), SymbolWeight::semibold);
        }

        const double shown = labelOpacity();
        if (shown <= 0) return;
        // Titles fade in while sliding in from 8 points to the left. They keep the size and text
        // they have in the expanded rail while the rail changes width (a title made smaller and
        // cut for each step's room reads as nothing, or as a different word, mid-way); the
        // button's edge clips them until they have faded.
        painter.setOpacity(shown);
        const double left = labelLeft - 8 * (1 - expansion_);
        auto title = paint::fit(toolTip(), railTitleFont(selected), labelRoom, 0.7);
        const QFont hintFont = railHintFont();
        const double titleHeight = paint::lineHeight(title.font);
        const double hintHeight = paint::lineHeight(hintFont);
        double y = (height() - (titleHeight + 2 + hintHeight)) / 2;
        painter.setFont(title.font);
        painter.setPen(paint::white(selected ? 0.96 : lerp(0.55, 0.8, hover)));
        painter.drawText(QRectF(left, y, labelRoom, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title.text);
        y += titleHeight + 2;
        painter.setFont(hintFont);
        // Small text: at least 4.5:1 against the rail.
        painter.setPen(selected ? paint::colour(Theme::cyan, 0.85) : paint::white(lerp(Theme::detailText, 0.8, hover)));
        painter.drawText(QRectF(left, y, labelRoom, hintHeight), Qt::AlignLeft | Qt::AlignVCenter, shortcutHint());
    }

    // The labels' opacity: the rail's expansion, and none once the room falls short of the
    // widest label by the fade's length.
    double labelOpacity() const {
        const double room = width() - labelLeft;
        return expansion_ * std::clamp((room - widestLabel_ + labelFade) / labelFade, 0.0, 1.0);
    }

private:
    // The platform's own spelling of the shortcut: Ctrl+1 here, ⌘1 on a Mac.
    QString shortcutHint() const {
        int key = Qt::Key_0 + (vuzavo::shortcut(module_) - '0');
        return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(key))).toString(QKeySequence::NativeText);
    }

    AppModule module_;
    Ease hover_;
    double expansion_ = 1;
    double widestLabel_ = 0;
};

// The chevron at the bottom: points left while expanded, turns to point right when collapsed.
class CollapseButton : public QAbstractButton {
public:
    explicit CollapseButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(int(tile), int(collapseHeight));
    }

    void setExpansion(double expansion) {
        expansion_ = expansion;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(0, 0, tile, collapseHeight);
        painter.fillPath(paint::roundedRect(frame, 10), paint::white(0.05));
        paint::strokeInside(painter, frame, 10, paint::white(0.08), 1);
        const double box = paint::symbolBox(11);
        painter.translate(frame.center());
        painter.rotate(180 * (1 - expansion_));
        drawSymbol(painter, QRectF(-box / 2, -box / 2, box, box), QStringLiteral("chevron.left"), paint::white(0.5),
                   SymbolWeight::bold);
        painter.resetTransform();
        if (hasFocus()) paint::focusRing(painter, frame, 10, 1);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
    }

private:
    double expansion_ = 1;
};

constexpr double ringShadow = 9;

// Draws the selection ring above the buttons, where the rail says it is now.
class RingOverlay : public QWidget {
public:
    explicit RingOverlay(ModuleRail& rail) : QWidget(&rail), rail_(rail) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // On whole device pixels, so that one kept picture of the ring and its shadow serves every
        // frame of a glide: fractional places would each make (and blur) a picture of their own.
        QRectF ring = rail_.ringRect();
        const double dpr = devicePixelRatioF();
        ring.moveTop(std::round(ring.top() * dpr) / dpr);
        paint::withShadow(painter, ring, paint::colour(Theme::cyan, 0.75), ringShadow, {}, QStringLiteral("rail.ring"),
                          [&](QPainter& p) {
                              paint::strokeInside(p, ring, tileRadius, paint::gradient(Theme::spectrumDiagonal(), ring),
                                                  1.3);
                          });
    }

private:
    const ModuleRail& rail_;
};

} // namespace

ModuleRail::ModuleRail(AppNavigation& navigation, QWidget* parent) : QWidget(parent), navigation_(navigation) {
    const bool collapsed = navigation_.railCollapsed();
    width_ = std::make_unique<FollowingValue>(collapsed ? collapsedWidth : expandedWidth);
    ringY_ = std::make_unique<FollowingValue>(slot(static_cast<std::size_t>(navigation_.module())));

    for (const auto& entry : appModules) {
        auto* button = new RailButton(entry.module, this);
        connect(button, &QAbstractButton::clicked, this, [this, module = entry.module] { navigation_.show(module); });
        buttons_.push_back(button);
    }
    double widest = 0;
    for (auto* button : buttons_) widest = std::max(widest, static_cast<RailButton*>(button)->labelWidth());
    for (auto* button : buttons_) static_cast<RailButton*>(button)->setWidestLabel(std::min(widest, labelRoom));
    collapse_ = new CollapseButton(this);
    connect(collapse_, &QAbstractButton::clicked, this, [this] { navigation_.toggleRail(); });
    ring_ = new RingOverlay(*this);

    connect(&navigation_, &AppNavigation::moduleChanged, this, &ModuleRail::moduleChanged);
    connect(&navigation_, &AppNavigation::railCollapsedChanged, this, &ModuleRail::railChanged);
    connect(width_.get(), &FollowingValue::changed, this, [this] {
        setFixedWidth(int(std::lround(width_->value())));
        placeChildren();
    });
    // Only where the ring was and is now, shadow included: the overlay spans the rail, and a whole
    // repaint would draw the rail and every button again on each frame of the glide.
    // The area the ring stands on is known from the start (and after every layout), so the
    // first step of a glide also clears where it stood: unknown, its top edge stayed behind.
    connect(ringY_.get(), &FollowingValue::changed, this, [this] {
        const QRect now = ringPaintArea();
        ring_->update(QRegion(now).united(ringArea_));
        ringArea_ = now;
    });

    setFixedWidth(int(width_->value()));
    moduleChanged();
    railChanged();
    finishAnimations();
}

ModuleRail::~ModuleRail() = default;

QSize ModuleRail::sizeHint() const { return {int(std::lround(width_->value())), minimumSizeHint().height()}; }

QSize ModuleRail::minimumSizeHint() const {
    // The buttons, the spacer at its least, the collapse button and the insets.
    double height = leastTopInset + belowTop();
    return {int(std::lround(width_->value())), int(std::ceil(height))};
}

QAbstractButton* ModuleRail::button(AppModule module) const { return buttons_[static_cast<std::size_t>(module)]; }

QAbstractButton* ModuleRail::collapseButton() const { return collapse_; }

double ModuleRail::belowTop() const {
    // The buttons, the spacer at its least, the collapse button (hidden when narrow) and the inset.
    return slot(appModules.size()) - spacing + (narrow_ ? 0 : spacing + collapseHeight) + bottomInset;
}

double ModuleRail::top() const { return std::clamp(height() - belowTop(), leastTopInset, topInset); }

QRectF ModuleRail::ringRect() const { return {inset, top() + ringY_->value(), tile, tile}; }

QRect ModuleRail::ringPaintArea() const {
    const int grow = paint::margin(ringShadow);
    return ringRect().toAlignedRect().adjusted(-grow, -grow, grow, grow);
}

QRectF ModuleRail::ringTarget() const { return {inset, top() + ringY_->target(), tile, tile}; }

double ModuleRail::expansion() const {
    return std::clamp((width_->value() - collapsedWidth) / double(expandedWidth - collapsedWidth), 0.0, 1.0);
}

void ModuleRail::finishAnimations() {
    width_->finish();
    ringY_->finish();
}

void ModuleRail::moduleChanged() {
    const auto selected = static_cast<std::size_t>(navigation_.module());
    for (std::size_t index = 0; index < buttons_.size(); ++index) buttons_[index]->setChecked(index == selected);
    ringY_->animateTo(slot(selected), navigation_.switchAnimation());
}

void ModuleRail::setNarrow(bool narrow) {
    if (narrow == narrow_) return;
    narrow_ = narrow;
    collapse_->setVisible(!narrow);
    updateGeometry();
    placeChildren();
    railChanged();
    // A window that opens narrow shows its rail narrow from the first frame, not collapsing.
    if (!isVisible()) width_->finish();
}

void ModuleRail::railChanged() {
    const bool collapsed = navigation_.railCollapsed() || narrow_;
    collapse_->setToolTip(text(collapsed ? QStringLiteral("rail.expand") : QStringLiteral("rail.collapse")));
    collapse_->setAccessibleName(collapse_->toolTip());
    width_->animateTo(collapsed ? collapsedWidth : expandedWidth, navigation_.railAnimation());
}

void ModuleRail::placeChildren() {
    const double expansion = this->expansion();
    const int rowWidth = std::max(int(tile), width() - int(2 * inset));
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        buttons_[index]->setGeometry(int(inset), int(top() + slot(index)), rowWidth, int(tile));
        static_cast<RailButton*>(buttons_[index])->setExpansion(expansion);
    }
    const int lowest = height() - int(bottomInset + collapseHeight);
    collapse_->move(int(inset), std::max(int(top() + slot(buttons_.size())), lowest));
    static_cast<CollapseButton*>(collapse_)->setExpansion(expansion);
    ring_->setGeometry(rect());
    ring_->raise();
    ringArea_ = ringPaintArea();
}

void ModuleRail::resizeEvent(QResizeEvent*) { placeChildren(); }

void ModuleRail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = rect();
    painter.fillRect(area, paint::colour(Theme::night));
    QLinearGradient wash(area.topLeft(), area.bottomLeft());
    wash.setColorAt(0, paint::colour(Theme::violet, 0.16));
    wash.setColorAt(0.5, Qt::transparent);
    wash.setColorAt(1, paint::colour(Theme::cyan, 0.06));
    painter.fillRect(area, wash);
    // The trailing edge light.
    QLinearGradient edge(area.topLeft(), area.bottomLeft());
    edge.setColorAt(0, Qt::transparent);
    edge.setColorAt(1.0 / 3, paint::colour(Theme::violet, 0.6));
    edge.setColorAt(2.0 / 3, paint::colour(Theme::cyan, 0.45));
    edge.setColorAt(1, Qt::transparent);
    painter.fillRect(QRectF(area.width() - 1, 0, 1, area.height()), edge);
}

} // namespace vuzavo

#include "ModuleRail.moc"
