#pragma once

#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

class QPainter;
class QVariantAnimation;

namespace vuzavo {

struct ScanCategory;
class CardFramesKey;
class Ease;
class Halo;
class PointerState;
class Spring;

// One cleanup category in the side panel's list: selection mark, icon, title and path, its size
// or a lock, a details button, and a size bar along the bottom scaled to the largest category.
// Its look follows the category's measuring state and selection and two flags of the panel:
// `interactive` (clicks toggle the category, the details button works) and `settled` (nothing is
// being measured). A card whose category is dissolved by a clean fades, shrinks and blurs away.
// It reports its frame in the screen's root coordinates under the category id.
class CategoryCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 13;

    CategoryCard(const ScanCategory& category, std::int64_t largest, double height, bool interactive, bool settled,
                 PointerState* pointer = nullptr, QWidget* parent = nullptr);
    ~CategoryCard() override;

    void setCategory(const ScanCategory& category);
    void setLargest(std::int64_t largest);
    void setInteractive(bool interactive);
    void setSettled(bool settled);
    // Where the card reports its frame; it withdraws it when it goes away.
    void setFrames(CardFramesKey* frames);
    // Reports the current frame (the list calls it when it scrolls).
    void reportFrame();
    // The list's fade of the whole card, 0...1.
    void setPresence(double presence);
    double presence() const { return presence_; }
    // How far a dissolving card has moved to the left; the list moves it (a widget cannot draw
    // outside itself).
    double dissolveShift() const;

    const std::string& categoryID() const { return facts_.id; }
    std::int64_t bytes() const { return facts_.bytes; }
    bool isInteractive() const { return interactive_; }
    bool isSettled() const { return settled_; }
    bool isHovering() const { return hovering_; }

    // What the card shows for its current fields (what its animations move towards).
    struct Look {
        bool running = false;
        bool finished = false;
        bool dimmed = false;
        bool empty = false;
        bool locked = false;
        bool partial = false; // the small lock beside the title
        SelectionState selection = SelectionState::none;
        bool markEnabled = false;
        bool highlighted = false;
        double fraction = 0;
        bool sheen = false;
        bool detailsShown = false;
        bool detailsEnabled = false;
        bool selectedLine = false; // the selected size under the total
        bool dissolved = false;
        double markOpacity = 1;
        double contentOpacity = 1;
        double barOpacity = 1;
        double cardOpacity = 1;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    QString title() const;
    // The byte text of the category's bytes and of its selected bytes.
    QString byteText() const;
    QString selectedByteText() const;
    // The details button's box in the card's coordinates (empty when not shown).
    QRectF detailsRect() const;
    QString toolTipAt(QPointF at) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void toggleRequested(const std::string& categoryID);
    void detailsRequested(const std::string& categoryID);
    void dissolveShiftChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What the card keeps of its category: never the item list, which can be long.
    struct Facts {
        std::string id;
        std::string symbol;
        std::string displayPath;
        std::int64_t bytes = 0;
        std::int64_t selectedBytes = 0;
        int selectedCount = 0;
        std::size_t itemCount = 0;
        bool running = false;
        bool finished = false;
        bool partiallyDenied = false;
        bool locked = false;
        bool dissolved = false;
    };
    struct Geometry {
        QRectF mark;
        QRectF icon;
        QRectF text;
        QRectF size;
        QRectF details;
        QRectF bar;
    };
    Geometry parts() const;
    void applyLook();
    void updateGlow();
    void updateGlint();
    void paintCard(QPainter& painter);
    const QImage& iconImage(double dpr);

    Facts facts_;
    std::int64_t largest_;
    bool interactive_;
    bool settled_;
    bool hovering_ = false;
    bool pressed_ = false;
    double presence_ = 1;
    QPointer<PointerState> pointer_;
    QPointer<CardFramesKey> frames_;
    Spring* shownBytes_;
    Spring* shownSelected_;
    Spring* fill_;
    Spring* mark_;
    Ease* running_;
    Ease* dimmed_;
    Ease* dissolve_;
    QVariantAnimation* glint_;
    Ease* glintFade_;
    Halo* halo_;
    QImage icon_;
    double iconFor_ = 0;

    // The card as last drawn while nothing in it moved, and what it was drawn from: a settled
    // card is copied when what lies under or over it repaints.
    struct Drawn {
        Look look;
        QSize size;
        double ratio = 0;
        std::array<double, 8> values{};
        QString title;
        std::string path;
        bool operator==(const Drawn&) const = default;
    };
    bool paintSettled(QPainter& painter);
    Drawn drawn_;
    QPixmap picture_;
};

} // namespace vuzavo
