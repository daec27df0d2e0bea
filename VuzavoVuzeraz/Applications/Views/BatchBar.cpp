/*
 * Draws the bar for the checked applications and turns its two buttons into calls on the model. A
 * model change runs refresh, which works out the title, total and enabled state, then has
 * layoutBar decide how many icons fit and whether the total is drawn. A resize repeats only the
 * layout. Painting follows these stored decisions but reads the checked applications from the
 * model again.
 */
#include "VuzavoVuzeraz/Applications/Views/BatchBar.h"

#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/AppIcon.h"
#include "VuzavoVuzeraz/Applications/Views/CircleButton.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <algorithm>

namespace vuzavo {

namespace {
constexpr double leading = 16;
constexpr double trailing = 10;
constexpr double spacing = 12;
constexpr double iconSide = 30;
constexpr double overlap = 10;
constexpr int buttonWidth = 250;
constexpr double radius = 22;
QFont totalFont() { return paint::font(12.5, QFont::Medium, paint::Design::monospaced); }
} // namespace

BatchBar::BatchBar(AppsModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      clear_(new CircleButton(QStringLiteral("xmark"), 28, 10, QStringLiteral("selection.none"), this)),
      uninstall_(new GlowButton(QStringLiteral("apps.uninstallMany"), QStringLiteral("tornado"), this)) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(clear_, &QAbstractButton::clicked, this, [this] { model_.clearChecked(); });
    // The checked applications are read at the click, not kept from the latest refresh.
    connect(uninstall_, &QAbstractButton::clicked, this,
            [this] { model_.request(AppsOperation::uninstall, model_.checkedApps()); });
    connect(&model_, &AppsModel::changed, this, &BatchBar::refresh);
    // Gives the title, total and layout their first values before the model reports a change.
    refresh();
}

int BatchBar::iconCount() const { return icons_; }

void BatchBar::refresh() {
    const auto apps = model_.checkedApps();
    uninstall_->setTitle(countText(QStringLiteral("apps.uninstallMany"), qint64(apps.size())));
    // An application that cannot move counts nothing; with only such ones there is nothing to ask.
    total_ = 0;
    bool anyMoves = false;
    for (const auto& app : apps) {
        total_ += model_.uninstallSize(app);
        anyMoves = anyMoves || !model_.moveBlock(app);
    }
    uninstall_->setActionEnabled(anyMoves);
    // Comes after the new title and total, because the layout measures both.
    layoutBar();
    update();
}

void BatchBar::resizeEvent(QResizeEvent*) { layoutBar(); }

void BatchBar::layoutBar() {
    // Clear and uninstall keep their places at the trailing end. The button gives up its spare
    // width first, down to what its title needs; then the icons go, one by one, then the total.
    const double room = width() - leading - trailing - clear_->width() - spacing - 6;
    const double sumWidth = paint::textWidth(ByteFormat::string(total()), totalFont()) + spacing;
    // Starts from the full count at each layout, so a bar that widens again gets its icons and
    // total back.
    icons_ = int(std::min<std::size_t>(model_.checkedApps().size(), shownIcons));
    showsTotal_ = true;
    auto content = [&] {
        // Each icon after the first adds only its uncovered 20 points: five take 30 + 4 * 20 + 12
        // = 122.
        return (icons_ > 0 ? iconSide + (icons_ - 1) * (iconSide - overlap) + spacing : 0) +
               (showsTotal_ ? sumWidth : 0);
    };
    const double least = std::min<double>(buttonWidth, uninstall_->sizeHint().width());
    while (icons_ > 0 && content() + least > room) --icons_;
    if (content() + least > room) showsTotal_ = false;
    // The button takes what the content leaves, within its limits. With a room of 428, five icons
    // (122) and a total of 90 it becomes 216 wide; with a room of 528 it stops at 250.
    const int button = int(std::clamp(room - content(), double(uninstall_->minimumSizeHint().width()), double(buttonWidth)));
    uninstall_->setFixedWidth(button);
    const int x = width() - int(trailing) - button;
    uninstall_->move(x, (height() - uninstall_->height()) / 2);
    clear_->move(x - int(spacing) - clear_->width(), (height() - clear_->height()) / 2);
}

void BatchBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    // An opaque ground: a row of the list under the bar would read through its total and clear
    // button otherwise.
    p.fillPath(paint::roundedRect(r, radius), paint::colour({0.07, 0.06, 0.15}, 1));
    paint::strokeInside(p, r, radius, paint::gradient(Theme::spectrumDiagonal(), r, 0.7), 1);

    const auto apps = model_.checkedApps();
    double x = leading;
    const double cy = r.center().y();
    // The count dates from the latest layout and the list is read now, so the smaller of the two
    // keeps the index in range.
    const auto shown = std::min(std::size_t(icons_), apps.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const QRectF icon(x, cy - iconSide / 2, iconSide, iconSide);
        const auto file = model_.icon(apps[i]);
        paint::withShadow(p, icon, QColor::fromRgbF(0, 0, 0, 0.5), 3, {0, 0},
                          [&](QPainter& q) { AppIcon::paint(q, icon, file); });
        x += iconSide - overlap;
    }
    // The loop ends 20 points past the last icon's left edge, so the overlap is added back before
    // the gap. Five icons end at 126 and the total starts at 138, as the layout reckoned.
    if (shown > 0) x += overlap + spacing;
    if (!showsTotal_) return;
    const QString sum = ByteFormat::string(total());
    p.setFont(totalFont());
    p.setPen(paint::white(0.9));
    const double room = std::max(0.0, clear_->x() - 6 - x);
    p.drawText(QRectF(x, 0, room, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               paint::fit(sum, totalFont(), room, 1.0).text);
}

} // namespace vuzavo
