/*
 * Builds the About content as a centred column of labels and paints the background and the turning
 * emblem behind it. A spacer in the column reserves the emblem's place, and painting reads the
 * position back through `emblemRect`. A ticker requests a repaint of that square alone at the idle
 * rate, and the emblem's clock advances inside `paintEvent`, so the swirl moves on only when it is
 * really drawn.
 */
#include "VuzavoVuzeraz/Effects/Views/AboutView.h"

#include "VuzavoVuzeraz/Effects/DaziruClock.h"
#include "VuzavoVuzeraz/Effects/EffectState.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "VuzavoVuzeraz/Effects/Views/LensEffect.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace vuzavo {

namespace {

// The two-part brand title.
class BrandTitle : public QWidget {
public:
    explicit BrandTitle(QWidget* parent) : QWidget(parent) {
        setFixedHeight(int(paint::lineHeight(font(true))) + 2);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The title is painted rather than held by labels, so assistive tools can read it only
        // through this name.
        setAccessibleName(text(QStringLiteral("brand.primary")) + QLatin1Char(' ') +
                          text(QStringLiteral("brand.secondary")));
    }

protected:
    // Measuring and drawing both take their font from here, so the widths used for centring belong
    // to the text drawn.
    static QFont font(bool primary) {
        QFont f = paint::font(19, primary ? QFont::Bold : QFont::Normal, paint::Design::monospaced);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 5);
        return f;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QString first = text(QStringLiteral("brand.primary"));
        QString second = text(QStringLiteral("brand.secondary"));
        double w1 = paint::textWidth(first, font(true));
        double w2 = paint::textWidth(second, font(false));
        // Centres both words and the 8-point gap as one block: with a width of 344 and words of
        // 100 and 80, the first starts at 78 and the second at 186.
        double x = (width() - (w1 + 8 + w2)) / 2;
        painter.setFont(font(true));
        painter.setPen(Qt::white);
        // The 4 spare points keep a rounded-down width from cutting the last letter, and stay
        // within the gap of 8.
        painter.drawText(QRectF(x, 0, w1 + 4, height()), Qt::AlignLeft | Qt::AlignVCenter, first);
        painter.setFont(font(false));
        painter.setPen(paint::secondaryText());
        painter.drawText(QRectF(x + w1 + 8, 0, w2 + 4, height()), Qt::AlignLeft | Qt::AlignVCenter, second);
    }
};

class Rule : public QWidget {
public:
    explicit Rule(QWidget* parent) : QWidget(parent) { setFixedSize(150, 1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), paint::gradient(Theme::spectrumLine(), rect(), 0.6));
    }
};

// Makes a centred, wrapping label that belongs to `parent`; the caller still has to add it to the
// layout.
QLabel* line(QWidget* parent, const QString& text, double size, int weight, paint::Design design,
             const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setFont(paint::font(size, weight, design));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    // A label draws in WindowText by default; Text gets the same colour so that both roles agree.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

AboutView::AboutView(QWidget* parent) : QWidget(parent) {
    // Set once: the clock keeps the targets of this phase for the life of the view.
    emblemClock_.setPhaseTargets(ScanPhase::done);
    setFixedSize(400, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 0, 28, 12);
    layout->setSpacing(0);
    // This stretch and the equal one at the end centre the column in the 468 points above the
    // bottom margin, so its middle lies at 234 rather than 240.
    layout->addStretch(1);
    // The emblem is painted here rather than by a widget of its own: it is decoration, and so no
    // element of the window's accessible tree.
    emblemSpace_ = new QSpacerItem(emblemSide, emblemSide, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The layout takes ownership of the spacer; `emblemSpace_` only borrows it and is valid as
    // long as the layout holds it.
    layout->addItem(emblemSpace_);
    // Only the idle swirl turns here.
    (new FrameTicker(this, [this] { update(emblemRect()); }))->setRate(FrameRate::idle);
    layout->addSpacing(6);
    layout->addWidget(new BrandTitle(this));
    layout->addSpacing(8);
    versionLabel_ =
        line(this, version(), 12, QFont::Normal, paint::Design::monospaced, paint::colour(Theme::cyan, 0.9));
    versionLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(versionLabel_);
    layout->addSpacing(20);
    layout->addWidget(new Rule(this), 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(line(this, text(QStringLiteral("about.developer")), 14, QFont::DemiBold, paint::Design::rounded,
                           paint::white(0.92)));
    layout->addSpacing(5);
    layout->addWidget(line(this, text(QStringLiteral("boot.credit")), 12, QFont::Normal, paint::Design::standard,
                           paint::secondaryText()));
    layout->addSpacing(14);
    layout->addWidget(line(this, text(QStringLiteral("about.copyright")), 11, QFont::Normal, paint::Design::standard,
                           paint::secondaryText()));
    layout->addStretch(1);
}

QString AboutView::version() {
    // An empty value becomes a dash, so a version without a build number still fills both places
    // of the text.
    auto valueOr = [](const QString& value) { return value.isEmpty() ? QStringLiteral("\u2013") : value; };
    QString shortVersion = QCoreApplication::applicationVersion();
    // The property can only be read from an existing application object; without one, or without
    // the property, the build is empty.
    QString build =
        QCoreApplication::instance() ? QCoreApplication::instance()->property("buildNumber").toString() : QString();
    return text(QStringLiteral("about.version"), {valueOr(shortVersion), valueOr(build)});
}

// The layout gives the spacer the full column width, so the square is centred in it: from 28, with
// 344 points for 236, the left edge is 28 + 54 = 82, which leaves 82 on the right too.
QRect AboutView::emblemRect() const {
    QRect space = emblemSpace_->geometry();
    return QRect(space.left() + (space.width() - emblemSide) / 2, space.top(), emblemSide, emblemSide);
}

void AboutView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(rect(), paint::colour(Theme::night));
    // Centred at (200, 144), the glow fades out at 360 points, just short of the bottom corners
    // about 391 away.
    QRadialGradient glow(QPointF(0.5 * width(), 0.3 * height()), 360);
    glow.setColorAt(0, paint::colour(Theme::violet, 0.3));
    glow.setColorAt(0.5, paint::colour(Theme::cyan, 0.06));
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), glow);

    // The emblem: the swirl laid out at 560 points and shown at 0.42 of that, the symbol over it.
    constexpr double scale = 0.42;
    QRect emblem = emblemRect();
    // A repaint elsewhere, such as a text selection in the version, ends here and leaves the clock
    // untouched.
    if (!event->region().intersects(emblem)) return;
    double now = Scheduler::main().now();
    emblemClock_.tick(now);
    painter.setRenderHint(QPainter::Antialiasing);
    QPointF middle = QRectF(emblem).center();
    auto drawSwirl = [&](QPainter& p, QPointF centre) {
        p.save();
        p.translate(centre);
        p.scale(scale, scale);
        // The last transform applies first: the swirl's middle (280, 280) moves to the origin, is
        // scaled, then lands on `centre`. The 560 points become 235.2, which fits the 236 of the
        // square.
        p.translate(-280, -280);
        DaziruRenderer::draw(p, QSizeF(560, 560), emblemClock_);
        p.restore();
    };
    double glitch = EffectState::shared().glitchAmount(now);
    if (glitch > 0) {
        // As on every plain swirl, the screen's glitch slices it; the lens works in the swirl's
        // own points, 0.42 of a point here.
        double ratio = devicePixelRatioF();
        QImage picture(QSize(emblemSide, emblemSide) * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            // The inner block ends this painter before the lens changes the picture's pixels.
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(ratio, ratio);
            drawSwirl(p, QPointF(emblemSide / 2.0, emblemSide / 2.0));
        }
        // Set only after painting: the painter above already scales by the ratio, and would scale
        // twice if the picture carried it.
        picture.setDevicePixelRatio(ratio);
        // The picture's centre in swirl points, 118 / 0.42 or about 281.
        double half = emblemSide / 2.0 / scale;
        LensEffect lens{QPointF(half, half), DaziruRenderer::eyeRadius(QSizeF(560, 560)), 0, 0, glitch,
                        emblemClock_.time};
        // Pixels per swirl point: 0.84 on a screen with ratio 2.
        lens.apply(picture, ratio * scale);
        painter.drawImage(emblem.topLeft(), picture);
    } else {
        drawSwirl(painter, middle);
    }
    // Drawn after the swirl, so the glitch does not slice the symbol.
    QRectF box(middle.x() - 20, middle.y() - 20, 40, 40);
    paint::withShadow(painter, box, paint::colour(Theme::cyan, 0.8), 10, {}, [&](QPainter& p) {
        drawSymbol(p, box, QStringLiteral("tornado"), paint::gradient(Theme::spectrumDiagonal(), box),
                   SymbolWeight::bold);
    });
}

} // namespace vuzavo
