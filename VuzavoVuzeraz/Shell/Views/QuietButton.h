#pragma once

#include <QAbstractButton>

class QPainter;

namespace vuzavo {

// Secondary actions: a translucent white pill of a caller-given height. Above 40 points it is the
// wide form (takes the offered width, larger text); otherwise it is as wide as its content. Where
// a row has no room for its title, the button may show its symbol alone in a circle: the title
// then is its tooltip and stays its accessible name.
class QuietButton : public QAbstractButton {
    Q_OBJECT
public:
    QuietButton(const QString& titleKey, const QString& symbol = {}, double height = 32, QWidget* parent = nullptr);

    QString titleKey() const { return titleKey_; }
    void setTitleKey(const QString& key);
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    double buttonHeight() const { return height_; }
    void setButtonHeight(double height);
    bool isSymbolOnly() const { return symbolOnly_; }
    void setSymbolOnly(bool symbolOnly);

    bool isWide() const { return height_ > 40; }
    bool isHovering() const { return hovering_; }
    double iconFontSize() const { return isWide() ? 13 : 11; }
    double titleFontSize() const { return isWide() ? 14 : 12; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // For cards that draw their buttons themselves: the narrow form's width and its drawing (an
    // empty title key draws the symbol alone).
    static double widthFor(const QString& titleKey, const QString& symbol, double height);
    static void paint(QPainter& painter, const QRectF& rect, const QString& titleKey, const QString& symbol,
                      bool enabled, bool hovering, bool focused);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyForm();
    double contentWidth() const;

    QString titleKey_;
    QString symbol_;
    double height_;
    bool symbolOnly_ = false;
    bool hovering_ = false;
};

} // namespace vuzavo
