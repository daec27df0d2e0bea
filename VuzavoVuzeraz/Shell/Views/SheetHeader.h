#pragma once

#include <QWidget>

namespace vuzavo {

class Halo;

// The head of a confirmation sheet: a large gradient symbol, the title and an optional message,
// centred. The message wraps onto as many lines as it needs.
class SheetHeader : public QWidget {
    Q_OBJECT
public:
    SheetHeader(const QString& symbol, const QString& titleKey, const QString& messageKey = {},
                QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    QString titleKey() const { return titleKey_; }
    QString messageKey() const { return messageKey_; }
    void setMessageKey(const QString& key);
    // Shows this text as the title in place of the key's (a title made from a format).
    void setTitleText(const QString& title);
    QString titleText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF iconRect() const;
    void updateGlow();

    QString symbol_;
    QString titleKey_;
    QString messageKey_;
    QString titleText_;
    Halo* halo_;
};

} // namespace vuzavo
