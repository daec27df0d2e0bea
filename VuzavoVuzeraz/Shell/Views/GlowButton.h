#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

#include <cstdint>
#include <memory>
#include <vector>

namespace vuzavo {

namespace paint {
class TextCutMemory;
}

class Ease;
class FrameLoop;
class Halo;
class LiftEffect;
class Spring;

// The one primary action of a screen, panel or sheet: a 50-point pill that takes the width it is
// offered, with a violet glow and a light running round its border for as long as it is shown.
// Hovered, it lifts and grows as far as what holds it has room, so its rounded ends stay whole.
// While busy or not enabled it is dimmed, its light too, and cannot be clicked; the border light
// keeps turning. Busy, it keeps the keyboard focus (a stop whose keys do nothing until the work
// ends).
class GlowButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 50;
    static constexpr double turnSeconds = 3.2;

    GlowButton(const QString& titleKey, const QString& symbol, QWidget* parent = nullptr);
    ~GlowButton() override;

    QString titleKey() const { return titleKey_; }
    // Shows the key's text; a title with arguments is set with setTitle afterwards.
    void setTitleKey(const QString& key);
    // Shows `title` (the key's text with its arguments filled in), which is also what a screen
    // reader says.
    void setTitle(const QString& title);
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);

    // The action is running: dimmed and not clickable, title and symbol unchanged; it stays a
    // stop that keeps the focus.
    bool isBusy() const { return busy_; }
    void setBusy(bool busy);
    // The action is possible now. The widget is enabled only while this is true and it is not busy.
    bool isActionEnabled() const { return actionEnabled_; }
    void setActionEnabled(bool enabled);

    bool isHovering() const { return hovering_; }
    bool isSpinning() const;
    // The border light's rotation in degrees, 0...360.
    double borderAngle() const;

    // The settled look for the current state (what the animations move towards).
    struct Look {
        double contentOpacity;
        double gradientOpacity;
        double glossOpacity;
        double glowOpacity;
        double glowRadius;
        double scale;
        double lift;
        double lightOpacity;
        bool operator==(const Look&) const = default;
    };
    Look targetLook() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Look currentLook() const;
    // The look at hover h and activity a (each 0 ... 1 as they ease).
    Look lookAt(double h, double a) const;
    // The most the hover may scale the button: as far as every ancestor has room at its sides.
    double largestScale() const;
    // What a step of the border light repaints.
    QRegion lightArea() const;
    void applyState();
    void updateEffect();
    // The border light for the current angle, coloured by hand over the ring's stored coverage.
    const QImage& borderLight();
    // Fills, gloss and content, drawn again only when the look, size or content changes.
    const QPixmap& body(const Look& look);
    // The keyboard's focus ring, stroked once per size: the button sits over animated grounds
    // that repaint it on every frame, and stroking the ring each time costs more than the rest.
    const QImage& focusRing();

    QString titleKey_;
    QString symbol_;
    bool busy_ = false;
    bool actionEnabled_ = true;
    bool hovering_ = false;
    Spring* hover_;   // 0...1, follows hovering
    Ease* active_;    // 0...1, 1 while enabled and not busy
    FrameLoop* spin_; // the border light's turn, on the window's frames
    QPixmap body_;
    std::unique_ptr<paint::TextCutMemory> bodyCuts_; // what the body's title had to cut
    // The ring's covered pixels (index, angle clockwise from 3 o'clock in 1/65536 turns,
    // coverage) per size.
    struct RingPixel {
        int index;
        std::uint16_t turn;
        std::uint8_t coverage;
    };
    std::vector<RingPixel> ring_;
    QSize ringPixels_;
    QImage light_;
    QImage focusRing_;
    mutable QRegion lightArea_; // the ring's area at the current size
    struct BodyKey {
        Look look;
        QSize size;
        double ratio;
        QString text;
        QString symbol;
        bool operator==(const BodyKey&) const = default;
    };
    BodyKey bodyKey_{};
    Halo* halo_;
    LiftEffect* lift_ = nullptr; // while lifted or scaled
};

} // namespace vuzavo
